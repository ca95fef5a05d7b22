// Small S3M files built in memory for the converter's tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace s3mtest {

// Nothing ties these fields together: Build copies `data` and writes `length`, the loop points and
// the flags as given, so a test can declare more frames than it stores.
struct Sample {
  uint8_t type = 1;  // 1 sample, 2 AdLib, 0 empty
  std::string name;
  std::vector<uint8_t> data;  // as stored in the file
  uint32_t length = 0;        // frames
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint8_t volume = 64;
  uint8_t flags = 0;  // 1 loop, 2 stereo, 4 16-bit
  uint8_t pack = 0;
  uint32_t c2spd = 8363;
};

// By default the order list names pattern 0, but `patterns` is empty and all channels are unused,
// so a song that is to be heard needs at least one pattern and a channel setting below 16.
struct Song {
  std::string name = "fixture";
  std::vector<uint8_t> orders = {0};
  std::array<uint8_t, 32> channels;  // channel settings, 255 unused
  bool hasPanTable = false;
  std::array<uint8_t, 32> pans{};
  uint16_t flags = 0;
  uint16_t trackerVersion = 0x1320;
  uint16_t sampleFormat = 2;  // 1 signed, 2 unsigned
  uint8_t globalVolume = 64, speed = 6, tempo = 125, masterVolume = 0xB0;
  std::vector<Sample> samples;
  std::vector<std::vector<uint8_t>> patterns;  // packed rows; empty: parapointer 0
  Song() { channels.fill(255); }
};

// One event byte sequence: note and instrument (when ins >= 0), volume (when
// vol >= 0), command (when cmd > 0).
inline std::vector<uint8_t> Event(int channel, int note, int ins, int vol = -1, int cmd = 0,
                                  int info = 0) {
  // The low five bits hold the channel, 0 to 31; the bits 32, 64 and 128 added below say which
  // fields follow. Event(1, 0x40, 2, 30) gives 97, 0x40, 2, 30. Channel 0 with no field gives a
  // lone 0, which reads as the end of a row.
  std::vector<uint8_t> e{uint8_t(channel)};
  if (ins >= 0) {
    e[0] |= 32;
    e.push_back(uint8_t(note));
    e.push_back(uint8_t(ins));
  }
  if (vol >= 0) {
    e[0] |= 64;
    e.push_back(uint8_t(vol));
  }
  if (cmd > 0) {
    e[0] |= 128;
    e.push_back(uint8_t(cmd));
    e.push_back(uint8_t(info));
  }
  return e;
}

// Packed rows: `rows[r]` holds the events of row r (all 64 rows end with 0).
inline std::vector<uint8_t> Rows(const std::vector<std::vector<std::vector<uint8_t>>>& rows) {
  std::vector<uint8_t> out;
  for (int r = 0; r < 64; ++r) {
    // Rows the caller leaves out become bare 0 bytes, so an empty list gives 64 of them.
    if (r < int(rows.size()))
      for (const auto& e : rows[r]) out.insert(out.end(), e.begin(), e.end());
    out.push_back(0);
  }
  return out;
}

// Little-endian, into bytes that must already exist: 0x1320 becomes 20 13. Higher bits of `v` are
// dropped.
inline void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = uint8_t(v);
  f[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}
// Pointers in the file count 16-byte units, so each part they name must start on a multiple of 16:
// size 97 grows to 112, 96 stays.
inline void Align(std::vector<uint8_t>& f) {
  f.resize((f.size() + 15) & ~size_t(15), 0);
}

// The S3M file of `song`: header, tables, instruments, patterns, samples.
inline std::vector<uint8_t> Build(const Song& song) {
  std::vector<uint8_t> f(96, 0);
  std::memcpy(f.data(), song.name.data(), std::min<size_t>(song.name.size(), 28));
  f[28] = 0x1A;
  f[29] = 16;
  Put16(f, 32, uint32_t(song.orders.size()));
  Put16(f, 34, uint32_t(song.samples.size()));
  Put16(f, 36, uint32_t(song.patterns.size()));
  Put16(f, 38, song.flags);
  Put16(f, 40, song.trackerVersion);
  Put16(f, 42, song.sampleFormat);
  std::memcpy(&f[44], "SCRM", 4);
  f[48] = song.globalVolume;
  f[49] = song.speed;
  f[50] = song.tempo;
  f[51] = song.masterVolume;
  f[53] = song.hasPanTable ? 252 : 0;
  for (int c = 0; c < 32; ++c) f[64 + c] = song.channels[c];
  f.insert(f.end(), song.orders.begin(), song.orders.end());
  const size_t insPointers = f.size();
  // Both pointer tables are reserved as zeros and filled in once each part's place is known.
  f.resize(f.size() + 2 * song.samples.size() + 2 * song.patterns.size(), 0);
  const size_t patPointers = insPointers + 2 * song.samples.size();
  if (song.hasPanTable) f.insert(f.end(), song.pans.begin(), song.pans.end());

  // Sample data comes last, so the header offsets are kept to patch in its place later.
  std::vector<size_t> headerAt;
  for (size_t i = 0; i < song.samples.size(); ++i) {
    Align(f);
    headerAt.push_back(f.size());
    Put16(f, insPointers + 2 * i, uint32_t(f.size() / 16));
    const Sample& s = song.samples[i];
    const size_t at = f.size();
    f.resize(at + 80, 0);
    f[at] = s.type;
    Put32(f, at + 16, s.length);
    Put32(f, at + 20, s.loopStart);
    Put32(f, at + 24, s.loopEnd);
    f[at + 28] = s.volume;
    f[at + 30] = s.pack;
    f[at + 31] = s.flags;
    Put32(f, at + 32, s.c2spd);
    std::memcpy(&f[at + 48], s.name.data(), std::min<size_t>(s.name.size(), 28));
    std::memcpy(&f[at + 76], s.type >= 2 ? "SCRI" : "SCRS", 4);
  }
  for (size_t i = 0; i < song.patterns.size(); ++i) {
    if (song.patterns[i].empty()) continue;
    Align(f);
    Put16(f, patPointers + 2 * i, uint32_t(f.size() / 16));
    const size_t at = f.size();
    f.resize(at + 2, 0);
    // The length counts its own two bytes: 64 empty rows give 66.
    Put16(f, at, uint32_t(song.patterns[i].size() + 2));
    f.insert(f.end(), song.patterns[i].begin(), song.patterns[i].end());
  }
  for (size_t i = 0; i < song.samples.size(); ++i) {
    if (song.samples[i].data.empty()) continue;
    Align(f);
    const uint32_t para = uint32_t(f.size() / 16);
    // The data pointer has 24 bits, the high byte first and then the low word little-endian:
    // offset 0x123450 is unit 0x12345, stored as 01 45 23.
    f[headerAt[i] + 13] = uint8_t(para >> 16);
    Put16(f, headerAt[i] + 14, para & 0xFFFF);
    f.insert(f.end(), song.samples[i].data.begin(), song.samples[i].data.end());
  }
  return f;
}

}  // namespace s3mtest
