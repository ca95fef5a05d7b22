/*
 * Builds the module images that the kit's tests play. BuildImage packs a song's rows into byte
 * streams, and Assemble joins them with the header, orders, instrument records and samples;
 * ConvertS3mFile gets an image from the program's converter instead. Either result goes to
 * LoadImage, which works on the vector's own memory. That memory must stay where it is until
 * UnloadImage, since both calls know the image by its address.
 */
#include "module_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pc/program.h"
#include "soundkit/loader.h"
#include "soundkit/module_image.h"
#include "soundkit/soundkit.h"
#include "tools/s3mtool/s3m_convert.h"

namespace kitfixture {

using namespace soundkit;

namespace {

// An event opens with a byte holding the channel in its low five bits and flags for what follows:
// 32 note and instrument, 64 volume, 128 command and parameter. Note 0x40 with instrument 1,
// volume 32 and D04 on channel 0 becomes E0 40 01 20 04 04. A zero byte ends the row.
void PackRow(std::vector<uint8_t>& out, const std::vector<Cell>& row) {
  for (const Cell& c : row) {
    uint8_t what = uint8_t(c.channel & 31);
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
      out.push_back(uint8_t(c.command - 'A' + 1));
      out.push_back(c.param);
    }
  }
  out.push_back(0);
}

// BuildImage fills this by position, so the order of the fields has to match its list.
struct RawInstrument {
  std::vector<uint8_t> sample;
  uint16_t loopStart, loopEnd;
  uint8_t looping, volume;
  uint32_t baseRate;
};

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
    // An index, not a pointer, since growing the image may move it. The length word counts itself
    // but not the two 0x80 bytes: an empty pattern of 64 rows packs to 64 zeros and has length 66.
    const size_t at = img.size();
    img.resize(at + 2);
    WriteWord(&img[at], uint16_t(p.size() + 2));
    img.insert(img.end(), p.begin(), p.end());
    img.push_back(0x80);
    img.push_back(0x80);
  }
  for (const RawInstrument& in : instruments) img.push_back(in.sample.empty() ? 0 : 1);
  // Samples are stored delta-coded, as the loader expects them.
  for (const RawInstrument& in : instruments) {
    // Starts over for each sample. The differences wrap at 256: 56, 200, 56 is stored as 56, 144,
    // 112.
    uint8_t previous = 0;
    for (uint8_t v : in.sample) {
      img.push_back(uint8_t(v - previous));
      previous = v;
    }
  }
  return img;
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

std::vector<uint8_t> ConvertS3mFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint8_t> image;
  std::string warnings, error;
  if (!s3mconv::ConvertS3mToImage(file, image, warnings, error)) return {};
  return image;
}

bool LoadImage(std::vector<uint8_t>& image) {
  try {
    soundkit::LoadModuleImage(image.data(), &soundkit::kitModulePlayer);
  } catch (const pc::ProgramEnd&) {
    return false;  // the loader met a failing status
  }
  return true;
}

void UnloadImage(std::vector<uint8_t>& image) {
  soundkit::UnloadModuleImage(image.data());
  ForgetAddresses(image.data());
}

}  // namespace kitfixture
