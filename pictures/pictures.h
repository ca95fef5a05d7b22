// The built-in pictures and their loads into the buffers the caller gives.
#pragma once

#include <cstdint>

namespace pictures {

// Decodes the font picture into `sheet` (`bytes` long), uploading its
// palette. Returns false when the heap could not give the load its scratch
// buffer.
bool LoadFontSheet(uint8_t* sheet, uint32_t bytes);

// Decodes the backdrop into `backdrop`, then the logo into `logo`; the logo's
// palette, uploaded last, is the show's. Returns false when the heap could
// not give a load its scratch buffer.
bool LoadShowPictures(uint8_t* backdrop, uint32_t backdropBytes, uint8_t* logo, uint32_t logoBytes);

}  // namespace pictures
