# cmake -DIN=tune.img -DOUT=tune_image.cpp -P embed_bytes.cmake
# Writes the bytes of IN as the stored tune image, with a writable buffer of
# the same size.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT}.tmp
"// Generated from the converted tune; do not edit.\n"
"#include \"music/tune_image.h\"\n\n"
"namespace music {\n\n"
"const uint8_t storedTuneImage[${size}] = {\n    ${bytes}\n};\n"
"const uint32_t tuneImageSize = ${size};\n"
"uint8_t tuneImage[${size}];\n\n"
"}  // namespace music\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
