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

# The headless engine's script engine and HTML parser are built here from Debian's own source
# tarballs, which scripts/fetch-sources fetches into the build folder and checks against pinned
# hashes; nothing of them is in the tree.
set(engine_sources ${CMAKE_BINARY_DIR}/sources)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-sources ${engine_sources}
                RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "the sources of QuickJS and gumbo could not be fetched (see above)")
endif()

# Each library's public header is seen through a folder of its own: their source folders also
# hold headers with names as common as util.h and list.h.
function(tessaly_public_headers target folder)
  set(include ${CMAKE_BINARY_DIR}/${target}-include)
  file(MAKE_DIRECTORY ${include})
  foreach(header ${ARGN})
    file(CREATE_LINK ${folder}/${header} ${include}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()

# Their warnings under this project's flags are theirs to mend, not ours; they build clean with
# their own.
set(outside_code_warnings -w)

set(quickjs ${engine_sources}/quickjs)
file(READ ${quickjs}/VERSION quickjs_version)
string(STRIP "${quickjs_version}" quickjs_version)
add_library(quickjs STATIC
  ${quickjs}/quickjs.c ${quickjs}/dtoa.c ${quickjs}/libregexp.c ${quickjs}/libunicode.c
  ${quickjs}/cutils.c)
target_compile_definitions(quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="${quickjs_version}"
                                           __USE_MINGW_ANSI_STDIO)
# As the library's own build compiles it for i686: SSE arithmetic for doubles rounded as the
# language requires, and signed overflow wrapping, which its code relies on.
target_compile_options(quickjs PRIVATE -msse2 -mfpmath=sse -fwrapv ${outside_code_warnings})
tessaly_public_headers(quickjs ${quickjs} quickjs.h)

set(gumbo ${engine_sources}/gumbo-parser/src)
add_library(gumbo STATIC
  ${gumbo}/attribute.c ${gumbo}/char_ref.c ${gumbo}/error.c ${gumbo}/parser.c
  ${gumbo}/string_buffer.c ${gumbo}/string_piece.c ${gumbo}/tag.c ${gumbo}/tokenizer.c
  ${gumbo}/utf8.c ${gumbo}/util.c ${gumbo}/vector.c)
target_compile_options(gumbo PRIVATE ${outside_code_warnings})
tessaly_public_headers(gumbo ${gumbo} gumbo.h tag_enum.h)

# The Linux peer that holds the other end of the channel for the tests of the Windows channel.
find_program(PERL_PROGRAM perl REQUIRED)
