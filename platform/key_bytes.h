// Menu keys from raw input bytes: what a terminal sends for the arrow, Home,
// End and page keys, Enter and Esc. Used wherever the menus' keys come as a
// byte stream (standard input that is not a terminal, a key string).
#pragma once

#include <cstdint>

#include "pc/textscreen.h"

namespace platform {

using pc::TextKey;

// CR or LF (a CR LF pair counts once) is Enter, a lone ESC is Esc,
// ESC [ A / ESC O A is Up, B Down, H or 1~ / 7~ Home, F or 4~ / 8~ End,
// 5~ / 6~ (page keys) Home / End. Other bytes and sequences are ignored.
struct KeyByteDecoder {
  int state = 0;      // where in a sequence the last byte left the decoder
  int parameter = 0;  // first number of an ESC [ sequence
};

// At most two keys come out of one step (ESC and the key that followed it).
struct DecodedKeys {
  TextKey key[2] = {TextKey::kNone, TextKey::kNone};
  int count = 0;
};

// Feeds one byte.
DecodedKeys DecodeKeyByte(KeyByteDecoder& decoder, uint8_t byte);
// No byte came for a while: an ESC waiting for its sequence is a lone Esc.
DecodedKeys DecodeKeyPause(KeyByteDecoder& decoder);
// The input ended: a waiting ESC, then kEndOfInput.
DecodedKeys DecodeKeyEnd(KeyByteDecoder& decoder);

// The menus' keys from a byte stream, as every text screen reads them: the
// decoder, the keys it decoded that are not read yet, and whether the input
// has ended. Bytes, pauses and the end are fed only when every key before
// them has been read.
struct KeyByteQueue {
  KeyByteDecoder decoder;
  DecodedKeys keys;
  int next = 0;  // the first key of `keys` not read yet
  bool ended = false;
};

// The next key not read yet, or kEndOfInput once the input has ended and
// every key is read; false when the queue waits for input.
bool NextQueuedKey(KeyByteQueue& queue, TextKey& key);
// Feeds one byte; how many keys it gave.
int QueueKeyByte(KeyByteQueue& queue, uint8_t byte);
// No byte came for a while (see DecodeKeyPause).
void QueueKeyPause(KeyByteQueue& queue);
// The input ended.
void QueueKeyEnd(KeyByteQueue& queue);

}  // namespace platform
