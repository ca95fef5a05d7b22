// Converting a ScreamTracker 3 module (S3M file) into the kit's module image.
#include "tools/s3mtool/s3m_convert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "soundkit/module_image.h"

namespace s3mconv {

namespace {

// S3M file header offsets.
constexpr size_t kS3mHeaderBytes = 96;
constexpr size_t kS3mOrderCount = 32;
constexpr size_t kS3mInstrumentCount = 34;
constexpr size_t kS3mPatternCount = 36;
constexpr size_t kS3mFlags = 38;
constexpr size_t kS3mTrackerVersion = 40;
constexpr size_t kS3mSampleFormat = 42;  // 1: signed samples, 2: unsigned
constexpr size_t kS3mId = 44;
constexpr size_t kS3mGlobalVolume = 48;
constexpr size_t kS3mInitialSpeed = 49;
constexpr size_t kS3mInitialTempo = 50;
constexpr size_t kS3mMasterVolume = 51;  // bit 7: stereo
constexpr size_t kS3mDefaultPan = 53;    // 252: a pan table follows the pointers
constexpr size_t kS3mChannelSettings = 64;

// S3M instrument header offsets.
constexpr size_t kS3iBytes = 80;
constexpr size_t kS3iType = 0;  // 1: sample, 2-7: AdLib
constexpr size_t kS3iMemSeg = 13;
constexpr size_t kS3iLength = 16;
constexpr size_t kS3iLoopStart = 20;
constexpr size_t kS3iLoopEnd = 24;
constexpr size_t kS3iVolume = 28;
constexpr size_t kS3iPack = 30;
constexpr size_t kS3iFlags = 31;  // 1: loop, 2: stereo, 4: 16-bit
constexpr size_t kS3iC2Spd = 32;
constexpr size_t kS3iName = 48;
constexpr size_t kS3iNameBytes = 28;

constexpr int kChannels = 32;
constexpr int kRows = 64;
constexpr size_t kMaxPatternRecord = 0xFFFF;  // a record's length word, itself included
constexpr uint16_t kTrackerVersion300 = 0x1300;
constexpr uint16_t kFlagFastVolumeSlides = 64;
constexpr size_t kMaxInstruments = 255;  // instrument numbers in events are bytes
constexpr size_t kMaxPatterns = 254;     // order entries are bytes; 254 and 255 are markers
constexpr int kDefaultLeftPan = -40;     // pan 3; right channels get its mirror
// Sample data that the file ends this little before its end is padded with
// the file's last byte (a few writers drop the tail); more is a cut file.
constexpr size_t kSampleTailSlack = 64;

uint16_t Word(const std::vector<uint8_t>& f, size_t at) {
  return soundkit::ReadWord(&f[at]);
}
uint32_t Long(const std::vector<uint8_t>& f, size_t at) {
  return soundkit::ReadLong(&f[at]);
}

// One S3M instrument as the image needs it.
struct Instrument {
  bool hasSample = false;  // a sample instrument with data in the file
  uint32_t dataOffset = 0;
  uint32_t fileLength = 0;  // in sample frames, as the file has them
  uint32_t length = 0;      // frames kept, at most 65535
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  bool looping = false;
  bool stereo = false;
  bool sixteenBit = false;
  uint8_t volume = 0;
  uint32_t baseRate = 0;
  char name[kS3iNameBytes] = {};
};

// Walks one packed pattern from `at`: 64 rows of event bytes, each row ending
// with 0. Returns the number of bytes of the rows, or 0 when the rows run past
// `end`.
size_t PackedRowsSize(const std::vector<uint8_t>& f, size_t at, size_t end) {
  size_t p = at;
  for (int row = 0; row < kRows; ++row) {
    for (;;) {
      if (p >= end) return 0;
      const uint8_t what = f[p++];
      if (what == 0) break;
      const size_t extra = ((what & 32) ? 2 : 0) + ((what & 64) ? 1 : 0) + ((what & 128) ? 2 : 0);
      if (p + extra > end) return 0;
      p += extra;
    }
  }
  return p - at;
}

// The rows of a pattern (at `at`, already walked) that packs to more than a
// record's 16-bit length holds, cut to fit: the length word's place, the
// whole rows that fit, then the remaining rows empty. Returns the number of
// rows kept.
int CutRows(const std::vector<uint8_t>& f, size_t at, std::vector<uint8_t>& record) {
  record.assign(2, 0);
  size_t p = at;
  int row = 0;
  for (; row < kRows; ++row) {
    const size_t start = p;
    while (f[p] != 0)
      p += 1 + ((f[p] & 32) ? 2 : 0) + ((f[p] & 64) ? 1 : 0) + ((f[p] & 128) ? 2 : 0);
    ++p;
    // This row, then one byte for each row after it.
    if (record.size() + (p - start) + (kRows - 1 - row) > kMaxPatternRecord) break;
    record.insert(record.end(), f.begin() + start, f.begin() + p);
  }
  record.resize(record.size() + (kRows - row), 0);
  return row;
}

void CopyName(uint8_t* to, const uint8_t* from, size_t fromBytes) {
  for (size_t i = 0; i < fromBytes && from[i] != 0; ++i) to[i] = from[i];
}

void Warn(std::string& warnings, const std::string& line) {
  warnings += line + "\n";
}

}  // namespace

int8_t PanFromS3m(int pan) {
  return int8_t(soundkit::PanningOfPosition(pan));
}

namespace {

// What the phases below gather from the file, in the image's terms.
struct Song {
  // The file's tables.
  size_t orderCount = 0;
  size_t instrumentCount = 0;  // at most kMaxInstruments once the instruments are read
  size_t filePatternCount = 0;
  size_t patternCount = 0;  // at most kMaxPatterns
  size_t insPointers = 0;
  size_t patPointers = 0;
  size_t panTable = 0;
  bool hasPanTable = false;
  // The channels.
  std::array<int, kChannels> channelNumber{};
  int channelCount = 0;
  std::array<int8_t, kChannels> panning{};
  // The order list, instruments and pattern records as the image keeps them.
  std::vector<uint8_t> orders;
  std::vector<Instrument> instruments;
  uint64_t sampleDataEnd = 0;
  std::vector<std::vector<uint8_t>> patterns;
  std::vector<uint8_t> used;  // per instrument: an event on a played channel names it
};

// The header and where the pointer tables (and the pan table) lie.
bool ReadTables(const std::vector<uint8_t>& f, Song& s, std::string& error) {
  if (f.size() < kS3mHeaderBytes) {
    error = "not an S3M file: shorter than its header";
    return false;
  }
  if (std::memcmp(&f[kS3mId], "SCRM", 4) != 0) {
    error = "not an S3M file: no SCRM id";
    return false;
  }
  s.orderCount = Word(f, kS3mOrderCount);
  s.instrumentCount = Word(f, kS3mInstrumentCount);
  s.filePatternCount = Word(f, kS3mPatternCount);
  s.insPointers = kS3mHeaderBytes + s.orderCount;
  s.patPointers = s.insPointers + 2 * s.instrumentCount;
  s.panTable = s.patPointers + 2 * s.filePatternCount;
  s.hasPanTable = f[kS3mDefaultPan] == 252;
  if (s.panTable + (s.hasPanTable ? kChannels : 0) > f.size()) {
    error = "truncated S3M file: the order list and pointer tables run past the end";
    return false;
  }
  return true;
}

// Channels: enabled sample channels first, in order, then all the others;
// their panning.
void MapChannels(const std::vector<uint8_t>& f, Song& s, std::string& warnings) {
  for (int c = 0; c < kChannels; ++c)
    if (f[kS3mChannelSettings + c] < 16) s.channelNumber[c] = s.channelCount++;
  int next = s.channelCount;
  for (int c = 0; c < kChannels; ++c)
    if (f[kS3mChannelSettings + c] >= 16) s.channelNumber[c] = next++;
  if (s.channelCount == 0)
    Warn(warnings, "the song has no enabled sample channels: it plays silent");

  const bool stereo = (f[kS3mMasterVolume] & 0x80) != 0;
  for (int c = 0; c < kChannels && stereo; ++c) {
    const uint8_t setting = f[kS3mChannelSettings + c];
    const int type = setting & 0x7F;
    int8_t& pan = s.panning[s.channelNumber[c]];
    if (s.hasPanTable && (f[s.panTable + c] & 0x20))
      pan = PanFromS3m(f[s.panTable + c] & 15);
    else if (setting != 255 && type < 16)
      pan = int8_t(type < 8 ? kDefaultLeftPan : -kDefaultLeftPan);
  }
}

// The patterns kept and the order list.
bool ReadOrders(const std::vector<uint8_t>& f, Song& s, std::string& warnings, std::string& error) {
  // Order entries are bytes, 254 and 255 markers: no order can name a pattern
  // from 254 on, and an image keeps none of them (which also bounds the image:
  // at most 254 records of 64 KiB).
  s.patternCount = std::min(s.filePatternCount, kMaxPatterns);
  if (s.filePatternCount > kMaxPatterns)
    Warn(warnings, std::to_string(s.filePatternCount) + " patterns: only the first " +
                       std::to_string(kMaxPatterns) + " are kept, no order can name the others");

  s.orders.assign(f.begin() + kS3mHeaderBytes, f.begin() + s.insPointers);
  while (!s.orders.empty() && s.orders.back() == soundkit::kOrderEnd) s.orders.pop_back();
  bool anyPattern = false;
  int badOrders = 0;
  for (uint8_t& o : s.orders) {
    if (o == soundkit::kOrderSkip || o == soundkit::kOrderEnd) continue;
    if (o >= s.patternCount) {
      o = soundkit::kOrderSkip;
      ++badOrders;
    } else {
      anyPattern = true;
    }
  }
  if (!anyPattern) {
    error = "the order list names no pattern to play";
    return false;
  }
  if (badOrders)
    Warn(warnings,
         std::to_string(badOrders) + " order list entries name missing patterns and are skipped");
  return true;
}

// The instruments kept, each with where its sample data lies.
bool ReadInstruments(const std::vector<uint8_t>& f, Song& s, std::string& warnings,
                     std::string& error) {
  if (s.instrumentCount > kMaxInstruments) {
    Warn(warnings, std::to_string(s.instrumentCount) + " instruments: only the first " +
                       std::to_string(kMaxInstruments) + " are kept");
    s.instrumentCount = kMaxInstruments;
  }
  s.instruments.assign(s.instrumentCount, Instrument{});
  for (size_t i = 0; i < s.instrumentCount; ++i) {
    const std::string which = "instrument " + std::to_string(i + 1);
    const size_t at = size_t(Word(f, s.insPointers + 2 * i)) * 16;
    if (at == 0) continue;
    if (at + kS3iBytes > f.size()) {
      error = "truncated S3M file: " + which + " is cut off";
      return false;
    }
    Instrument& ins = s.instruments[i];
    std::memcpy(ins.name, &f[at + kS3iName], kS3iNameBytes);
    ins.volume = f[at + kS3iVolume];
    if (ins.volume > 64) {
      Warn(warnings, which + ": volume " + std::to_string(ins.volume) + " lowered to 64");
      ins.volume = 64;
    }
    ins.baseRate = Long(f, at + kS3iC2Spd);
    const uint8_t type = f[at + kS3iType];
    if (type >= 2) {
      Warn(warnings, which + ": AdLib instrument, left without sound");
      continue;
    }
    if (type != 1) continue;
    uint32_t length = Long(f, at + kS3iLength);
    if (length == 0) continue;
    if (f[at + kS3iPack] != 0) {
      Warn(warnings, which + ": packed sample data, left without sound");
      continue;
    }
    const uint8_t flags = f[at + kS3iFlags];
    ins.stereo = (flags & 2) != 0;
    ins.sixteenBit = (flags & 4) != 0;
    ins.dataOffset = ((uint32_t(f[at + kS3iMemSeg]) << 16) | Word(f, at + kS3iMemSeg + 1)) * 16;
    const uint64_t bytes = uint64_t(length) * (ins.stereo ? 2 : 1) * (ins.sixteenBit ? 2 : 1);
    if (ins.dataOffset + bytes > f.size() + kSampleTailSlack) {
      error = "truncated S3M file: the sample data of " + which + " is cut off";
      return false;
    }
    s.sampleDataEnd = std::max<uint64_t>(s.sampleDataEnd, ins.dataOffset + bytes);
    if (length > 0xFFFF) {
      Warn(warnings, which + ": sample of " + std::to_string(length) +
                         " frames cut to 65535, the most an image holds");
      length = 0xFFFF;
    }
    ins.fileLength = Long(f, at + kS3iLength);
    ins.length = length;
    ins.loopStart = std::min(Long(f, at + kS3iLoopStart), length);
    ins.loopEnd = std::min(Long(f, at + kS3iLoopEnd), length);
    ins.looping = (flags & 1) && ins.loopEnd > ins.loopStart;
    ins.hasSample = true;
  }
  return true;
}

// The file padded to the end of its sample data with its last byte, when it
// ends a little before it; empty when it does not.
std::vector<uint8_t> PadSampleData(const std::vector<uint8_t>& f, const Song& s,
                                   std::string& warnings) {
  std::vector<uint8_t> padded;
  if (s.sampleDataEnd > f.size()) {
    Warn(warnings, "the file ends " + std::to_string(s.sampleDataEnd - f.size()) +
                       " bytes before the end of its sample data: padded");
    padded = f;
    padded.resize(s.sampleDataEnd, f.back());
  }
  return padded;
}

// The pattern records, with the channel bits renumbered; the instrument-used
// scan.
bool ReadPatterns(const std::vector<uint8_t>& f, Song& s, std::string& warnings,
                  std::string& error) {
  s.patterns.assign(s.patternCount, {});
  s.used.assign(s.instrumentCount, 0);
  int strayInstruments = 0;
  for (size_t i = 0; i < s.patternCount; ++i) {
    std::vector<uint8_t>& record = s.patterns[i];
    const size_t at = size_t(Word(f, s.patPointers + 2 * i)) * 16;
    if (at == 0) {
      record.assign(2 + kRows, 0);
      soundkit::WriteWord(record.data(), uint16_t(2 + kRows));
      continue;
    }
    const std::string which = "pattern " + std::to_string(i);
    if (at + 2 > f.size()) {
      error = "truncated S3M file: " + which + " is cut off";
      return false;
    }
    size_t rows = PackedRowsSize(f, at + 2, f.size());
    if (rows == 0) {
      error = "truncated S3M file: the rows of " + which + " are cut off";
      return false;
    }
    if (rows + 2 > kMaxPatternRecord) {
      const int kept = CutRows(f, at + 2, record);
      Warn(warnings, which + ": packs to " + std::to_string(rows + 2) + " bytes, more than the " +
                         std::to_string(kMaxPatternRecord) + " a module image holds: rows " +
                         std::to_string(kept) + "-63 left empty");
      rows = record.size() - 2;
    } else {
      const size_t word = Word(f, at);
      const size_t length = (word >= rows + 2 && at + word <= f.size()) ? word : rows + 2;
      record.assign(f.begin() + at, f.begin() + at + length);
    }
    soundkit::WriteWord(record.data(), uint16_t(record.size()));
    for (size_t p = 2; p < rows + 2;) {
      const uint8_t what = record[p];
      if (what == 0) {
        ++p;
        continue;
      }
      const int channel = s.channelNumber[what & 31];
      record[p] = uint8_t((what & 0xE0) | channel);
      if ((what & 32) && channel < s.channelCount) {
        const uint8_t ins = record[p + 2];
        if (ins != 0 && ins <= s.instrumentCount)
          s.used[ins - 1] = 1;
        else if (ins != 0)
          ++strayInstruments;
      }
      p += 1 + ((what & 32) ? 2 : 0) + ((what & 64) ? 1 : 0) + ((what & 128) ? 2 : 0);
    }
  }
  if (strayInstruments)
    Warn(warnings,
         std::to_string(strayInstruments) + " events name instruments beyond the instrument count");
  return true;
}

// The image up to its samples: header, order list, instrument records,
// pattern records and the instrument-used table, in an image of its whole
// size. Returns where the samples go.
size_t LayOutImage(const std::vector<uint8_t>& f, const Song& s, std::vector<uint8_t>& image) {
  size_t total = soundkit::kHeaderBytes + s.orders.size() +
                 soundkit::kInstrumentBytes * s.instrumentCount + s.instrumentCount;
  for (const auto& p : s.patterns) total += p.size() + 2;
  for (size_t i = 0; i < s.instrumentCount; ++i)
    if (s.used[i] && s.instruments[i].hasSample) total += s.instruments[i].length;
  image.assign(total, 0);
  uint8_t* h = image.data();
  std::memcpy(h + soundkit::kOffId, "SCRM", 4);
  // Bytes 4-5: the version of the tracker that saved the song when it is not
  // ScreamTracker 3 (whose songs keep 0 there), so the player can follow it.
  const uint16_t trackerVersion = Word(f, kS3mTrackerVersion);
  if ((trackerVersion >> 12) != 1) soundkit::WriteWord(h + 4, trackerVersion);
  CopyName(h + soundkit::kOffSongName, &f[0], 28);
  soundkit::WriteWord(h + soundkit::kOffOrderCount, uint16_t(s.orders.size()));
  soundkit::WriteWord(h + soundkit::kOffInstrumentCount, uint16_t(s.instrumentCount));
  soundkit::WriteWord(h + soundkit::kOffPatternCount, uint16_t(s.patternCount));
  soundkit::WriteWord(h + soundkit::kOffChannelCount, uint16_t(s.channelCount));
  uint16_t songFlags = Word(f, kS3mFlags);
  if (Word(f, kS3mTrackerVersion) == kTrackerVersion300) songFlags |= kFlagFastVolumeSlides;
  soundkit::WriteWord(h + soundkit::kOffFlags, songFlags);
  h[52] = std::min<uint8_t>(f[kS3mGlobalVolume], 64);
  h[soundkit::kOffInitialSpeed] = f[kS3mInitialSpeed];
  h[soundkit::kOffInitialTempo] = f[kS3mInitialTempo];
  h[55] = 0;
  h[56] = 1;
  for (int c = 0; c < kChannels; ++c) h[soundkit::kOffChannelPanning + c] = uint8_t(s.panning[c]);

  size_t cursor = soundkit::kHeaderBytes;
  std::copy(s.orders.begin(), s.orders.end(), image.begin() + ptrdiff_t(cursor));
  cursor += s.orders.size();
  for (size_t i = 0; i < s.instrumentCount; ++i, cursor += soundkit::kInstrumentBytes) {
    const Instrument& ins = s.instruments[i];
    uint8_t* r = image.data() + cursor;
    CopyName(r + soundkit::kInstName, reinterpret_cast<const uint8_t*>(ins.name), kS3iNameBytes);
    soundkit::WriteWord(r + soundkit::kInstLength, uint16_t(ins.length));
    soundkit::WriteWord(r + soundkit::kInstLoopStart, uint16_t(ins.loopStart));
    soundkit::WriteWord(r + soundkit::kInstLoopEnd, uint16_t(ins.loopEnd));
    r[soundkit::kInstLooping] = ins.looping ? 1 : 0;
    r[soundkit::kInstVolume] = ins.volume;
    soundkit::WriteLong(r + soundkit::kInstBaseRate, ins.baseRate);
  }
  for (const auto& p : s.patterns) {
    std::copy(p.begin(), p.end(), image.begin() + ptrdiff_t(cursor));
    cursor += p.size();
    image[cursor++] = 0x80;
    image[cursor++] = 0x80;
  }
  std::copy(s.used.begin(), s.used.end(), image.begin() + ptrdiff_t(cursor));
  return cursor + s.instrumentCount;
}

// The used instruments' samples from `cursor` on: 8-bit, mono, delta-coded.
void WriteSamples(const std::vector<uint8_t>& samples, bool signedSamples, const Song& s,
                  std::vector<uint8_t>& image, size_t cursor, std::string& warnings) {
  for (size_t i = 0; i < s.instrumentCount; ++i) {
    const Instrument& ins = s.instruments[i];
    if (!s.used[i] || !ins.hasSample) continue;
    const std::string which = "instrument " + std::to_string(i + 1);
    if (ins.sixteenBit) Warn(warnings, which + ": 16-bit sample reduced to 8 bits");
    if (ins.stereo) Warn(warnings, which + ": stereo sample mixed down to mono");
    const size_t bytesPerValue = ins.sixteenBit ? 2 : 1;
    // Stereo data: all left values, then all right values (of the file's
    // length, which may be more than the frames kept).
    const size_t right = ins.dataOffset + bytesPerValue * ins.fileLength;
    uint8_t previous = 0;
    for (size_t k = 0; k < ins.length; ++k) {
      // One value as unsigned 16 bits, centre 32768.
      auto value16 = [&](size_t offset) -> uint32_t {
        uint32_t v = ins.sixteenBit ? Word(samples, offset) : uint32_t(samples[offset]) << 8;
        if (signedSamples) v ^= 0x8000;
        return v;
      };
      uint32_t v = value16(ins.dataOffset + bytesPerValue * k);
      if (ins.stereo) v = (v + value16(right + bytesPerValue * k)) >> 1;
      const uint8_t value = uint8_t(v >> 8);
      image[cursor++] = uint8_t(value - previous);
      previous = value;
    }
  }
}

}  // namespace

bool ConvertS3mToImage(const std::vector<uint8_t>& f, std::vector<uint8_t>& image,
                       std::string& warnings, std::string& error) {
  image.clear();
  warnings.clear();
  error.clear();
  Song s;
  if (!ReadTables(f, s, error)) return false;
  MapChannels(f, s, warnings);
  if (!ReadOrders(f, s, warnings, error) || !ReadInstruments(f, s, warnings, error)) return false;
  const std::vector<uint8_t> padded = PadSampleData(f, s, warnings);
  if (!ReadPatterns(f, s, warnings, error)) return false;
  const size_t cursor = LayOutImage(f, s, image);
  WriteSamples(padded.empty() ? f : padded, Word(f, kS3mSampleFormat) == 1, s, image, cursor,
               warnings);
  return true;
}

}  // namespace s3mconv
