# The libraries built from Debian's own source tarballs, which scripts/fetch-sources fetches into
# the build folder and checks against pinned hashes; nothing of them is in the tree. QuickJS, the
# script engine, in every build that includes this; gumbo, the HTML parser, only where the system
# has no package of it (Windows).
set(engine_sources ${CMAKE_BINARY_DIR}/sources)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-sources ${engine_sources}
                RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0 AND WIN32)
  message(FATAL_ERROR "the sources of QuickJS and gumbo could not be fetched (see above)")
elseif(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "the sources of QuickJS could not be fetched (see above); "
                      "-DTESSALY_QUICKJS=OFF builds without it")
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
target_compile_definitions(quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="${quickjs_version}")
if(WIN32)
  target_compile_definitions(quickjs PRIVATE __USE_MINGW_ANSI_STDIO)
endif()
# As the library's own build compiles it: signed overflow wrapping, which its code relies on, and
# for i686 SSE arithmetic, so that doubles round as the language requires.
target_compile_options(quickjs PRIVATE -fwrapv ${outside_code_warnings})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
  target_compile_options(quickjs PRIVATE -msse2 -mfpmath=sse)
endif()
target_link_libraries(quickjs PRIVATE m)
tessaly_public_headers(quickjs ${quickjs} quickjs.h)

if(NOT WIN32)
  return()
endif()
set(gumbo ${engine_sources}/gumbo-parser/src)
add_library(gumbo STATIC
  ${gumbo}/attribute.c ${gumbo}/char_ref.c ${gumbo}/error.c ${gumbo}/parser.c
  ${gumbo}/string_buffer.c ${gumbo}/string_piece.c ${gumbo}/tag.c ${gumbo}/tokenizer.c
  ${gumbo}/utf8.c ${gumbo}/util.c ${gumbo}/vector.c)
target_compile_options(gumbo PRIVATE ${outside_code_warnings})
tessaly_public_headers(gumbo ${gumbo} gumbo.h tag_enum.h)
