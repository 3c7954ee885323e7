# The page's boundary with the program, each way one list that the build holds to:
# - backends/web/program_calls.h declares every function the page calls; the link exports exactly those,
#   and the page's scripts may name no others, nor leave one of them uncalled;
# - backends/web/asyncify_add.txt names the core's functions Asyncify must instrument by hand; each
#   pattern must still name a function in the sources, or a rename would trap only in a browser.
# Run alone (cmake -P), for the build's check of the page's scripts and for the tests:
#   cmake -DCHECK=page_calls -DHEADER=FILE -DPAGE_DIR=DIR -P cmake/page_boundary.cmake
#   cmake -DCHECK=asyncify -DLIST=FILE -DSOURCE_DIRS=DIR,DIR -P cmake/page_boundary.cmake

cmake_policy(SET CMP0057 NEW)  # IN_LIST, in script mode too

# The folders the page's program is compiled from, below the source root: where Asyncify's names live.
set(BRINDLEX_PAGE_SOURCE_DIRS base platform screen render music scenes run app machine formats backends/viewer
    backends/web)

# The names `header` declares, in order.
function(brindlex_program_calls header out)
  file(READ "${header}" text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(" found "${text}")
  list(TRANSFORM found REPLACE "\\($" "")
  if(NOT found)
    message(FATAL_ERROR "${header} declares no function the page calls")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The page's scripts call the program's functions by their names, web_*; those must be the header's.
function(brindlex_check_page_calls header page_dir)
  brindlex_program_calls("${header}" listed)
  file(GLOB scripts "${page_dir}/*.js" "${page_dir}/*.mjs")
  set(used)
  foreach(script ${scripts})
    file(READ "${script}" text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_$])_?web_[A-Za-z0-9_]+" names "${text}")
    list(TRANSFORM names REPLACE "^.*web_" "web_")
    list(APPEND used ${names})
    foreach(name ${names})
      if(NOT name IN_LIST listed)
        get_filename_component(file "${script}" NAME)
        message(FATAL_ERROR "${file} calls ${name}, which ${header} does not list: the program does not "
          "export it")
      endif()
    endforeach()
  endforeach()
  foreach(name ${listed})
    if(NOT name IN_LIST used)
      message(FATAL_ERROR "${header} lists ${name}, which no script in ${page_dir} calls")
    endif()
  endforeach()
endfunction()

# The patterns of `list_file`, one a line; `#` starts a comment.
function(brindlex_asyncify_patterns list_file out)
  file(STRINGS "${list_file}" lines)
  set(patterns)
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND patterns "${line}")
    endif()
  endforeach()
  set(${out} ${patterns} PARENT_SCOPE)
endfunction()

# Each pattern names a function of the sources in `source_dirs` (absolute, or below the working folder): `name`, `name*` or `*name*` a free
# function whose name it matches, `*Class::name*` a member, defined as Class::name or declared in the
# header that defines Class. Comments do not count.
function(brindlex_check_asyncify list_file source_dirs)
  brindlex_asyncify_patterns("${list_file}" patterns)
  set(files)
  foreach(dir ${source_dirs})
    file(GLOB_RECURSE found "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(texts)
  foreach(file ${files})
    file(READ "${file}" text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    list(APPEND texts "${file}")
    set(text_of_${file} "${text}")
  endforeach()
  set(unresolved)
  foreach(pattern ${patterns})
    if(NOT pattern MATCHES "^\\*?([A-Za-z_][A-Za-z0-9_]*::)?[A-Za-z_][A-Za-z0-9_]*\\*?$")
      message(FATAL_ERROR "${list_file}: '${pattern}' is not a pattern this check reads (name, name*, "
        "*name* or *Class::name*)")
    endif()
    string(REGEX REPLACE "^\\*" "" body "${pattern}")
    set(class "")
    if(body MATCHES "^([A-Za-z0-9_]+)::(.*)$")
      set(class "${CMAKE_MATCH_1}")
      set(body "${CMAKE_MATCH_2}")
    endif()
    # The name's regex: a star is any identifier's characters; without one, the name ends there.
    set(name_regex "${body}")
    string(REPLACE "*" "[A-Za-z0-9_]*" name_regex "${name_regex}")
    if(pattern MATCHES "^\\*" AND NOT class)
      set(name_regex "[A-Za-z0-9_]*${name_regex}")
    endif()
    set(call_regex "${name_regex}[ \t\n]*\\(")
    set(found FALSE)
    foreach(file ${texts})
      set(text "${text_of_${file}}")
      if(class)
        if(text MATCHES "(^|[^A-Za-z0-9_])${class}::${call_regex}" OR
           (text MATCHES "(struct|class)[ \t\n]+${class}([^A-Za-z0-9_;][^;]*)?{" AND
            text MATCHES "(^|[^A-Za-z0-9_:.>])${call_regex}"))
          set(found TRUE)
        endif()
      elseif(text MATCHES "(^|[^A-Za-z0-9_:.>])${call_regex}")
        set(found TRUE)
      endif()
      if(found)
        break()
      endif()
    endforeach()
    if(NOT found)
      list(APPEND unresolved "${pattern}")
    endif()
  endforeach()
  if(unresolved)
    list(JOIN unresolved ", " names)
    message(FATAL_ERROR "${list_file} names what no source defines any more: ${names}. Asyncify "
      "would leave it uninstrumented, and the page would trap with 'unreachable' where it sleeps; "
      "give the pattern the function's new name")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(CHECK STREQUAL "page_calls")
    brindlex_check_page_calls("${HEADER}" "${PAGE_DIR}")
  elseif(CHECK STREQUAL "asyncify")
    # A list through a command line of the build's: its parts apart by commas.
    string(REPLACE "," ";" SOURCE_DIRS "${SOURCE_DIRS}")
    brindlex_check_asyncify("${LIST}" "${SOURCE_DIRS}")
  else()
    message(FATAL_ERROR "cmake -P page_boundary.cmake needs -DCHECK=page_calls or -DCHECK=asyncify")
  endif()
endif()
