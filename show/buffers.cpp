// The four buffers of the show.
#include "show/buffers.h"

namespace show {

uint8_t* fontSheet = nullptr;
uint8_t* logoBuffer = nullptr;
uint8_t* backBuffer = nullptr;
uint8_t* backdropBuffer = nullptr;

}  // namespace show
