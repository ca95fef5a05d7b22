#include "pictures/pictures.h"

#include "pictures/picture_data.h"
#include "pictures/vgp.h"
#include "platform/buffers.h"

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

bool LoadFontSheet() {
  return LoadVgpPicture(Source(fontSheetPicture, fontSheetPictureSize),
                        Destination(platform::fontSheet, platform::kFontSheetBytes), 0, 0);
}

bool LoadShowPictures() {
  return LoadVgpPicture(Source(backdropPicture, backdropPictureSize),
                        Destination(platform::backdropBuffer, platform::kFrameBytes), 0, 0) &&
         LoadVgpPicture(Source(logoPicture, logoPictureSize),
                        Destination(platform::logoBuffer, platform::kLogoBytes), 0, 0);
}

}  // namespace pictures
