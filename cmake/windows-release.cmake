# The Windows release: build-windows/quorvane98-VERSION-windows-x64.zip with
# the two programs, README.txt (CRLF line ends, from dist/windows/README.txt)
# and LICENSE; the version is the Debian package's (debian/changelog).
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog first LIMIT_COUNT 1)
string(REGEX REPLACE "^[^(]*\\(([^)]+)\\).*" "\\1" QUORVANE_VERSION "${first}")

set(name quorvane98-${QUORVANE_VERSION}-windows-x64)
set(stage ${CMAKE_BINARY_DIR}/release/${name})
set(zip ${CMAKE_BINARY_DIR}/${name}.zip)
set(QUORVANE_WINDOWS_ZIP ${zip})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
set(readme ${CMAKE_SOURCE_DIR}/dist/windows/README.txt)
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quorvane98> $<TARGET_FILE:s3mtool>
          ${CMAKE_SOURCE_DIR}/LICENSE ${stage}
  COMMAND ${CMAKE_COMMAND} -DIN=${readme} -DOUT=${stage}/README.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip --mtime=2026-12-24 ${name}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/release
  DEPENDS quorvane98 s3mtool ${readme} ${CMAKE_SOURCE_DIR}/LICENSE
          ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
  COMMENT "The release: ${name}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${zip})
