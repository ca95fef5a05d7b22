// libFuzzer target for the VGP decoder. The first 8 input bytes choose the
// destination (size, row stride, left, top); the rest is the picture. Source
// and destination are exact-size heap blocks and the program heap holds just
// the scratch buffer, so AddressSanitizer sees any access outside them.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUORVANE_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_vgp
//   build-fuzz/tests/pictures/fuzz_vgp CORPUS_DIR -max_len=70000
//
// A good seed corpus is each build/assets/*.vgp behind the 8 bytes
// 00 7d 00 3f 01 00 00 00 (a 32000-byte destination, row stride 319).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/heap.h"
#include "pictures/vgp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool heapReady = (pc::InitHeap(pictures::kVgpScratchBytes), true);
  (void)heapReady;
  if (size < 8) return 0;
  const uint32_t destinationSize =
      (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16) % 70000;
  const uint16_t rowStride = uint16_t(data[3] | data[4] << 8);
  const uint16_t left = data[5];
  const uint16_t top = uint16_t(data[6] | data[7] << 8);

  std::vector<uint8_t> source(data + 8, data + size);
  source.shrink_to_fit();
  auto* destination = static_cast<uint8_t*>(std::malloc(destinationSize ? destinationSize : 1));
  const pictures::PictureDescriptor from = {source.empty() ? nullptr : source.data(),
                                            uint32_t(source.size()), 319};
  const pictures::PictureDescriptor to = {destination, destinationSize, rowStride};
  if (!pictures::LoadVgpPicture(from, to, left, top)) std::abort();     // the heap holds 64000
  if (pc::HeapFreeTotal() != pictures::kVgpScratchBytes) std::abort();  // given back
  std::free(destination);
  return 0;
}
