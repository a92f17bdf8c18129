# The libraries of the Windows build. Debian ships no Windows builds of them, so GoogleTest is
# built from its sources, and {fmt} (header-only) and nlohmann/json come from their headers alone,
# seen through a folder of their own so that no other native header can shadow the Windows ones.

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Its own CMake files name the targets GTest::gtest and GTest::gtest_main.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Every test program starts GoogleTest's watcher thread before its tests; the file says why.
target_sources(gtest_main INTERFACE ${PROJECT_SOURCE_DIR}/tests/platform/gtest_watcher_start.cc)
# The test programs list their tests under Wine when CTest starts, one after the other, rather
# than during the build, where many start at once on a busy machine and Wine is slow to start.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

set(header_only_include ${CMAKE_BINARY_DIR}/header-only-include)
file(MAKE_DIRECTORY ${header_only_include})
foreach(library fmt nlohmann)
  file(CREATE_LINK /usr/include/${library} ${header_only_include}/${library} SYMBOLIC)
endforeach()

add_library(fmt_header_only INTERFACE)
target_include_directories(fmt_header_only SYSTEM INTERFACE ${header_only_include})
target_compile_definitions(fmt_header_only INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS fmt_header_only)

add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${header_only_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)

# The compiler's runtime libraries go beside the programs, where Windows looks for them first.
# They stay shared: exceptions thrown in one of the project's DLLs and caught in another need one
# unwinder for all of them.
foreach(runtime libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS ${runtime_path})
    message(FATAL_ERROR "the compiler's ${runtime} was not found")
  endif()
  file(COPY ${runtime_path} DESTINATION ${CMAKE_BINARY_DIR})
  install(FILES ${runtime_path} DESTINATION .)
endforeach()

# The headless engine's script engine and HTML parser, built from their sources.
include(${CMAKE_CURRENT_LIST_DIR}/source_libraries.cmake)

# The Linux peer that holds the other end of the channel for the tests of the Windows channel.
find_program(PERL_PROGRAM perl REQUIRED)
