# What the browser build compiles from Debian's source packages, at exactly the versions of the
# libraries the native build links: Nuked OPL3 from adplug, so that the page hears the chip the
# record hears, libdeflate, whose CRC-32 and PNG encoder both builds use, zlib, whose deflate
# gives the credits' PNG its bytes, and libpng, which reads a picture given to the page as
# makepicture reads it. scripts/install-deps fetches them into
# third_party/debian/SOURCE-VERSION; a missing one stops the configure step.
set(BRINDLEX_DEBIAN_SOURCES "${PROJECT_SOURCE_DIR}/third_party/debian" CACHE PATH
    "Where scripts/install-deps unpacked the Debian source packages the browser build compiles")

# The folder of `source` at the installed version of `binary`, checked for `probe`, in `out`; empty,
# with what is wrong added to debian_sources_missing, when it is not there.
function(brindlex_debian_source out source binary probe)
  set(${out} "" PARENT_SCOPE)
  find_program(DPKG_QUERY dpkg-query NO_CMAKE_FIND_ROOT_PATH)
  if(DPKG_QUERY)
    execute_process(COMMAND "${DPKG_QUERY}" -W "-f=\${source:Version}" ${binary}
      OUTPUT_VARIABLE version RESULT_VARIABLE queried ERROR_QUIET)
  endif()
  if(NOT DPKG_QUERY OR NOT queried EQUAL 0 OR version STREQUAL "")
    string(APPEND debian_sources_missing "${binary} is not installed, so the version of ${source} to compile "
      "is not known: run scripts/install-deps (it installs ${binary} and fetches the source). ")
    set(debian_sources_missing "${debian_sources_missing}" PARENT_SCOPE)
    return()
  endif()
  # Without the epoch (zlib's "1:"), as scripts/install-deps names the folder.
  string(REGEX REPLACE "^[0-9]+:" "" folder_version "${version}")
  set(folder "${BRINDLEX_DEBIAN_SOURCES}/${source}-${folder_version}")
  if(NOT EXISTS "${folder}/${probe}")
    string(APPEND debian_sources_missing "${folder}/${probe} is missing: the browser build compiles Debian's "
      "${source} source at ${version}, the installed ${binary}'s version. Run scripts/install-deps sources "
      "(or scripts/install-deps, which does it too) to fetch it. ")
    set(debian_sources_missing "${debian_sources_missing}" PARENT_SCOPE)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}/${probe}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

set(debian_sources_missing "")
brindlex_debian_source(adplug_source adplug libadplug-dev src/nukedopl.c)
brindlex_debian_source(libdeflate_source libdeflate libdeflate-dev libdeflate.h)
brindlex_debian_source(zlib_source zlib zlib1g-dev zlib.h)
# The browser build cannot do without them; a native build only leaves out the test of the page's
# chip, and not under CI, whose machine has run scripts/install-deps.
if(debian_sources_missing)
  if(EMSCRIPTEN OR "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${debian_sources_missing}")
  endif()
  message(STATUS "The page's chip is not tested: ${debian_sources_missing}")
  return()
endif()

# Someone else's code, built as it comes, without our warnings. Their headers are staged as the
# native build finds them (<adplug/nukedopl.h>, <libdeflate.h>, <zlib.h>), and nothing else of theirs
# is seen.
set(debian_stage "${CMAKE_BINARY_DIR}/include/debian_sources")
file(MAKE_DIRECTORY "${debian_stage}/adplug")
foreach(link "adplug/nukedopl.h=${adplug_source}/src/nukedopl.h" "libdeflate.h=${libdeflate_source}/libdeflate.h"
             "zlib.h=${zlib_source}/zlib.h" "zconf.h=${zlib_source}/zconf.h")
  string(REPLACE "=" ";" pair "${link}")
  list(GET pair 0 name)
  list(GET pair 1 target)
  file(REMOVE "${debian_stage}/${name}")
  file(CREATE_LINK "${target}" "${debian_stage}/${name}" SYMBOLIC)
endforeach()

add_library(brindlex_nukedopl OBJECT "${adplug_source}/src/nukedopl.c")
target_include_directories(brindlex_nukedopl SYSTEM PUBLIC "${debian_stage}")
target_compile_options(brindlex_nukedopl PRIVATE -w)

# The whole library, as Debian builds it, for the PNG encoder as well as the CRC; the native build
# links the system's.
if(NOT EMSCRIPTEN)
  return()
endif()
# The native build links the system's libpng; only the page needs its source.
brindlex_debian_source(libpng_source libpng1.6 libpng-dev png.h)
if(debian_sources_missing)
  message(FATAL_ERROR "${debian_sources_missing}")
endif()
file(GLOB libdeflate_c_files "${libdeflate_source}/lib/*.c" "${libdeflate_source}/lib/*/*.c")
add_library(brindlex_deflate STATIC ${libdeflate_c_files})
target_include_directories(brindlex_deflate SYSTEM PUBLIC "${debian_stage}")
target_include_directories(brindlex_deflate PRIVATE "${libdeflate_source}")
target_compile_options(brindlex_deflate PRIVATE -w)
# Of zlib, what compress2() needs: the credits' PNG bytes as libpng wrote them, for a screenshot of
# the text screen; and inflate, for libpng to read a picture.
add_library(brindlex_zlib STATIC "${zlib_source}/adler32.c" "${zlib_source}/compress.c" "${zlib_source}/crc32.c"
  "${zlib_source}/deflate.c" "${zlib_source}/trees.c" "${zlib_source}/zutil.c" "${zlib_source}/inflate.c"
  "${zlib_source}/inftrees.c" "${zlib_source}/inffast.c")
target_include_directories(brindlex_zlib SYSTEM PUBLIC "${debian_stage}")
target_compile_options(brindlex_zlib PRIVATE -w)
# libpng as Debian configures it: its default options, with the zlib it is built against named, as
# Debian's own pnglibconf.h has it; no SIMD filters, which read the same bytes as the plain ones.
file(READ "${libpng_source}/scripts/pnglibconf.h.prebuilt" pnglibconf)
file(STRINGS "${zlib_source}/zlib.h" zlib_vernum REGEX "^#define ZLIB_VERNUM ")
string(REGEX REPLACE "^#define ZLIB_VERNUM (0x[0-9a-fA-F]+).*" "\\1" zlib_vernum "${zlib_vernum}")
string(REPLACE "#define PNG_ZLIB_VERNUM 0 /* unknown */" "#define PNG_ZLIB_VERNUM ${zlib_vernum}" pnglibconf
       "${pnglibconf}")
file(CONFIGURE OUTPUT "${debian_stage}/pnglibconf.h" CONTENT "${pnglibconf}" @ONLY)
foreach(header png.h pngconf.h)
  file(REMOVE "${debian_stage}/${header}")
  file(CREATE_LINK "${libpng_source}/${header}" "${debian_stage}/${header}" SYMBOLIC)
endforeach()
set(libpng_c_files)
foreach(name png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite
             pngwtran pngwutil)
  list(APPEND libpng_c_files "${libpng_source}/${name}.c")
endforeach()
add_library(brindlex_png STATIC ${libpng_c_files})
target_include_directories(brindlex_png SYSTEM PUBLIC "${debian_stage}")
target_compile_definitions(brindlex_png PRIVATE PNG_INTEL_SSE_OPT=0 PNG_ARM_NEON_OPT=0)
target_compile_options(brindlex_png PRIVATE -w)
target_link_libraries(brindlex_png PUBLIC brindlex_zlib)
