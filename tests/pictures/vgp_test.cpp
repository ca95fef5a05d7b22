// The VGP decoder: run coding, the stream's end, the row copy, and the bounds
// of source, destination, palette and heap.
#include "pictures/vgp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/heap.h"
#include "pc/video.h"

namespace pictures {
namespace {

// A picture built by hand: header, optional palette block, stream bytes.
std::vector<uint8_t> Picture(uint16_t maxX, uint16_t maxY, bool hasPalette,
                             const std::vector<uint8_t>& stream, uint8_t escape = 0) {
  const uint32_t paletteBytes = hasPalette ? kVgpPaletteBytes : 0;
  std::vector<uint8_t> p(kVgpHeaderBytes + paletteBytes + stream.size(), 0);
  const uint8_t header[16] = {3,
                              'V',
                              'G',
                              'P',
                              uint8_t(maxX),
                              uint8_t(maxX >> 8),
                              uint8_t(maxY),
                              uint8_t(maxY >> 8),
                              escape,
                              uint8_t(hasPalette ? 1 : 0),
                              0,
                              0,
                              0,
                              0,
                              1,
                              0};
  std::memcpy(p.data(), header, sizeof header);
  for (uint32_t i = 0; i + 1 < paletteBytes; ++i) p[16 + i] = uint8_t((i * 7 + 3) % 64);
  if (hasPalette) p[16 + 768] = 213;
  std::copy(stream.begin(), stream.end(), p.begin() + kVgpHeaderBytes + paletteBytes);
  return p;
}

PictureDescriptor Of(std::vector<uint8_t>& bytes, uint32_t size) {
  return {bytes.data(), size, 319};
}
PictureDescriptor Of(std::vector<uint8_t>& bytes) {
  return Of(bytes, uint32_t(bytes.size()));
}

void AddRun(std::vector<uint8_t>& stream, uint8_t value, uint8_t count) {
  stream.insert(stream.end(), {0, value, count});
}

class VgpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::InitHeap(655360);
    for (int i = 0; i < 768; ++i) pc::dacRegisters[i] = uint8_t(i % 61);
    std::memcpy(dacBefore, pc::dacRegisters, sizeof dacBefore);
    scratch.assign(kVgpScratchBytes, 0xEE);
  }

  uint32_t Unpack(std::vector<uint8_t>& picture, uint32_t size) {
    VgpHeader header;
    EXPECT_TRUE(ReadVgpHeader(Of(picture, size), header));
    return UnpackVgpPixels(header, Of(picture, size), scratch.data());
  }
  uint32_t Unpack(std::vector<uint8_t>& picture) {
    return Unpack(picture, uint32_t(picture.size()));
  }

  uint8_t dacBefore[768];
  std::vector<uint8_t> scratch;
};

TEST_F(VgpTest, RunCountsAndSinglePixels) {
  // count 0 stands for 256, count 1 is one pixel; values other than the
  // escape byte are single pixels; an escape-valued pixel needs a run.
  std::vector<uint8_t> stream = {5};
  AddRun(stream, 9, 0);
  AddRun(stream, 0, 1);
  AddRun(stream, 7, 3);
  stream.push_back(6);
  auto picture = Picture(319, 1, false, stream);  // bound 319, not reached
  EXPECT_EQ(Unpack(picture), 262u);
  EXPECT_EQ(scratch[0], 5);
  for (int i = 1; i <= 256; ++i) ASSERT_EQ(scratch[i], 9) << i;
  EXPECT_EQ(scratch[257], 0);
  EXPECT_EQ(scratch[258], 7);
  EXPECT_EQ(scratch[260], 7);
  EXPECT_EQ(scratch[261], 6);
  EXPECT_EQ(scratch[262], 0xEE);  // the source ended: nothing more stored
}

TEST_F(VgpTest, StreamEndsAtTheTokenThatCrossesTheBound) {
  // maxX 319, maxY 51: bound 16269. A run of 65 from pixel 16255 completes
  // and ends the stream at 16320; the run after it is never read.
  std::vector<uint8_t> stream;
  for (int i = 0; i < 63; ++i) AddRun(stream, uint8_t(2 + i % 29), 255);  // 16065 pixels
  AddRun(stream, 30, 190);                                                // to 16255
  AddRun(stream, 30, 65);                                                 // to 16320
  AddRun(stream, 31, 10);
  auto picture = Picture(319, 51, true, stream);
  EXPECT_EQ(Unpack(picture), 16320u);
  EXPECT_EQ(scratch[16319], 30);
  EXPECT_EQ(scratch[16320], 0xEE);

  // maxY 199: the single pixel that makes the count 63482 ends the stream.
  std::vector<uint8_t> singles(63485, 170);
  auto backdrop = Picture(319, 199, true, singles);
  EXPECT_EQ(Unpack(backdrop), 63482u);
  EXPECT_EQ(scratch[63482], 0xEE);

  // The bound is maxX * maxY modulo 65536: 300 * 300 = 90000 -> 24464.
  std::vector<uint8_t> runs;
  for (int i = 0; i < 100; ++i) AddRun(runs, 1, 255);
  auto wrapped = Picture(300, 300, false, runs);
  EXPECT_EQ(Unpack(wrapped), 24480u);  // 96 runs of 255 cross 24464
}

TEST_F(VgpTest, StreamStopsWhereTheSourceEnds) {
  std::vector<uint8_t> stream = {4, 4};
  AddRun(stream, 8, 10);
  AddRun(stream, 9, 10);
  auto picture = Picture(319, 199, false, stream);
  // The descriptor ends inside the second run: that token is not read.
  EXPECT_EQ(Unpack(picture, uint32_t(picture.size() - 1)), 12u);
  EXPECT_EQ(scratch[11], 8);
  EXPECT_EQ(scratch[12], 0xEE);
  // A descriptor that ends at the header decodes nothing.
  EXPECT_EQ(Unpack(picture, 16), 0u);
}

TEST_F(VgpTest, OversizedBoundStopsAtTheScratchBuffer) {
  // maxX 65535, maxY 1: bound 65535 lies beyond the 64000-byte scratch buffer.
  std::vector<uint8_t> stream;
  for (int i = 0; i < 300; ++i) AddRun(stream, 3, 0);
  auto picture = Picture(65535, 1, false, stream);
  EXPECT_EQ(Unpack(picture), kVgpScratchBytes);
}

TEST_F(VgpTest, BadHeadersLeaveEverythingUntouched) {
  std::vector<uint8_t> stream(200, 77);
  std::vector<std::vector<uint8_t>> pictures;
  pictures.push_back(Picture(319, 0, true, stream));
  pictures.back()[0] = 4;  // length byte 4
  pictures.push_back(Picture(319, 0, true, stream));
  pictures.back()[3] = 'Q';  // "VGQ"
  pictures.push_back(Picture(319, 0, true, stream));
  pictures.back()[1] = 'v';  // letters are compared exactly
  const uint32_t freeBefore = pc::HeapFreeTotal();
  for (auto& picture : pictures) {
    std::vector<uint8_t> destination(400, 0x55);
    EXPECT_TRUE(LoadVgpPicture(Of(picture), Of(destination), 0, 0));
    EXPECT_EQ(destination, std::vector<uint8_t>(400, 0x55));
    EXPECT_EQ(std::memcmp(pc::dacRegisters, dacBefore, 768), 0);
    EXPECT_EQ(pc::HeapFreeTotal(), freeBefore);
  }
  // A source shorter than a header is a bad header too.
  auto good = Picture(319, 0, true, stream);
  std::vector<uint8_t> destination(400, 0x55);
  EXPECT_TRUE(LoadVgpPicture(Of(good, 15), Of(destination), 0, 0));
  EXPECT_EQ(destination, std::vector<uint8_t>(400, 0x55));
}

TEST_F(VgpTest, PaletteSetsRegistersZeroTo254Only) {
  auto picture = Picture(319, 0, true, std::vector<uint8_t>(320, 1));
  picture[16 + 765] = picture[16 + 766] = picture[16 + 767] = 63;  // triplet 255
  std::vector<uint8_t> destination(320);
  ASSERT_TRUE(LoadVgpPicture(Of(picture), Of(destination), 0, 0));
  EXPECT_EQ(std::memcmp(pc::dacRegisters, picture.data() + 16, 765), 0);
  EXPECT_EQ(std::memcmp(pc::dacRegisters + 765, dacBefore + 765, 3), 0);

  // Without a palette block no register changes and the stream starts at 16.
  std::memcpy(pc::dacRegisters, dacBefore, 768);
  auto plain = Picture(319, 1, false, {5});
  AddRun(plain, 6, 0);
  std::vector<uint8_t> out(320);
  ASSERT_TRUE(LoadVgpPicture(Of(plain), Of(out), 0, 0));
  EXPECT_EQ(std::memcmp(pc::dacRegisters, dacBefore, 768), 0);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 6);
  EXPECT_EQ(out[256], 6);

  // A source that ends inside the palette block uploads its whole triplets.
  std::memcpy(pc::dacRegisters, dacBefore, 768);
  ASSERT_TRUE(LoadVgpPicture(Of(picture, 16 + 31), Of(out), 0, 0));
  EXPECT_EQ(std::memcmp(pc::dacRegisters, picture.data() + 16, 30), 0);
  EXPECT_EQ(std::memcmp(pc::dacRegisters + 30, dacBefore + 30, 768 - 30), 0);
}

TEST_F(VgpTest, RowCopyIsOneContiguousSpanCutAtTheDestination) {
  // 320-pixel rows coded back to back land row for row at rowStride 319;
  // the copy span is maxY * 319 + 320 bytes.
  std::vector<uint8_t> stream;
  for (int i = 0; i < 16320; ++i) stream.push_back(uint8_t(1 + (i * 13 + i / 320) % 250));
  auto picture = Picture(319, 51, false, stream);
  ASSERT_EQ(Unpack(picture), 16270u);  // bound 16269: single pixels stop at 16270

  // A destination larger than the span: bytes 0..16588 written, none after.
  std::vector<uint8_t> wide(17000, 0xAB);
  ASSERT_TRUE(LoadVgpPicture(Of(picture), Of(wide), 0, 0));
  for (uint32_t i = 0; i < 16270; ++i) ASSERT_EQ(wide[i], stream[i]) << i;
  for (uint32_t i = 16589; i < wide.size(); ++i) ASSERT_EQ(wide[i], 0xAB) << i;

  // The logo buffer's 16320 bytes: the 269 bytes of the span beyond it stay.
  std::vector<uint8_t> logo(16320 + 300, 0xAB);
  PictureDescriptor destination = {logo.data(), 16320, 319};
  ASSERT_TRUE(LoadVgpPicture(Of(picture), destination, 0, 0));
  for (uint32_t i = 0; i < 16270; ++i) ASSERT_EQ(logo[i], stream[i]) << i;
  for (uint32_t i = 16320; i < logo.size(); ++i) ASSERT_EQ(logo[i], 0xAB) << i;
}

TEST_F(VgpTest, RowCounterIsEightBitsAndOffsetsShift) {
  // maxY 257 copies rows 0 and 1 only (the low byte of maxY).
  std::vector<uint8_t> stream;
  for (int i = 0; i < 300; ++i) AddRun(stream, uint8_t(1 + i % 200), 255);
  auto picture = Picture(9, 257, false, stream);
  std::vector<uint8_t> destination(100, 0xAB);
  PictureDescriptor to = {destination.data(), 100, 10};
  ASSERT_TRUE(LoadVgpPicture(Of(picture), to, 0, 0));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(destination[i], 1) << i;  // rows 0 and 1
  EXPECT_EQ(destination[20], 0xAB);

  // left and top move every row.
  std::vector<uint8_t> moved(100, 0xAB);
  ASSERT_TRUE(LoadVgpPicture(Of(picture), {moved.data(), 100, 10}, 3, 2));
  EXPECT_EQ(moved[22], 0xAB);
  for (int i = 23; i < 43; ++i) ASSERT_EQ(moved[i], 1) << i;
  EXPECT_EQ(moved[43], 0xAB);
}

TEST_F(VgpTest, RowOffsetsWrapAtSixteenBitsForAnyTopAndStride) {
  // top 65535 and stride 65535: row 0 lands at (65535 * 65535) mod 65536 = 1,
  // row 1 (top + 1 wraps to 0) at 0. The products must not overflow on the way
  // (the undefined behaviour sanitizer runs this test).
  std::vector<uint8_t> stream;
  for (int i = 1; i <= 30; ++i) stream.push_back(uint8_t(i));
  auto picture = Picture(9, 257, false, stream);  // rows 0 and 1 of 10 pixels
  std::vector<uint8_t> destination(100, 0xAB);
  ASSERT_TRUE(LoadVgpPicture(Of(picture), {destination.data(), 100, 65535}, 0, 65535));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(destination[i], 10 + i) << i;  // row 1: pixels 9..18
  EXPECT_EQ(destination[10], 10);                                       // row 0's last pixel
  EXPECT_EQ(destination[11], 0xAB);
}

TEST_F(VgpTest, ScratchBufferComesFromTheHeapAndGoesBack) {
  auto picture = Picture(319, 0, true, std::vector<uint8_t>(320, 1));
  std::vector<uint8_t> destination(320, 0x55);
  const uint32_t freeBefore = pc::HeapFreeTotal();
  ASSERT_TRUE(LoadVgpPicture(Of(picture), Of(destination), 0, 0));
  EXPECT_EQ(pc::HeapFreeTotal(), freeBefore);

  // No 64000 bytes in the heap: false, the destination untouched.
  pc::InitHeap(63999);
  std::vector<uint8_t> untouched(320, 0x55);
  EXPECT_FALSE(LoadVgpPicture(Of(picture), Of(untouched), 0, 0));
  EXPECT_EQ(untouched, std::vector<uint8_t>(320, 0x55));
}

}  // namespace
}  // namespace pictures
