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
# Includes are also read at build time (check_includes.cmake): every file of
# every target is checked before the target compiles, without the target
# asking for it. An #include <...> that is not part of the C++ standard
# library (or one of the compiler's SIMD headers) fails the build unless the
# target lists it with SYSTEM; an #include "..." with a `..` in it, an
# absolute path, or a folder path found beside the including file (which the
# compiler would take before the include path) fails too. Only platform/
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
  set_property(TARGET ${target} APPEND PROPERTY QUORVANE_CHECKED_FILES ${checked})
  quorvane_system_headers(${target} ${H_SYSTEM})
endfunction()

# quorvane_system_headers(TARGET pattern...): the system headers TARGET's
# files may include beyond the standard ones (as for quorvane_headers' SYSTEM).
# A target that lists none may include the standard library alone.
function(quorvane_system_headers target)
  set_property(TARGET ${target} APPEND PROPERTY QUORVANE_SYSTEM ${ARGN})
endfunction()

# quorvane_check_every_target(): called once at the end of the top-level
# CMakeLists.txt; every target of the project gets the include check.
function(quorvane_check_every_target)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        quorvane_check_target(${target} ${folder})
      endif()
    endforeach()
  endwhile()
endfunction()

# The check of one target: its own sources and the headers it offers, read
# before it compiles.
function(quorvane_check_target target folder)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(files ${target} QUORVANE_CHECKED_FILES)
  get_target_property(allowed ${target} QUORVANE_SYSTEM)
  if(NOT files)
    set(files)
  endif()
  if(NOT allowed)
    set(allowed)
  endif()
  foreach(source ${sources})
    if(source MATCHES "^\\$<")  # objects of another target: checked there
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE absolute)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${absolute} NORMALIZE inside)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${absolute} NORMALIZE generated)
    if(inside AND NOT generated AND EXISTS ${absolute})
      list(APPEND files ${absolute})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  get_property(binary_dir DIRECTORY ${folder} PROPERTY BINARY_DIR)
  set(stamp ${binary_dir}/${target}.includes-checked)
  string(REPLACE ";" "," allowed "${allowed}")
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
