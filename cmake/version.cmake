# The version both programs print, from one place: the project's version (project() in the
# top CMakeLists.txt), with the git description of the tree when it is a git checkout. Read
# when the build is configured, into generated/zirv_version.h.
set(ZIRV_GIT_DESCRIPTION "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE described
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE failed)
  if(NOT failed AND described)
    set(ZIRV_GIT_DESCRIPTION ${described})
  endif()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zirv_version.h.in
               ${PROJECT_BINARY_DIR}/generated/zirv_version.h @ONLY)
