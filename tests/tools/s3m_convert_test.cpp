#include "tools/s3mtool/s3m_convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "s3m_fixture.h"
#include "soundkit/module_image.h"
#include "tests/support/test_data.h"

namespace {

using s3mtest::Event;
using s3mtest::Rows;
using s3mtest::Sample;
using s3mtest::Song;
using soundkit::ReadLong;
using soundkit::ReadWord;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Where each part of an image lies, found the way the loader walks it.
struct Walk {
  size_t orders = 0, instruments = 0, used = 0, end = 0;
  std::vector<size_t> patterns;
  std::vector<long> samples;  // -1: no data
};

Walk WalkImage(const std::vector<uint8_t>& img) {
  Walk w;
  const uint8_t* h = img.data();
  const int orderCount = ReadWord(h + soundkit::kOffOrderCount);
  const int instrumentCount = ReadWord(h + soundkit::kOffInstrumentCount);
  const int patternCount = ReadWord(h + soundkit::kOffPatternCount);
  size_t c = soundkit::kHeaderBytes;
  w.orders = c;
  c += orderCount;
  w.instruments = c;
  c += size_t(soundkit::kInstrumentBytes) * instrumentCount;
  for (int i = 0; i < patternCount; ++i) {
    w.patterns.push_back(c);
    c += ReadWord(h + c) + 2;
  }
  w.used = c;
  c += instrumentCount;
  for (int j = 0; j < instrumentCount; ++j) {
    const uint16_t length = ReadWord(h + w.instruments + 64 * j + soundkit::kInstLength);
    if (img[w.used + j] == 1 && length != 0) {
      w.samples.push_back(long(c));
      c += length;
    } else {
      w.samples.push_back(-1);
    }
  }
  w.end = c;
  return w;
}

std::vector<uint8_t> Convert(const Song& song, std::string* warnings = nullptr) {
  std::vector<uint8_t> image;
  std::string w, error;
  EXPECT_TRUE(s3mconv::ConvertS3mToImage(s3mtest::Build(song), image, w, error)) << error;
  if (warnings) *warnings = w;
  return image;
}

std::vector<uint8_t> Decode(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) out.push_back(s = uint8_t(s + p[i]));
  return out;
}

const uint8_t* Record(const std::vector<uint8_t>& img, const Walk& w, int j) {
  return img.data() + w.instruments + 64 * j;
}

// A song with two sample channels and one instrument of eight bytes.
Song BasicSong() {
  Song s;
  s.name = "Basic tune";
  s.channels[0] = 0;  // L1
  s.channels[1] = 8;  // R1
  s.flags = 16;
  s.speed = 3;
  s.tempo = 140;
  s.globalVolume = 48;
  s.orders = {0, 254, 0, 255, 255};
  Sample a;
  a.name = "lead";
  a.data = {128, 130, 140, 120, 0, 255, 128, 129};
  a.length = 8;
  a.loopStart = 2;
  a.loopEnd = 8;
  a.flags = 1;
  a.volume = 40;
  a.c2spd = 11025;
  s.samples = {a};
  s.patterns = {Rows({{Event(0, 0x40, 1)}, {Event(1, 0x42, 1, 32, 1, 3)}})};
  return s;
}

TEST(S3mConvert, HeaderOrdersAndRecordsLaidOut) {
  const Song song = BasicSong();
  const auto img = Convert(song);
  const Walk w = WalkImage(img);
  ASSERT_EQ(w.end, img.size());
  const uint8_t* h = img.data();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "SCRM");
  EXPECT_STREQ(reinterpret_cast<const char*>(h + soundkit::kOffSongName), "Basic tune");
  // Trailing 255s dropped, 254 kept.
  EXPECT_EQ(ReadWord(h + soundkit::kOffOrderCount), 3);
  EXPECT_THAT(std::vector<uint8_t>(h + w.orders, h + w.orders + 3), ElementsAre(0, 254, 0));
  EXPECT_EQ(ReadWord(h + soundkit::kOffInstrumentCount), 1);
  EXPECT_EQ(ReadWord(h + soundkit::kOffPatternCount), 1);
  EXPECT_EQ(ReadWord(h + soundkit::kOffChannelCount), 2);
  EXPECT_EQ(ReadWord(h + soundkit::kOffFlags), 16);
  EXPECT_EQ(h[52], 48);
  EXPECT_EQ(h[soundkit::kOffInitialSpeed], 3);
  EXPECT_EQ(h[soundkit::kOffInitialTempo], 140);
  EXPECT_EQ(h[55], 0);
  EXPECT_EQ(h[56], 1);

  const uint8_t* r = Record(img, w, 0);
  EXPECT_THAT(std::vector<uint8_t>(r, r + 13), ::testing::Each(0));
  EXPECT_STREQ(reinterpret_cast<const char*>(r + soundkit::kInstName), "lead");
  EXPECT_EQ(ReadWord(r + soundkit::kInstLength), 8);
  EXPECT_EQ(ReadWord(r + soundkit::kInstLoopStart), 2);
  EXPECT_EQ(ReadWord(r + soundkit::kInstLoopEnd), 8);
  EXPECT_EQ(r[soundkit::kInstLooping], 1);
  EXPECT_EQ(r[soundkit::kInstVolume], 40);
  EXPECT_EQ(ReadLong(r + soundkit::kInstBaseRate), 11025u);
  EXPECT_EQ(ReadWord(r + soundkit::kInstDeviceHandle), 0);

  // The pattern record: the length word, the rows as they were, 0x80 0x80.
  const auto& rows = song.patterns[0];
  const size_t p = w.patterns[0];
  EXPECT_EQ(ReadWord(h + p), rows.size() + 2);
  EXPECT_THAT(std::vector<uint8_t>(h + p + 2, h + p + 2 + rows.size()), ElementsAreArray(rows));
  EXPECT_EQ(h[p + 2 + rows.size()], 0x80);
  EXPECT_EQ(h[p + 3 + rows.size()], 0x80);
}

// The tracker that saved the song: ScreamTracker 3.00 always slid volumes
// fast (flag bit 6); songs from other trackers keep the version in bytes 4-5.
TEST(S3mConvert, TrackerVersionKeptWhereThePlayerNeedsIt) {
  struct Case {
    uint16_t version, flags, word4, expectedFlags;
  };
  const Case cases[] = {
      {0x1320, 16, 0, 16}, {0x1300, 0, 0, 64}, {0x1300, 16, 0, 80}, {0x3212, 8, 0x3212, 8}};
  for (const Case& c : cases) {
    Song song = BasicSong();
    song.trackerVersion = c.version;
    song.flags = c.flags;
    const auto img = Convert(song);
    EXPECT_EQ(ReadWord(img.data() + 4), c.word4) << std::hex << c.version;
    EXPECT_EQ(ReadWord(img.data() + soundkit::kOffFlags), c.expectedFlags) << std::hex << c.version;
  }
}

TEST(S3mConvert, SamplesDeltaCodedAsUnsigned) {
  Song song = BasicSong();
  for (uint16_t format : {2, 1}) {
    song.sampleFormat = format;
    const auto img = Convert(song);
    const Walk w = WalkImage(img);
    ASSERT_EQ(w.end, img.size());
    ASSERT_GE(w.samples[0], 0);
    const uint8_t* data = img.data() + w.samples[0];
    std::vector<uint8_t> expected = song.samples[0].data;
    if (format == 1)
      for (auto& v : expected) v ^= 0x80;  // signed file: 0 is the centre
    EXPECT_THAT(Decode(data, 8), ElementsAreArray(expected)) << "format " << format;
    // Stored bytes are differences from the previous value, starting at 0.
    EXPECT_EQ(data[0], expected[0]);
    EXPECT_EQ(data[3], uint8_t(expected[3] - expected[2]));
  }
}

TEST(S3mConvert, ChannelsAndPanning) {
  Song song;
  song.channels = {};
  song.channels.fill(255);
  song.channels[0] = 8;         // R1: image channel 0
  song.channels[1] = 0x80 | 1;  // disabled L2: image channel 3
  song.channels[2] = 1;         // L2: image channel 1
  song.channels[3] = 16;        // AdLib: image channel 4
  song.channels[4] = 9;         // R2: image channel 2
  song.hasPanTable = true;
  song.pans[0] = 0x20 | 15;
  song.pans[2] = 7;  // not marked: the channel's default (left)
  song.pans[1] = 0x20 | 7;
  song.pans[4] = 0x20 | 0;
  song.pans[5] = 0x20 | 12;  // an unused channel keeps its marked pan
  Sample a;
  a.data = {1, 2, 3, 4};
  a.length = 4;
  Sample b = a, c = a;
  song.samples = {a, b, c};
  // Instrument 1 on a playing channel, 2 only on the disabled one, 3 on AdLib.
  song.patterns = {
      Rows({{Event(4, 0x30, 1), Event(1, 0x30, 2), Event(3, 0x30, 3)}, {Event(2, 0, -1, 10)}})};

  std::string warnings;
  const auto img = Convert(song, &warnings);
  const Walk w = WalkImage(img);
  ASSERT_EQ(w.end, img.size());
  EXPECT_EQ(ReadWord(img.data() + soundkit::kOffChannelCount), 3);
  std::vector<int8_t> pan(img.begin() + soundkit::kOffChannelPanning,
                          img.begin() + soundkit::kOffChannelPanning + 32);
  EXPECT_EQ(pan[0], 64);   // pan 15
  EXPECT_EQ(pan[1], -40);  // default left
  EXPECT_EQ(pan[2], -64);  // pan 0
  EXPECT_EQ(pan[3], -8);   // disabled channel keeps its pan 7
  EXPECT_EQ(pan[4], 0);    // AdLib, unmarked
  EXPECT_EQ(pan[5], 36);   // pan 12: 4 of the 7 steps to the right
  for (int k = 6; k < 32; ++k) EXPECT_EQ(pan[k], 0) << k;

  // Event bytes renumbered, everything else as it was.
  const uint8_t* rows = img.data() + w.patterns[0] + 2;
  EXPECT_EQ(rows[0], 32 | 2);
  EXPECT_EQ(rows[3], 32 | 3);
  EXPECT_EQ(rows[6], 32 | 4);
  EXPECT_EQ(rows[9], 0);
  EXPECT_EQ(rows[10], 64 | 1);
  EXPECT_EQ(rows[11], 10);

  // Used: only what a playing channel names; samples only for those.
  EXPECT_THAT(std::vector<uint8_t>(img.begin() + w.used, img.begin() + w.used + 3),
              ElementsAre(1, 0, 0));
  EXPECT_GE(w.samples[0], 0);
  EXPECT_EQ(w.samples[1], -1);
  EXPECT_EQ(w.samples[2], -1);
  EXPECT_EQ(warnings, "");

  // Without a pan table: left channels -40, right ones 40.
  song.hasPanTable = false;
  const auto plain = Convert(song);
  EXPECT_THAT(std::vector<int8_t>(plain.begin() + soundkit::kOffChannelPanning,
                                  plain.begin() + soundkit::kOffChannelPanning + 6),
              ElementsAre(40, -40, 40, -40, 0, 0));

  song.masterVolume = 0x30;  // mono
  const auto mono = Convert(song);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(int8_t(mono[soundkit::kOffChannelPanning + k]), 0) << k;
}

TEST(S3mConvert, PanPositionsFromFullLeftThroughTheCentreToFullRight) {
  for (int p = 1; p <= 8; ++p)
    EXPECT_EQ(s3mconv::PanFromS3m(p) - s3mconv::PanFromS3m(p - 1), 8) << p;
  for (int p = 9; p < 16; ++p) EXPECT_GT(s3mconv::PanFromS3m(p), s3mconv::PanFromS3m(p - 1)) << p;
  EXPECT_EQ(s3mconv::PanFromS3m(0), -64);
  EXPECT_EQ(s3mconv::PanFromS3m(7), -8);
  EXPECT_EQ(s3mconv::PanFromS3m(8), 0);
  EXPECT_EQ(s3mconv::PanFromS3m(15), 64);  // the ends mirror each other
}

TEST(S3mConvert, AdLibAndEmptyInstrumentsHaveNoData) {
  Song song = BasicSong();
  Sample adlib;
  adlib.type = 2;
  adlib.name = "organ";
  adlib.volume = 50;
  adlib.c2spd = 7032;
  adlib.length = 300;  // OPL register bytes in a real file; no sample
  Sample empty;
  empty.type = 0;
  empty.volume = 0;
  empty.c2spd = 7450;
  song.samples = {song.samples[0], adlib, empty};
  song.patterns = {Rows({{Event(0, 0x40, 1), Event(1, 0x40, 2), Event(0, 0x40, 3)}})};
  std::string warnings;
  const auto img = Convert(song, &warnings);
  const Walk w = WalkImage(img);
  ASSERT_EQ(w.end, img.size());
  EXPECT_THAT(warnings, HasSubstr("instrument 2: AdLib"));
  for (int j : {1, 2}) {
    const uint8_t* r = Record(img, w, j);
    EXPECT_EQ(ReadWord(r + soundkit::kInstLength), 0) << j;
    EXPECT_EQ(r[soundkit::kInstLooping], 0) << j;
    EXPECT_EQ(w.samples[j], -1) << j;
  }
  EXPECT_EQ(ReadLong(Record(img, w, 1) + soundkit::kInstBaseRate), 7032u);
  EXPECT_EQ(Record(img, w, 1)[soundkit::kInstVolume], 50);
  EXPECT_EQ(ReadLong(Record(img, w, 2) + soundkit::kInstBaseRate), 7450u);
}

TEST(S3mConvert, WideAndStereoSamplesReducedToEightBitMono) {
  struct Case {
    uint8_t flags;
    uint16_t format;
    std::vector<uint8_t> data;  // two frames
    std::vector<uint8_t> expected;
    const char* warning;
  };
  const Case cases[] = {
      // 16-bit unsigned: the high byte.
      {4, 2, {0x34, 0x12, 0xFF, 0x90}, {0x12, 0x90}, "16-bit sample reduced"},
      // 16-bit signed: high byte, centre moved to 128.
      {4, 1, {0x00, 0x00, 0x00, 0x80}, {0x80, 0x00}, "16-bit sample reduced"},
      // 8-bit stereo: left block, then right block; averaged.
      {2, 2, {100, 200, 110, 0}, {105, 100}, "stereo sample mixed down"},
      // 16-bit stereo, signed.
      {6, 1, {0, 0x10, 0, 0x20, 0, 0x30, 0, 0x40}, {0xA0, 0xB0}, "stereo sample mixed down"},
  };
  for (const Case& c : cases) {
    Song song = BasicSong();
    song.sampleFormat = c.format;
    song.samples[0].flags = c.flags;
    song.samples[0].data = c.data;
    song.samples[0].length = 2;
    song.samples[0].loopStart = 0;
    song.samples[0].loopEnd = 2;
    std::string warnings;
    const auto img = Convert(song, &warnings);
    const Walk w = WalkImage(img);
    ASSERT_EQ(w.end, img.size());
    EXPECT_EQ(ReadWord(Record(img, w, 0) + soundkit::kInstLength), 2);
    EXPECT_THAT(Decode(img.data() + w.samples[0], 2), ElementsAreArray(c.expected))
        << int(c.flags) << "/" << c.format;
    EXPECT_THAT(warnings, HasSubstr(c.warning));
  }
}

TEST(S3mConvert, LongSamplesCutToTheLayoutsLimit) {
  Song song = BasicSong();
  Sample& s = song.samples[0];
  s.length = 70000;
  s.data.assign(s.length, 0);
  for (uint32_t i = 0; i < s.length; ++i) s.data[i] = uint8_t(i * 7);
  s.loopStart = 66000;
  s.loopEnd = 70000;
  std::string warnings;
  const auto img = Convert(song, &warnings);
  const Walk w = WalkImage(img);
  ASSERT_EQ(w.end, img.size());
  const uint8_t* r = Record(img, w, 0);
  EXPECT_EQ(ReadWord(r + soundkit::kInstLength), 65535);
  EXPECT_EQ(ReadWord(r + soundkit::kInstLoopEnd), 65535);
  EXPECT_EQ(r[soundkit::kInstLooping], 0);  // the loop lay beyond the cut
  EXPECT_THAT(warnings, HasSubstr("70000 frames cut to 65535"));
  const auto decoded = Decode(img.data() + w.samples[0], 65535);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), s.data.begin()));
}

// A pattern whose rows pack to more than a record's 16-bit length can say
// keeps the whole rows that fit and gets the others empty, with a warning;
// the image walks out to its size with all 64 rows inside the record.
TEST(S3mConvert, OversizedPatternsCutToTheRecordsLimit) {
  Song song = BasicSong();
  std::vector<std::vector<std::vector<uint8_t>>> rows(64);
  for (int r = 0; r < 64; ++r) rows[r].assign(200, Event(0, 0x40, 1, 32, 1, r));  // 1201 bytes
  song.patterns = {Rows(rows)};
  ASSERT_GT(song.patterns[0].size() + 2, 65535u);
  std::string warnings;
  const auto img = Convert(song, &warnings);
  const Walk w = WalkImage(img);
  ASSERT_EQ(w.end, img.size());
  const size_t p = w.patterns[0], L = ReadWord(img.data() + p);
  // 2 + 54 rows of 1201 bytes + 10 empty rows; a 55th row would not fit.
  EXPECT_EQ(L, 2u + 54 * 1201 + 10);
  EXPECT_TRUE(
      std::equal(img.begin() + p + 2, img.begin() + p + 2 + 54 * 1201, song.patterns[0].begin()));
  EXPECT_THAT(std::vector<uint8_t>(img.begin() + p + 2 + 54 * 1201, img.begin() + p + L),
              ::testing::Each(0));
  EXPECT_THAT(std::vector<uint8_t>(img.begin() + p + L, img.begin() + p + L + 2),
              ElementsAre(0x80, 0x80));
  EXPECT_THAT(warnings, HasSubstr("pattern 0: packs to 76866 bytes"));
  EXPECT_THAT(warnings, HasSubstr("rows 54-63 left empty"));
}

// No order entry can name a pattern from 254 on (254 and 255 are markers):
// an image keeps the first 254 patterns only, which bounds its size.
TEST(S3mConvert, PatternsNoOrderCanNameAreDropped) {
  Song song = BasicSong();
  song.patterns.assign(300, song.patterns[0]);
  song.orders = {0, 253};
  std::string warnings;
  const auto img = Convert(song, &warnings);
  const Walk w = WalkImage(img);
  ASSERT_EQ(w.end, img.size());
  EXPECT_EQ(ReadWord(img.data() + soundkit::kOffPatternCount), 254);
  EXPECT_EQ(w.patterns.size(), 254u);
  EXPECT_THAT(warnings, HasSubstr("300 patterns: only the first 254 are kept"));
}

TEST(S3mConvert, MissingPatternsAndOrders) {
  Song song = BasicSong();
  song.patterns.push_back({});  // parapointer 0: 64 empty rows
  song.orders = {1, 7, 0};      // 7 does not exist
  std::string warnings;
  const auto img = Convert(song, &warnings);
  const Walk w = WalkImage(img);
  ASSERT_EQ(w.end, img.size());
  EXPECT_EQ(ReadWord(img.data() + w.patterns[1]), 66);
  EXPECT_THAT(
      std::vector<uint8_t>(img.begin() + w.patterns[1] + 2, img.begin() + w.patterns[1] + 66),
      ::testing::Each(0));
  EXPECT_THAT(std::vector<uint8_t>(img.begin() + w.orders, img.begin() + w.orders + 3),
              ElementsAre(1, 254, 0));
  EXPECT_THAT(warnings, HasSubstr("missing patterns"));
}

TEST(S3mConvert, BadAndTruncatedFilesRejected) {
  Song song = BasicSong();
  Sample& a = song.samples[0];
  a.length = a.loopEnd = 300;
  a.data.resize(300);
  for (int i = 0; i < 300; ++i) a.data[i] = uint8_t(100 + i % 50);
  const auto good = s3mtest::Build(song);
  std::vector<uint8_t> image;
  std::string warnings, error;
  ASSERT_TRUE(s3mconv::ConvertS3mToImage(good, image, warnings, error));
  // Every cut of the file, from the header to 64 bytes before the end of
  // the sample data, fails cleanly: an error, an empty image.
  for (size_t cut = 0; cut < good.size() - 64; ++cut) {
    const std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_FALSE(s3mconv::ConvertS3mToImage(part, image, warnings, error)) << cut;
    EXPECT_FALSE(error.empty()) << cut;
    EXPECT_TRUE(image.empty()) << cut;
  }
  // A file that ends a little early keeps its sample, padded with its last
  // value, and says so.
  for (size_t missing : {1, 17, 64}) {
    const std::vector<uint8_t> part(good.begin(), good.end() - missing);
    ASSERT_TRUE(s3mconv::ConvertS3mToImage(part, image, warnings, error)) << missing;
    EXPECT_THAT(warnings, HasSubstr("ends " + std::to_string(missing) + " bytes before"));
    const Walk w = WalkImage(image);
    ASSERT_EQ(w.end, image.size());
    const auto decoded = Decode(image.data() + w.samples[0], 300);
    const size_t kept = 300 - missing;
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + kept, a.data.begin())) << missing;
    EXPECT_THAT(std::vector<uint8_t>(decoded.begin() + kept, decoded.end()),
                ::testing::Each(a.data[kept - 1]));
  }

  auto bad = good;
  bad[45] = 'X';
  EXPECT_FALSE(s3mconv::ConvertS3mToImage(bad, image, warnings, error));
  EXPECT_THAT(error, HasSubstr("SCRM"));

  Song noOrders = BasicSong();
  noOrders.orders = {255, 254};
  EXPECT_FALSE(s3mconv::ConvertS3mToImage(s3mtest::Build(noOrders), image, warnings, error));
  EXPECT_THAT(error, HasSubstr("order list"));
}

// Every S3M of the shared test material converts, and its image walks out to
// its exact size with every pattern's 64 rows inside its record.
TEST(S3mConvert, TestMaterialConvertsAndWalks) {
  const std::filesystem::path root = testsupport::TestDataPath("s3m");
  REQUIRE_TEST_DATA(root);
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".s3m") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> s3m{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    std::vector<uint8_t> img;
    std::string warnings, error;
    ASSERT_TRUE(s3mconv::ConvertS3mToImage(s3m, img, warnings, error))
        << entry.path() << ": " << error;
    const Walk w = WalkImage(img);
    EXPECT_EQ(w.end, img.size()) << entry.path();
    const int channelCount = ReadWord(img.data() + soundkit::kOffChannelCount);
    const int instrumentCount = ReadWord(img.data() + soundkit::kOffInstrumentCount);
    const int patternCount = ReadWord(img.data() + soundkit::kOffPatternCount);
    for (int o = 0; o < ReadWord(img.data() + soundkit::kOffOrderCount); ++o) {
      const uint8_t v = img[w.orders + o];
      EXPECT_TRUE(v < patternCount || v >= 254) << entry.path() << " order " << o;
    }
    for (size_t i = 0; i < w.patterns.size(); ++i) {
      const size_t p = w.patterns[i], L = ReadWord(img.data() + p);
      size_t q = p + 2;
      for (int row = 0; row < 64; ++row) {
        while (q < p + L && img[q] != 0) {
          const uint8_t what = img[q];
          if ((what & 32) && (what & 31) < channelCount) {
            const uint8_t ins = img[q + 2];
            if (ins != 0 && ins <= instrumentCount) {
              EXPECT_EQ(img[w.used + ins - 1], 1) << entry.path() << " pattern " << i;
            }
          }
          q += 1 + ((what & 32) ? 2 : 0) + ((what & 64) ? 1 : 0) + ((what & 128) ? 2 : 0);
        }
        ++q;
      }
      EXPECT_LE(q, p + L) << entry.path() << " pattern " << i;
      EXPECT_EQ(img[p + L], 0x80);
      EXPECT_EQ(img[p + L + 1], 0x80);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
