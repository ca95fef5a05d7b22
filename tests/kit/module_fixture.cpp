/*
 * Builds module images in memory for the kit's tests and loads them into an open kit. An image
 * comes either from a song described in code or from an S3M file; both are reduced to raw
 * instruments and packed patterns, which Assemble writes out in one fixed layout. LoadImage walks
 * that layout with a cursor, so a change to the order of the parts must be made in both. A loaded
 * image is used in place: its vector must not be resized or freed before UnloadImage, which needs
 * the same device still open.
 */
#include "tests/kit/module_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "music/module_image.h"
#include "music/soundkit.h"

namespace kitfixture {

using namespace music;

namespace {

// Packs one row. Each cell starts with a byte holding the channel in its low five bits and flags
// for what follows: 32 for note and instrument, 64 for volume, 128 for command and parameter. A
// cell on channel 1 with note and instrument only starts with 33 and takes three bytes. A zero
// byte ends the row.
void PackRow(std::vector<uint8_t>& out, const std::vector<Cell>& row) {
  for (const Cell& c : row) {
    uint8_t what = uint8_t(c.channel & 31);
    // Note and instrument travel as a pair, so a cell with only an instrument still writes 255,
    // the value for no note.
    if (c.note != 255 || c.instrument) what |= 32;
    if (c.volume != 255) what |= 64;
    if (c.command) what |= 128;
    out.push_back(what);
    if (what & 32) {
      out.push_back(c.note);
      out.push_back(c.instrument);
    }
    if (what & 64) out.push_back(c.volume);
    if (what & 128) {
      // Commands are given as letters and stored as numbers from 1, so 'A' becomes 1 and 'D'
      // becomes 4.
      out.push_back(uint8_t(c.command - 'A' + 1));
      out.push_back(c.param);
    }
  }
  out.push_back(0);
}

// The common form of an instrument for both sources, with the sample already as 8-bit data.
struct RawInstrument {
  std::vector<uint8_t> sample;
  uint16_t loopStart, loopEnd;
  uint8_t looping, volume;
  uint32_t baseRate;
};

// Writes the header, then orders, instrument records, patterns, one used flag per instrument and
// finally the sample data. Values wider than a byte go through WriteWord and WriteLong.
std::vector<uint8_t> Assemble(const std::vector<uint8_t>& orders,
                              const std::vector<RawInstrument>& instruments,
                              const std::vector<std::vector<uint8_t>>& packedPatterns,
                              uint16_t channelCount, uint16_t flags, uint8_t speed, uint8_t tempo,
                              const std::vector<int8_t>& panning, uint16_t tracker = 0) {
  std::vector<uint8_t> img(kHeaderBytes, 0);
  std::memcpy(img.data(), "SCRM", 4);
  WriteWord(&img[4], tracker);
  WriteWord(&img[kOffOrderCount], uint16_t(orders.size()));
  WriteWord(&img[kOffInstrumentCount], uint16_t(instruments.size()));
  WriteWord(&img[kOffPatternCount], uint16_t(packedPatterns.size()));
  WriteWord(&img[kOffChannelCount], channelCount);
  WriteWord(&img[kOffFlags], flags);
  img[52] = 64;
  img[kOffInitialSpeed] = speed;
  img[kOffInitialTempo] = tempo;
  for (size_t i = 0; i < panning.size() && i < 32; ++i)
    img[kOffChannelPanning + i] = uint8_t(panning[i]);
  img.insert(img.end(), orders.begin(), orders.end());
  for (const RawInstrument& in : instruments) {
    uint8_t rec[kInstrumentBytes] = {};
    WriteWord(rec + kInstLength, uint16_t(in.sample.size()));
    WriteWord(rec + kInstLoopStart, in.loopStart);
    WriteWord(rec + kInstLoopEnd, in.loopEnd);
    rec[kInstLooping] = in.looping;
    rec[kInstVolume] = in.volume;
    WriteLong(rec + kInstBaseRate, in.baseRate);
    img.insert(img.end(), rec, rec + kInstrumentBytes);
  }
  for (const auto& p : packedPatterns) {
    // Kept as an index, not a pointer, because growing the vector can move its data.
    const size_t at = img.size();
    img.resize(at + 2);
    // The length counts the packed rows and the two closing bytes but not itself. An empty pattern
    // of 64 row ends stores 66 and takes 68 bytes, which is why LoadImage steps on by the length
    // plus 2.
    WriteWord(&img[at], uint16_t(p.size() + 2));
    img.insert(img.end(), p.begin(), p.end());
    img.push_back(0x80);
    img.push_back(0x80);
  }
  // An instrument without sample data is marked 0, and LoadImage then uploads nothing for it.
  for (const RawInstrument& in : instruments) img.push_back(in.sample.empty() ? 0 : 1);
  for (const RawInstrument& in : instruments)
    img.insert(img.end(), in.sample.begin(), in.sample.end());
  return img;
}

// Reads past the end of the file give 0, so a pointer or length cut off by a short file becomes
// zero.
uint16_t Le16(const std::vector<uint8_t>& f, size_t at) {
  return at + 2 <= f.size() ? uint16_t(f[at] | f[at + 1] << 8) : 0;
}
uint32_t Le32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(Le16(f, at)) | uint32_t(Le16(f, at + 2)) << 16;
}

}  // namespace

std::vector<uint8_t> BuildImage(const Song& song) {
  std::vector<std::vector<uint8_t>> packed;
  for (const Pattern& p : song.patterns) {
    std::vector<uint8_t> out;
    for (const auto& row : p.rows) PackRow(out, row);
    packed.push_back(out);
  }
  std::vector<RawInstrument> ins;
  for (const Instrument& i : song.instruments)
    ins.push_back({i.sample, i.loopStart, i.loopEnd, i.looping, i.volume, i.baseRate});
  return Assemble(song.orders, ins, packed, song.channelCount, song.flags, song.speed, song.tempo,
                  song.panning, song.tracker);
}

// Turns an S3M file into an image, or returns an empty vector when the file cannot be opened, is
// shorter than its fixed header or lacks the SCRM mark.
std::vector<uint8_t> ConvertS3mFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), {});
  if (f.size() < 0x60 || std::memcmp(&f[0x2C], "SCRM", 4) != 0) return {};
  const uint16_t orderCount = Le16(f, 0x20), insCount = Le16(f, 0x22), patCount = Le16(f, 0x24);
  const uint16_t flags = Le16(f, 0x26), format = Le16(f, 0x2A);
  const bool stereo = f[0x33] & 0x80;
  // Enabled channels get consecutive numbers; the others go out of reach.
  uint8_t map[32];
  int channelCount = 0;
  // If channels 0 and 2 are enabled and 1 is not, the map begins 0, 31, 1.
  for (int c = 0; c < 32; ++c) map[c] = f[0x40 + c] < 16 ? uint8_t(channelCount++) : 31;
  std::vector<int8_t> panning(size_t(channelCount), 0);
  // The tables follow each other from 0x60: one byte per order, two per instrument pointer, two
  // per pattern pointer, then the optional panning bytes.
  const size_t ppIns = 0x60 + orderCount, ppPat = ppIns + 2 * insCount,
               panAt = ppPat + 2 * patCount;
  for (int c = 0; c < 32; ++c) {
    if (map[c] == 31) continue;
    int pan = f[0x40 + c] < 8 ? 3 : 12;
    if (f[0x35] == 252 && panAt + 32 <= f.size() && (f[panAt + c] & 0x20)) pan = f[panAt + c] & 15;
    // Maps positions 0 to 15 onto -64 to 64 in two halves, so that 8 is the centre: 3 gives -40,
    // 12 gives 36 and 15 gives 64. A mono song gets 0 on each channel.
    panning[map[c]] = stereo ? int8_t(pan <= 8 ? pan * 8 - 64 : (pan - 8) * 64 / 7) : 0;
  }
  std::vector<uint8_t> orders(f.begin() + 0x60, f.begin() + 0x60 + orderCount);
  std::vector<RawInstrument> ins;
  for (int i = 0; i < insCount; ++i) {
    // The file's pointers count units of 16 bytes.
    const size_t at = size_t(Le16(f, ppIns + 2 * i)) * 16;
    // Entries that are not samples keep this empty record, so later instruments do not change
    // their numbers.
    RawInstrument r{{}, 0, 0, 0, 0, 8363};
    if (at + 0x50 <= f.size() && f[at] == 1) {
      const size_t data = ((size_t(f[at + 0x0D]) << 16) | Le16(f, at + 0x0E)) * 16;
      // The image stores lengths and loop points in 16 bits, so they are capped at 65000 here and
      // below.
      uint32_t length = std::min<uint32_t>(Le32(f, at + 0x10), 65000);
      const uint8_t sflags = f[at + 0x1F];
      const int bytes = (sflags & 4) ? 2 : 1;
      r.loopStart = uint16_t(std::min<uint32_t>(Le32(f, at + 0x14), 65000));
      r.loopEnd = uint16_t(std::min<uint32_t>(Le32(f, at + 0x18), 65000));
      r.looping = (sflags & 1) ? 1 : 0;
      r.volume = std::min<uint8_t>(f[at + 0x1C], 64);
      r.baseRate = Le32(f, at + 0x20);
      for (uint32_t k = 0; k < length; ++k) {
        // For 16-bit samples this picks the high byte of each little-endian value: with k = 3 it
        // reads byte 7 of the data.
        const size_t b = data + size_t(k) * bytes + (bytes - 1);
        if (b >= f.size()) break;
        // Format 1 holds signed samples; flipping the top bit makes them unsigned, so silence
        // moves from 0 to 0x80.
        r.sample.push_back(format == 1 ? uint8_t(f[b] ^ 0x80) : f[b]);
      }
      // The sample may have been capped or cut short by the end of the file, and the loop must not
      // run past what was read.
      if (r.loopEnd > r.sample.size()) r.loopEnd = uint16_t(r.sample.size());
    }
    ins.push_back(r);
  }
  std::vector<std::vector<uint8_t>> packed;
  for (int p = 0; p < patCount; ++p) {
    const size_t at = size_t(Le16(f, ppPat + 2 * p)) * 16;
    std::vector<uint8_t> out;
    if (at == 0 || at + 2 > f.size()) {
      // A pattern without data becomes 64 row ends, an empty pattern.
      out.assign(64, 0);
    } else {
      // Skips the pattern's length word; the 64 row ends decide where the pattern stops.
      size_t q = at + 2;
      for (int row = 0; row < 64 && q < f.size();) {
        const uint8_t what = f[q++];
        if (what == 0) {
          out.push_back(0);
          ++row;
          continue;
        }
        // Keeps the flags and replaces only the channel: 0x22 with channel 2 mapped to 1 becomes
        // 0x21.
        out.push_back(uint8_t((what & 0xE0) | map[what & 31]));
        // The data bytes that follow the flags, from 0 to 5, are copied unchanged.
        const size_t n = ((what & 32) ? 2 : 0) + ((what & 64) ? 1 : 0) + ((what & 128) ? 2 : 0);
        for (size_t k = 0; k < n && q < f.size(); ++k) out.push_back(f[q++]);
      }
    }
    packed.push_back(out);
  }
  return Assemble(orders, ins, packed, uint16_t(channelCount), flags, f[0x31], f[0x32], panning,
                  Le16(f, 0x28));
}

// Fills in the image's addresses and uploads its samples. The kit must be open first, since the
// samples go to the current device. Returns false when the addresses, the pattern table or an
// upload cannot be had.
bool LoadImage(std::vector<uint8_t>& image) {
  uint8_t* img = image.data();
  ModuleAddresses* a = AddressesOf(img);
  if (!a) return false;
  const uint16_t orderCount = ReadWord(img + kOffOrderCount);
  const uint16_t insCount = ReadWord(img + kOffInstrumentCount);
  const uint16_t patCount = ReadWord(img + kOffPatternCount);
  a->player = &kit::kitModulePlayer;
  uint8_t* cursor = img + kHeaderBytes;
  a->orders = cursor;
  cursor += orderCount;
  a->instruments = cursor;
  cursor += kInstrumentBytes * insCount;
  void* table = nullptr;
  // Asks for at least one entry, because SoundKitAlloc refuses a size of 0 and a song without
  // patterns would fail to load.
  if (kit::SoundKitAlloc(4u * std::max<uint16_t>(patCount, 1), &table) != kit::kOk) return false;
  a->patternTable = static_cast<uint8_t*>(table);
  for (int i = 0; i < patCount; ++i) {
    // Entries are 32-bit offsets from the start of the image, not pointers.
    WriteLong(a->patternTable + 4 * i, uint32_t(cursor - img));
    cursor += ReadWord(cursor) + 2;
  }
  a->instrumentUsed = cursor;
  cursor += insCount;
  for (int j = 0; j < insCount; ++j) {
    uint8_t* rec = a->instruments + kInstrumentBytes * j;
    const uint16_t length = ReadWord(rec + kInstLength);
    uint16_t handle = 0;
    if (a->instrumentUsed[j] == 1 && length) {
      a->samples[j] = cursor;
      // Copy flag 0 makes the device play straight from the image, without a second copy of the
      // sample.
      if (kit::currentSoundDevice->UploadSample(cursor, 1, length, ReadWord(rec + kInstLoopStart),
                                                ReadWord(rec + kInstLoopEnd), rec[kInstVolume],
                                                rec[kInstLooping], 0, &handle) != kit::kOk)
        return false;
      cursor += length;
    }
    // Also written for instruments without a sample, where the 0 tells UnloadImage that there is
    // nothing to release.
    WriteWord(rec + kInstDeviceHandle, handle);
  }
  return true;
}

// Undoes LoadImage. Playback should be stopped first, because the pattern table and the samples go
// away here.
void UnloadImage(std::vector<uint8_t>& image) {
  uint8_t* img = image.data();
  ModuleAddresses* a = AddressesOf(img);
  kit::SoundKitFree(a->patternTable);
  const uint16_t insCount = ReadWord(img + kOffInstrumentCount);
  for (int j = 0; j < insCount; ++j) {
    const uint16_t h = ReadWord(a->instruments + kInstrumentBytes * j + kInstDeviceHandle);
    if (h) kit::currentSoundDevice->ReleaseSample(h);
  }
  // Comes last, as the pattern table and the instrument records above are reached through these
  // addresses.
  ForgetAddresses(img);
}

}  // namespace kitfixture
