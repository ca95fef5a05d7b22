// Placeholder kit: a silent device and the kit's memory and error services.
#include <string>

#include "music/soundkit.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/textscreen.h"

namespace kit {

// Indexed directly by the Status code in ReportKitError, so the order of the entries must follow
// the codes, from 0 for success to 31 for the last one.
const char* const kitErrorMessages[] = {
    "OK",
    "Undefined error",
    "Out of conventional memory",
    "Conventional memory heap corrupted",
    "Invalid conventional memory block",
    "Out of EMS memory",
    "EMS memory heap corrupted",
    "Invalid EMS memory block",
    "EMS Memory Manager failure",
    "Out of soundcard memory",
    "Soundcard memory heap corrupted",
    "Invalid soundcard memory block",
    "Out of instrument handles",
    "Unable to open file",
    "Unable to read file",
    "Invalid module file",
    "Invalid instrument in module",
    "Invalid pattern data in module",
    "Invalid channel number",
    "Invalid instrument handle",
    "Sound Device channels not open",
    "Sound Device hardware failure",
    "Invalid function arguments",
    "File does not exist",
    "Invalid file handle",
    "Access denied",
    "File exists",
    "Too many open files",
    "Disk full",
    "Unexpected end of file",
    "Invalid path",
    "Unable to write file",
};
const int kitErrorCount = int(sizeof kitErrorMessages / sizeof kitErrorMessages[0]);

SoundConfig soundConfig;
ModulePlayer kitModulePlayer{"ScreamTracker 3 player"};

namespace {

uint16_t nextHandle = 1;

// Ignores the sample and its parameters and only hands out the next number, starting at 1, so that
// callers get a handle although nothing is stored. Releasing a handle does not make it available
// again.
Status SilentUpload(uint8_t*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                    uint16_t* handle) {
  *handle = nextHandle++;
  return kOk;
}
Status SilentRelease(uint16_t) { return kOk; }

SoundDevice silentDevice{"No Sound", SilentUpload, SilentRelease};

}  // namespace

// Null while the kit is closed; OpenSoundKit points it at the static silent device, so closing has
// nothing to free.
SoundDevice* currentSoundDevice = nullptr;

void ResetSoundConfig() { soundConfig = SoundConfig{}; }

void OpenSoundKit() { currentSoundDevice = &silentDevice; }

void CloseSoundKit() { currentSoundDevice = nullptr; }

void StartModulePlayback(uint8_t*, uint16_t) {}
void StopModulePlayback(uint8_t*) {}
// Stays at zero, so a caller waiting for the song's end needs a limit of its own, such as the
// frame count in kit_render.
uint32_t SongEndCount() { return 0; }

Status SoundKitAlloc(uint32_t size, void** block) {
  *block = nullptr;
  // Accepts 1 to 65525 bytes. The block pointer was cleared first, so it is null after a refused
  // size as well as after a failed allocation.
  if (size == 0 || size >= 65526) return kErrInvalidBlock;
  *block = platform::HeapAlloc(size);
  return *block ? kOk : kErrOutOfMemory;
}

Status SoundKitFree(void* block) {
  return platform::HeapFree(block) ? kOk : kErrInvalidBlock;
}

// Closes the kit before touching the screen, and sets the video mode before writing, so the
// message lands on the new screen. Code 2 gives "Out of conventional memory"; 32 or more falls
// outside the table and gives the undefined error. The program is ended with exit code 0 even
// though an error is reported.
void ReportKitError(Status code) {
  CloseSoundKit();
  platform::SetVideoMode(3);
  const char* message = code < kitErrorCount ? kitErrorMessages[code] : "Undefined error";
  platform::WriteTextLine(std::string("MIDAS Error: ") + message);
  platform::EndProgram(0);
}

}  // namespace kit
