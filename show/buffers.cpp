#include "platform/buffers.h"

namespace platform {

uint8_t* fontSheet = nullptr;
uint8_t* logoBuffer = nullptr;
uint8_t* backBuffer = nullptr;
uint8_t* backdropBuffer = nullptr;

}  // namespace platform
