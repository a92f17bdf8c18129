# The child's installation, laid out as the host application ships it: the executable with the
# libraries it loads beside it, each finding the others through a run path relative to itself, and
# an example config.ini. So an installation works from wherever it is copied, for any user.
#
#   cmake --install BUILD --prefix DIR
#
# Every build also keeps one in BUILD/install (the default prefix), from which the demo, the
# end-to-end tests and the benchmarks run the child.

set(TESSALY_INSTALLATION_DIR ${CMAKE_BINARY_DIR}/install)
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${TESSALY_INSTALLATION_DIR} CACHE PATH "Where the child is installed"
      FORCE)
endif()
# Only what a build changed is reported.
set(CMAKE_INSTALL_MESSAGE LAZY)

add_custom_target(tessaly_installation ALL
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${TESSALY_INSTALLATION_DIR}
  COMMENT "Installing the child into ${TESSALY_INSTALLATION_DIR}"
  VERBATIM)

install(FILES ${PROJECT_SOURCE_DIR}/examples/config.ini DESTINATION .)

# Ships programs and libraries in the installation's folder: the folder that defines a target
# that ships names it here, once.
function(tessaly_install_beside_child)
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${ARGN}
    RUNTIME DESTINATION .
    LIBRARY DESTINATION .
    # A program that links a DLL needs its import library; one that runs it does not.
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  add_dependencies(tessaly_installation ${ARGN})
endfunction()
