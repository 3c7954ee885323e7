# One static library per folder. A library sees the headers of the folders it links and of no other:
# each gets a staged include tree holding links to its own headers only, and nothing puts the source
# root on the include path. An include that runs up a layer, or sideways into a folder not linked,
# therefore fails to compile.
function(brindlex_library name folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;EXPOSES" ${ARGN})
  set(stage ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${stage}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  foreach(header ${headers})
    get_filename_component(file ${header} NAME)
    if(NOT EXISTS ${stage}/${folder}/${file})
      file(CREATE_LINK ${header} ${stage}/${folder}/${file} SYMBOLIC)
    endif()
  endforeach()
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/${folder}/)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${stage})
  # EXPOSES: what the library's own headers include, which its users then see too.
  target_link_libraries(${name} PUBLIC ${ARG_EXPOSES} PRIVATE ${ARG_LINKS})
endfunction()
