#include "show/show.h"

#include "platform/screen.h"
#include "shell/buffers.h"

namespace show {

void BuildSineTable() {}

// Placeholder until the show lands: presents backBuffer until Esc.
void RunShow() {
  do {
    platform::FlushKeyboardBuffer();
    platform::PresentFrame(shell::backBuffer);
  } while (platform::ReadScanCode() != 1);
}

}  // namespace show
