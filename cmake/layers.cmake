# Layering the build enforces.
#
# There is no include directory common to all targets. A library lists the
# headers it offers with quorvane_headers(): PUBLIC ones can be included by
# whatever links the library PUBLIC (or the library itself), PRIVATE ones only
# by the library's own files. Each list becomes a folder of one-line
# forwarding headers under ${CMAKE_BINARY_DIR}/include/, on the include path
# of exactly the targets allowed to see it; any other project header is not
# found, so a show file including a backend's header, the sound kit's
# internals or a header of a layer above fails to compile.
#
# System headers are held the same way at build time: every file of a target
# is checked before the target compiles, and an #include <...> that is not
# part of the C++ standard library (or one of the compiler's SIMD headers)
# fails the build unless the target lists it with SYSTEM. Only platform/
# libraries may include SDL, curses or the operating system's headers.

set(QUORVANE_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# quorvane_headers(TARGET [PUBLIC h...] [PRIVATE h...] [INTERFACE h...]
#                  [SYSTEM pattern...])
# Headers are named relative to the current source folder and included by
# their path from the top of the tree ("show/show.h"). SYSTEM lists the
# system headers the target's files may include beyond the standard ones, as
# patterns ("SDL.h", "CLI/*", "*" for any).
function(quorvane_headers target)
  cmake_parse_arguments(H "" "" "PUBLIC;PRIVATE;INTERFACE;SYSTEM" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(checked)
  foreach(scope PUBLIC PRIVATE INTERFACE)
    if(NOT H_${scope})
      continue()
    endif()
    string(TOLOWER ${scope} lower)
    set(root ${QUORVANE_INCLUDE_ROOT}/${target}.${lower})
    foreach(header ${H_${scope}})
      set(path ${folder}/${header})
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
        message(FATAL_ERROR "quorvane_headers(${target}): ${path} does not exist")
      endif()
      file(CONFIGURE OUTPUT ${root}/${path}
           CONTENT "#include \"${CMAKE_SOURCE_DIR}/${path}\"\n" @ONLY)
      list(APPEND checked ${CMAKE_SOURCE_DIR}/${path})
    endforeach()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    quorvane_check_includes(${target} FILES ${checked} SYSTEM ${H_SYSTEM})
  endif()
endfunction()

# quorvane_check_includes(TARGET [FILES f...] [SYSTEM pattern...])
# Checks the target's own sources (and FILES) before it compiles.
function(quorvane_check_includes target)
  cmake_parse_arguments(C "" "" "FILES;SYSTEM" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files ${C_FILES})
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE absolute)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${absolute} NORMALIZE inside)
    if(inside AND EXISTS ${absolute})
      list(APPEND files ${absolute})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  string(REPLACE ";" "," allowed "${C_SYSTEM}")
  string(REPLACE ";" "," listed "${files}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DFILES=${listed} -DALLOW=${allowed}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}.includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}.includes)
endfunction()
