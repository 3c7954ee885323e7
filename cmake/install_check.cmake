# Run by `cmake --install` before it copies anything: brindlex_built lists what the install takes from
# the build (the programs and, where help2man was found, the man pages). One of them missing stops the
# install whole, naming each, so that no half install is left.
set(missing "")
foreach(file IN LISTS brindlex_built)
  if(NOT EXISTS "${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "brindlex: nothing was installed, as the build has not made\n  ${listed}\n"
    "Build them first: cmake --build ${brindlex_build_dir} --target installable")
endif()
if(NOT brindlex_man_pages)
  message(STATUS "brindlex: no man pages to install: help2man was not found when the build was configured")
endif()
