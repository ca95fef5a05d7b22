// Feeds arbitrary bytes to the converter; a successful conversion must walk
// out to the image's exact size.
#include <cstdlib>

#include "soundkit/module_image.h"
#include "tools/s3mtool/s3m_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> s3m(data, data + size);
  std::vector<uint8_t> image;
  std::string warnings, error;
  if (!s3mconv::ConvertS3mToImage(s3m, image, warnings, error)) {
    // A refused input must leave a message and an empty image; abort is what reports a broken rule
    // to the fuzzer.
    if (error.empty() || !image.empty()) std::abort();
    return 0;
  }
  const uint8_t* h = image.data();
  const size_t instruments = soundkit::ReadWord(h + soundkit::kOffInstrumentCount);
  size_t c = soundkit::kHeaderBytes + soundkit::ReadWord(h + soundkit::kOffOrderCount);
  const size_t records = c;
  c += 64 * instruments;
  for (int i = 0; i < soundkit::ReadWord(h + soundkit::kOffPatternCount); ++i) {
    // The length word must lie inside the image before it is read. A word of 66 moves c on by 68,
    // since it does not count itself.
    if (c + 2 > image.size()) std::abort();
    c += soundkit::ReadWord(h + c) + 2;
  }
  const size_t used = c;
  c += instruments;
  if (c > image.size()) std::abort();
  // Only instruments whose used byte is 1 have sample data, stored in instrument order.
  for (size_t j = 0; j < instruments; ++j)
    if (image[used + j] == 1) c += soundkit::ReadWord(h + records + 64 * j + soundkit::kInstLength);
  if (c != image.size()) std::abort();
  return 0;
}
