// The built-in pictures and their loads into the buffers the caller gives.
#include "pictures/pictures.h"

#include "pictures/picture_data.h"
#include "pictures/vgp.h"

namespace pictures {

namespace {

constexpr uint16_t kRowStride = 319;  // see LoadVgpPicture: rows overlap by one byte

// LoadVgpPicture only reads through a source descriptor.
PictureDescriptor Source(const uint8_t* picture, uint32_t size) {
  return {const_cast<uint8_t*>(picture), size, kRowStride};
}

PictureDescriptor Destination(uint8_t* buffer, uint32_t size) {
  return {buffer, size, kRowStride};
}

}  // namespace

bool LoadFontSheet(uint8_t* sheet, uint32_t bytes) {
  return LoadVgpPicture(Source(fontSheetPicture, fontSheetPictureSize), Destination(sheet, bytes),
                        0, 0);
}

// The order decides which palette stays in force. If the backdrop's load returns false, the logo
// is not tried, so its buffer and palette are left alone.
bool LoadShowPictures(uint8_t* backdrop, uint32_t backdropBytes, uint8_t* logo,
                      uint32_t logoBytes) {
  return LoadVgpPicture(Source(backdropPicture, backdropPictureSize),
                        Destination(backdrop, backdropBytes), 0, 0) &&
         LoadVgpPicture(Source(logoPicture, logoPictureSize), Destination(logo, logoBytes), 0, 0);
}

}  // namespace pictures
