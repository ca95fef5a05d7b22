#include "pictures/pictures.h"

#include "pictures/picture_data.h"
#include "pictures/vgp.h"
#include "shell/buffers.h"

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
                        Destination(shell::fontSheet, shell::kFontSheetBytes), 0, 0);
}

bool LoadShowPictures() {
  return LoadVgpPicture(Source(backdropPicture, backdropPictureSize),
                        Destination(shell::backdropBuffer, shell::kFrameBytes), 0, 0) &&
         LoadVgpPicture(Source(logoPicture, logoPictureSize),
                        Destination(shell::logoBuffer, shell::kLogoBytes), 0, 0);
}

}  // namespace pictures
