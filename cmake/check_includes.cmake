cmake_minimum_required(VERSION 3.20)
# Run by the build (see layers.cmake): fails when a file of TARGET includes a
# system header that is neither part of the C++ standard library nor allowed
# by the target's SYSTEM patterns, or a project header by a path that goes
# around the include path: one with `..` in it, an absolute one, or a folder
# path found beside the including file (the compiler looks there first). A
# project header is named by its path from the top of the tree
# ("show/show.h"), or by its name alone when it is in the including file's
# folder. FILES and ALLOW are comma-separated.
string(REPLACE "," ";" files "${FILES}")
string(REPLACE "," ";" allowed "${ALLOW}")

set(standard
  algorithm any array atomic barrier bit bitset charconv chrono cinttypes climits clocale
  cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype cassert cctype cerrno
  cfenv cfloat deque exception execution filesystem format forward_list fstream functional
  future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
  locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
  stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version
  # The compiler's SIMD intrinsics: part of the compiler, not of a system.
  immintrin.h emmintrin.h tmmintrin.h smmintrin.h wasm_simd128.h arm_neon.h)

set(failures)
foreach(file ${files})
  file(RELATIVE_PATH shown ${CMAKE_CURRENT_LIST_DIR}/.. ${file})
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} quoted REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${quoted})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "(^|/)\\.\\.(/|$)" OR header MATCHES "^/")
      list(APPEND failures "  ${shown}: \"${header}\" (name it by its path from the top of the tree)")
    elseif(header MATCHES "/" AND EXISTS ${folder}/${header})
      list(APPEND failures "  ${shown}: \"${header}\" is found beside the file, not through the include path")
    endif()
  endforeach()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" header "${line}")
    if(header IN_LIST standard)
      continue()
    endif()
    set(ok FALSE)
    foreach(pattern ${allowed})
      string(REPLACE "." "\\." regex "${pattern}")
      string(REPLACE "*" ".*" regex "${regex}")
      if(header MATCHES "^${regex}$")
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      list(APPEND failures "  ${shown}: <${header}>")
    endif()
  endforeach()
endforeach()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR
    "${TARGET} includes headers its layer may not use, or by a path around the include path:\n"
    "${failures}\n"
    "Only platform/ talks to the system; see docs/architecture.md.")
endif()
file(TOUCH ${STAMP})
