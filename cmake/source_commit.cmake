# The commit the program is built from, for the records it makes: known when the source is a git
# checkout at configure time (with "-modified" when tracked files differ from it), else empty. A
# copy of the source inside another checkout (the package's build folder) is not that checkout's.
set(BRINDLEX_SOURCE_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE not_git ERROR_QUIET)
  if(NOT not_git)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${CMAKE_SOURCE_DIR}" source)
    if(NOT top STREQUAL source)
      set(not_git 1)
    endif()
  endif()
  if(NOT not_git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --verify HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE not_git ERROR_QUIET)
  endif()
  if(NOT not_git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE modified OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(BRINDLEX_SOURCE_COMMIT "${commit}")
    if(NOT modified STREQUAL "")
      string(APPEND BRINDLEX_SOURCE_COMMIT "-modified")
    endif()
  endif()
endif()
