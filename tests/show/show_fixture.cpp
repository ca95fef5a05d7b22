#include "show_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/screen.h"
#include "shell/buffers.h"
#include "show/show.h"

namespace fixture {

namespace {
uint8_t fontSheet[32000];
uint8_t logoBuffer[16320];
uint8_t backBuffer[64000];
uint8_t backdropBuffer[64000];
}  // namespace

model::Pictures SyntheticPictures(uint32_t seed) {
  std::mt19937 random(seed);
  for (auto& b : fontSheet) b = random() % 3 == 0 ? uint8_t(random()) : 0;
  for (auto& b : logoBuffer) b = uint8_t(random());
  for (auto& b : backdropBuffer) b = uint8_t(random());
  std::memset(backBuffer, 0, sizeof backBuffer);
  shell::fontSheet = fontSheet;
  shell::logoBuffer = logoBuffer;
  shell::backBuffer = backBuffer;
  shell::backdropBuffer = backdropBuffer;
  return {{fontSheet, fontSheet + sizeof fontSheet},
          {logoBuffer, logoBuffer + sizeof logoBuffer},
          {backdropBuffer, backdropBuffer + sizeof backdropBuffer}};
}

void StartPlatform(const std::string& keys, const std::string& clock,
                   const std::string& framesDir) {
  platform::ShutdownPlatform();
  platform::KeyboardByte(0);  // a new run's keyboard byte, before frame-0 keys apply
  platform::PlatformOptions options;
  options.headless = true;
  options.keys = keys;
  options.clock = clock;
  options.framesDir = framesDir;
  std::string error;
  if (!platform::InitPlatform(options, error)) throw std::runtime_error(error);
  platform::FlushKeyboardBuffer();
  platform::SetVideoMode(0x13);
  show::BuildSineTable();
}

std::vector<std::string> SourceLines() {
  std::ifstream source("assets/textpages.txt");
  std::vector<std::string> lines;
  std::string text;
  while (std::getline(source, text)) {
    if (!text.empty() && text[0] == '|') lines.push_back(text.substr(1, text.size() - 2));
  }
  return lines;
}

model::Show NewModel(const model::Pictures& pictures) {
  model::Show m;
  m.pictures = &pictures;
  const std::vector<std::string> lines = SourceLines();
  for (size_t i = 0; i < lines.size() && i < 40; ++i) m.pages[i / 8].push_back(lines[i]);
  return m;
}

uint32_t Hundredths(const std::string& clock) {
  if (clock.empty()) return 12u * 360000u;
  unsigned h, m, s, c;
  std::sscanf(clock.c_str(), "%u:%u:%u.%u", &h, &m, &s, &c);
  return ((h * 60 + m) * 60 + s) * 100 + c;
}

int Differences(const uint8_t* a, const uint8_t* b) {
  int n = 0;
  for (int i = 0; i < 64000; ++i) n += a[i] != b[i];
  return n;
}

}  // namespace fixture
