# BRINDLEX_SANITIZE: the whole build instrumented, for the sanitizer runs of scripts/test.
# "address,undefined" finds out-of-bounds, use-after-free, leaks and undefined behaviour; "thread" finds
# races between the audio callback and the main thread. Any report ends the program, so a test fails on it.
set(BRINDLEX_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty for none)")
if(BRINDLEX_SANITIZE)
  # Line tables only (-g1): a report still names file and line, and the build costs a fifth less.
  add_compile_options(-fsanitize=${BRINDLEX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=${BRINDLEX_SANITIZE})
  # GCC 12 under ASan sees uninitialised reads inside libstdc++'s std::regex that are not there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND BRINDLEX_SANITIZE MATCHES "address")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  # The tests' environment, which the programs they start inherit. lsan.supp names the one block
  # D-Bus keeps. Mesa's GL driver, which SDL loads under Xvfb for its renderer and for a window's
  # framebuffer, is unloaded at exit with blocks still held by its globals; LSan can no longer name the
  # library then, so no suppression could match them: these runs draw without GL instead.
  # The tests start through env(1) because a discovered test's ENVIRONMENT holds only one variable.
  set(BRINDLEX_SANITIZER_LAUNCHER env
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1"
      SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
endif()
