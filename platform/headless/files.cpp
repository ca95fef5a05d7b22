// The PNG frames and the WAV file of a headless run.
#include "platform/headless/files.h"

#include <cstdio>
#include <string>

#include "platform/headless/png_writer.h"
#include "platform/screen.h"

namespace platform::detail {

namespace {

std::string framesDir;
std::string wavPath;
std::FILE* wavFile = nullptr;
uint64_t wavDataBytes = 0;
AudioFormat wavFormat{};
// The WAV file's stdio buffer: the C library takes a size only with a buffer
// of the caller's, and writes a sound file in 4 KiB pieces without one. A
// plain array, so that it outlives the file even at exit.
char wavBuffer[1 << 20];

void WriteFrame(uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
  WriteIndexedPng(framesDir + name, VideoMemory, kScreenWidth, kScreenHeight, dacRegisters);
}

void WriteHeader() {
  uint8_t header[kWavHeaderBytes];
  WriteWavHeader(wavFormat, wavDataBytes, header);
  std::fseek(wavFile, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, wavFile);
  std::fseek(wavFile, 0, SEEK_END);
}

void CloseWav() {
  if (!wavFile) return;
  WriteHeader();
  std::fclose(wavFile);
  wavFile = nullptr;
}

void OpenWav(const AudioFormat& format) {
  CloseWav();
  wavFormat = format;
  wavDataBytes = 0;
  wavFile = std::fopen(wavPath.c_str(), "wb");
  if (!wavFile) return;
  std::setvbuf(wavFile, wavBuffer, _IOFBF, sizeof wavBuffer);
  WriteHeader();
}

void WriteSound(const AudioFormat&, const uint8_t* bytes, size_t count) {
  if (!wavFile) return;
  std::fwrite(bytes, 1, count, wavFile);
  wavDataBytes += count;
}

}  // namespace

HeadlessOutput HeadlessFileOutput(const PlatformOptions& options) {
  CloseWav();
  framesDir = options.framesDir;
  wavPath = options.wavPath;
  HeadlessOutput output;
  if (!framesDir.empty()) output.frame = WriteFrame;
  if (!wavPath.empty()) {
    output.soundOpened = OpenWav;
    output.sound = WriteSound;
    output.soundClosed = CloseWav;
  }
  return output;
}

}  // namespace platform::detail
