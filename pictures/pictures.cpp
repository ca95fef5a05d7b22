#include "pictures/pictures.h"

namespace pictures {

// Placeholder until the decoder and the pictures land: nothing is decoded.
bool LoadFontSheet() { return true; }
bool LoadShowPictures() { return true; }

}  // namespace pictures
