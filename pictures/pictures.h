// The built-in pictures and their loads into the show's buffers.
#pragma once

namespace pictures {

// Decodes the font picture into platform::fontSheet, uploading its palette.
// Returns false when the heap could not give the load its scratch buffer.
bool LoadFontSheet();

// Decodes the backdrop into platform::backdropBuffer, then the logo into
// platform::logoBuffer; the logo's palette, uploaded last, is the show's.
// Returns false when the heap could not give a load its scratch buffer.
bool LoadShowPictures();

}  // namespace pictures
