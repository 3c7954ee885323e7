# The VGA 8 x 16 font goes into the program at build time, so that no record, screenshot or page
# depends on the fonts of the machine it runs on. It is console-data's, checked by its digest: another
# file would change every credits picture, so it stops the configure step instead. Run alone for its
# test (cmake -P, where CMAKE_BINARY_DIR is the working folder), it writes into VGA_FONT_OUTPUT_DIR.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
else()
  set(VGA_FONT_OUTPUT_DIR "${CMAKE_BINARY_DIR}/generated")
endif()
set(BRINDLEX_VGA_FONT "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH
    "The VGA 8x16 console font of Debian's console-data (gzip-compressed PSF)")
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${BRINDLEX_VGA_FONT}")
endif()
# SHA-256 of the unpacked PSF of console-data 2:1.12-9.
set(vga_font_sha256 "c59824b72824a9818ff998c0197e74523e4981f6962760f60dbdfa07a474264f")

if(NOT EXISTS "${BRINDLEX_VGA_FONT}")
  message(FATAL_ERROR "The VGA font ${BRINDLEX_VGA_FONT} is missing: install Debian's console-data "
    "(scripts/install-deps does), or point -DBRINDLEX_VGA_FONT at a copy of its default8x16.psf.gz")
endif()
find_program(GZIP_PROGRAM gzip REQUIRED)
if(NOT VGA_FONT_OUTPUT_DIR)
  message(FATAL_ERROR "cmake -P cmake/vga_font.cmake needs -DVGA_FONT_OUTPUT_DIR=DIR")
endif()
set(vga_font_psf "${VGA_FONT_OUTPUT_DIR}/vga_font.psf")
file(MAKE_DIRECTORY "${VGA_FONT_OUTPUT_DIR}")
execute_process(COMMAND "${GZIP_PROGRAM}" -dc "${BRINDLEX_VGA_FONT}" OUTPUT_FILE "${vga_font_psf}"
  RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "The VGA font ${BRINDLEX_VGA_FONT} does not unpack (gzip says ${unpacked})")
endif()
file(SHA256 "${vga_font_psf}" found_sha256)
if(NOT found_sha256 STREQUAL vga_font_sha256)
  message(FATAL_ERROR "The VGA font ${BRINDLEX_VGA_FONT} is not console-data's default8x16 that brindlex "
    "draws with: its SHA-256 unpacked is ${found_sha256}, expected ${vga_font_sha256}. Another font "
    "would change every record's credits; install console-data 2:1.12-9's or point "
    "-DBRINDLEX_VGA_FONT at it.")
endif()

file(READ "${vga_font_psf}" font_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," font_bytes "${font_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
  "\\1\n    " font_bytes "${font_bytes}")
set(vga_font_source "${VGA_FONT_OUTPUT_DIR}/vga_font_data.cpp")
file(CONFIGURE OUTPUT "${vga_font_source}" CONTENT
"// Made by cmake/vga_font.cmake from ${BRINDLEX_VGA_FONT}; do not edit.
#include <cstdint>
#include <cstddef>

extern const uint8_t vga_font_psf[];
extern const std::size_t vga_font_psf_size;
extern const char vga_font_psf_sha256[];

const uint8_t vga_font_psf[] = {
    @font_bytes@
};
const std::size_t vga_font_psf_size = sizeof vga_font_psf;
const char vga_font_psf_sha256[] = \"@vga_font_sha256@\";
" @ONLY)
