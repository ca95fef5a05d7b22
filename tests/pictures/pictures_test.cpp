// The three built-in pictures as the show receives them.
#include "pictures/pictures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/heap.h"
#include "pc/video.h"
#include "pictures/picture_data.h"
#include "pictures/vgp.h"

namespace pictures {
namespace {

struct Embedded {
  const char* name;
  const uint8_t* bytes;
  uint32_t size;
  uint16_t maxY;
  uint32_t codedPixels;
};

// The buffers the start-up decodes into: a 320x100 font sheet, a 320x51
// logo, a whole frame of backdrop (and the frame being composed).
constexpr uint32_t kFontSheetBytes = 32000;
constexpr uint32_t kLogoBytes = 16320;
uint8_t* fontSheet = nullptr;
uint8_t* logoBuffer = nullptr;
uint8_t* backBuffer = nullptr;
uint8_t* backdropBuffer = nullptr;

const Embedded kPictures[] = {
    {"font", fontSheetPicture, fontSheetPictureSize, 99, 31685},
    {"logo", logoPicture, logoPictureSize, 51, 16320},
    {"backdrop", backdropPicture, backdropPictureSize, 199, 63482},
};

PictureDescriptor Source(const Embedded& p) {
  return {const_cast<uint8_t*>(p.bytes), p.size, 319};
}

const uint8_t* PaletteOf(const uint8_t* picture) {
  return picture + kVgpHeaderBytes;
}
const uint8_t* Triplet(const uint8_t* palette, int colour) {
  return palette + 3 * colour;
}

// Loads the pictures the way the start-up does: font sheet in text mode,
// then the three other buffers zero-filled, then backdrop and logo.
class ShowPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::InitHeap(655360);
    fontSheet = static_cast<uint8_t*>(pc::HeapAlloc(kFontSheetBytes));
    ASSERT_TRUE(LoadFontSheet(fontSheet, kFontSheetBytes));
    logoBuffer = static_cast<uint8_t*>(pc::HeapAlloc(kLogoBytes));
    backBuffer = static_cast<uint8_t*>(pc::HeapAlloc(pc::kFrameBytes));
    backdropBuffer = static_cast<uint8_t*>(pc::HeapAlloc(pc::kFrameBytes));
    std::memset(logoBuffer, 0, kLogoBytes);
    std::memset(backdropBuffer, 0, pc::kFrameBytes);
    pc::dacRegisters[765] = 11;
    ASSERT_TRUE(LoadShowPictures(backdropBuffer, pc::kFrameBytes, logoBuffer, kLogoBytes));
  }
};

TEST(EmbeddedPictures, HeadersStreamsAndSizes) {
  for (const Embedded& p : kPictures) {
    SCOPED_TRACE(p.name);
    VgpHeader header;
    ASSERT_TRUE(ReadVgpHeader(Source(p), header));
    EXPECT_EQ(header.maxX, 319);
    EXPECT_EQ(header.maxY, p.maxY);
    EXPECT_EQ(header.escapeByte, 0);
    EXPECT_EQ(header.hasPalette, 1);
    EXPECT_EQ(header.spareWord, 1);
    EXPECT_EQ(header.totalSize, p.size);  // the stream ends exactly at its last token
    EXPECT_EQ(p.bytes[kVgpHeaderBytes + 768], 213);
    std::vector<uint8_t> scratch(kVgpScratchBytes);
    EXPECT_EQ(UnpackVgpPixels(header, Source(p), scratch.data()), p.codedPixels);
    // Dropping the last byte must lose the last token: nothing is left over.
    PictureDescriptor shorter = Source(p);
    shorter.size -= 1;
    EXPECT_LT(UnpackVgpPixels(header, shorter, scratch.data()), p.codedPixels);
  }
  // The logo's last token: 65 pixels of colour 30 from pixel 16255.
  EXPECT_EQ(logoPicture[logoPictureSize - 3], 0);
  EXPECT_EQ(logoPicture[logoPictureSize - 2], 30);
  EXPECT_EQ(logoPicture[logoPictureSize - 1], 65);
}

TEST(EmbeddedPictures, ShowPaletteTellingEntries) {
  const uint8_t* logo = PaletteOf(logoPicture);
  const struct {
    int colour;
    uint8_t rgb[3];
  } telling[] = {{0, {0, 0, 0}},      {2, {63, 59, 63}},   {7, {45, 38, 53}},   {27, {0, 4, 16}},
                 {28, {1, 4, 11}},    {29, {1, 3, 8}},     {30, {0, 1, 3}},     {31, {0, 0, 0}},
                 {160, {13, 33, 63}}, {161, {12, 32, 61}}, {163, {12, 30, 59}}, {205, {0, 1, 2}},
                 {206, {0, 0, 1}},    {207, {0, 0, 0}}};
  for (const auto& t : telling) {
    EXPECT_EQ(std::memcmp(Triplet(logo, t.colour), t.rgb, 3), 0) << "colour " << t.colour;
  }
  for (int c = 161; c <= 207; ++c) {
    for (int k = 0; k < 3; ++k) ASSERT_LE(logo[3 * c + k], logo[3 * (c - 1) + k]) << c;
  }
  // The logo ramp runs from near white to black, with small departures.
  auto sum = [&](int c) { return logo[3 * c] + logo[3 * c + 1] + logo[3 * c + 2]; };
  for (int c = 3; c <= 31; ++c) EXPECT_LE(sum(c), sum(c - 1) + 6) << c;
  EXPECT_GT(sum(2), 170);

  // The backdrop's palette differs in entries 27 to 30 only, in each of them.
  const uint8_t* backdrop = PaletteOf(backdropPicture);
  for (int c = 0; c < 256; ++c) {
    const bool same = std::memcmp(Triplet(logo, c), Triplet(backdrop, c), 3) == 0;
    EXPECT_EQ(same, c < 27 || c > 30) << "colour " << c;
  }
}

TEST_F(ShowPicturesTest, LogoPaletteIsInForce) {
  EXPECT_EQ(std::memcmp(pc::dacRegisters, PaletteOf(logoPicture), 765), 0);
  EXPECT_EQ(pc::dacRegisters[765], 11);  // register 255 untouched
}

TEST_F(ShowPicturesTest, LogoColoursAndBottomRow) {
  for (uint32_t i = 0; i < kLogoBytes; ++i) {
    ASSERT_GE(logoBuffer[i], 2) << i;
    ASSERT_LE(logoBuffer[i], 31) << i;
  }
  for (int x = 0; x < 320; ++x) ASSERT_EQ(logoBuffer[50 * 320 + x], 30) << x;
}

TEST_F(ShowPicturesTest, BackdropColoursStayInTheRampWhenLightened) {
  for (uint32_t i = 0; i < 63482; ++i) {
    ASSERT_GE(backdropBuffer[i], 163) << i;
    ASSERT_LE(backdropBuffer[i], 207) << i;
  }
  for (uint32_t i = 63801; i < pc::kFrameBytes; ++i) ASSERT_EQ(backdropBuffer[i], 0) << i;
}

// Sheet cell of a character after upper-casing: (column base, row band).
std::pair<int, int> CellOf(char c) {
  if (c >= 'A' && c <= 'Z') return {(c - 'A') * 10, 0};
  if (c >= '1' && c <= '9') return {(c - '1') * 10, 10};
  if (c == '0') return {90, 10};
  const char* punctuation = "!?:-,.'/~";
  const int k = int(std::strchr(punctuation, c) - punctuation);
  return {c == '!' ? 1 : k * 10, 20};
}

TEST_F(ShowPicturesTest, FontSheetGridAndCells) {
  const uint8_t* sheet = fontSheet;
  for (int x = 0; x < 320; ++x) ASSERT_EQ(sheet[x], x <= 260 ? 29 : 0) << x;
  for (int x = 0; x <= 260; ++x) ASSERT_EQ(sheet[10 * 320 + x], 29) << x;
  for (int row : {20, 30}) {
    for (int x = 0; x <= 100; ++x) ASSERT_EQ(sheet[row * 320 + x], 29) << row << "," << x;
  }
  for (int y = 0; y <= 10; ++y) {
    for (int x = 0; x <= 260; x += 10) ASSERT_EQ(sheet[y * 320 + x], 29) << x << "," << y;
  }
  for (int y = 10; y <= 30; ++y) {
    for (int x = 0; x <= 100; x += 10) ASSERT_EQ(sheet[y * 320 + x], 29) << x << "," << y;
  }
  // Every character of the table has ink, 34 on 0 only, in its 8x9 area.
  for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!?:-,.'/~")) {
    const auto [base, band] = CellOf(c);
    int ink = 0;
    for (int j = 1; j <= 9; ++j) {
      for (int i = 1; i <= 8; ++i) {
        const uint8_t v = sheet[(band + j) * 320 + base + i];
        ASSERT_TRUE(v == 0 || v == 34) << c << " " << i << "," << j;
        ink += v == 34;
      }
    }
    EXPECT_GE(ink, 4) << c;
  }
  // The exclamation mark is read from columns 2 to 9: none of it in column 1.
  for (int j = 21; j <= 29; ++j) EXPECT_EQ(sheet[j * 320 + 1], 0) << j;
}

}  // namespace
}  // namespace pictures
