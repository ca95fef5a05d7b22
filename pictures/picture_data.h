// The three built-in VGP pictures, converted from assets/*.png by vgpenc at
// build time (the same bytes are written to the build's assets folder).
#pragma once

#include <cstdint>

namespace pictures {

extern const uint8_t fontSheetPicture[];  // 320 x 100 font sheet, maxY 99
extern const uint32_t fontSheetPictureSize;
extern const uint8_t logoPicture[];  // 320 x 51 logo strip, maxY 51; its palette is the show's
extern const uint32_t logoPictureSize;
extern const uint8_t backdropPicture[];  // 320 x 200 background, maxY 199
extern const uint32_t backdropPictureSize;

}  // namespace pictures
