// Menu keys from raw input bytes.
#include "platform/key_bytes.h"

namespace platform {

namespace {

// Kept in KeyByteDecoder::state between calls, so a sequence may arrive split over several reads.
// kPlain must stay 0, the field's initial value.
enum : int { kPlain = 0, kAfterEscape = 1, kInCsi = 2, kAfterSs3 = 3, kAfterCr = 4, kCsiRest = 5 };

// Does not check the bound: a step may emit at most twice. ESC followed by CR fills both slots,
// kEscape then kEnter.
void Emit(DecodedKeys& out, TextKey key) {
  out.key[out.count++] = key;
}

// A byte outside any sequence.
void DecodePlain(KeyByteDecoder& d, uint8_t byte, DecodedKeys& out) {
  // Reset first, so any byte but CR and ESC leaves the decoder outside a sequence, whatever state
  // it came from.
  d.state = kPlain;
  if (byte == '\r') {
    Emit(out, TextKey::kEnter);
    d.state = kAfterCr;
  } else if (byte == '\n') {
    Emit(out, TextKey::kEnter);
  } else if (byte == 0x1b) {
    d.state = kAfterEscape;
  }
}

// The last byte of ESC [ ... or ESC O ...
void DecodeFinal(KeyByteDecoder& d, uint8_t final, DecodedKeys& out) {
  const int p = d.parameter;
  d.state = kPlain;
  if (final == 'A') {
    Emit(out, TextKey::kUp);
  } else if (final == 'B') {
    Emit(out, TextKey::kDown);
  } else if (final == 'H') {
    Emit(out, TextKey::kHome);
  } else if (final == 'F') {
    Emit(out, TextKey::kEnd);
  } else if (final == '~') {
    // After ESC O the parameter is 0, so a '~' there gives no key.
    if (p == 1 || p == 7 || p == 5) Emit(out, TextKey::kHome);
    if (p == 4 || p == 8 || p == 6) Emit(out, TextKey::kEnd);
  }
}

}  // namespace

DecodedKeys DecodeKeyByte(KeyByteDecoder& d, uint8_t byte) {
  DecodedKeys out;
  switch (d.state) {
    case kAfterEscape:
      if (byte == '[') {
        d.state = kInCsi;
        d.parameter = 0;
      } else if (byte == 'O') {
        d.state = kAfterSs3;
        d.parameter = 0;
      } else {
        // The ESC was a key of its own and this byte is decoded afresh; after ESC ESC the second
        // one waits again.
        Emit(out, TextKey::kEscape);
        DecodePlain(d, byte, out);
      }
      break;
    case kInCsi:
    case kCsiRest:
      if (byte >= '0' && byte <= '9' && d.state == kInCsi) {
        // The limit stops overflow: the value ends at 9999 at most, and a long number cannot come
        // back to a code from 1 to 8.
        if (d.parameter < 1000) d.parameter = d.parameter * 10 + (byte - '0');
      } else if (byte >= 0x20 && byte <= 0x3f) {
        // Later digits no longer change the parameter: ESC [ 1 ; 5 ~ keeps 1 and gives Home.
        d.state = kCsiRest;  // further parameters and intermediates are not needed
      } else if (byte >= 0x40 && byte <= 0x7e) {
        DecodeFinal(d, byte, out);
      } else {
        DecodePlain(d, byte, out);  // a broken sequence: drop it
      }
      break;
    case kAfterSs3:
      if (byte >= 0x40 && byte <= 0x7e) {
        DecodeFinal(d, byte, out);
      } else {
        DecodePlain(d, byte, out);
      }
      break;
    case kAfterCr:
      d.state = kPlain;
      // CR LF gives one Enter, CR CR two.
      if (byte != '\n') DecodePlain(d, byte, out);
      break;
    default:
      DecodePlain(d, byte, out);
      break;
  }
  return out;
}

DecodedKeys DecodeKeyPause(KeyByteDecoder& d) {
  DecodedKeys out;
  if (d.state == kAfterEscape) Emit(out, TextKey::kEscape);
  // A pause drops an unfinished sequence, but a CR is still remembered, so a late LF does not
  // count as a second Enter.
  if (d.state != kAfterCr) d.state = kPlain;
  return out;
}

DecodedKeys DecodeKeyEnd(KeyByteDecoder& d) {
  DecodedKeys out = DecodeKeyPause(d);
  d.state = kPlain;
  Emit(out, TextKey::kEndOfInput);
  return out;
}

bool NextQueuedKey(KeyByteQueue& queue, TextKey& key) {
  // Decoded keys go out before `ended` is looked at, so a last Esc is not lost; afterwards each
  // call gives kEndOfInput again.
  if (queue.next < queue.keys.count) {
    key = queue.keys.key[queue.next++];
    return true;
  }
  if (!queue.ended) return false;
  key = TextKey::kEndOfInput;
  return true;
}

int QueueKeyByte(KeyByteQueue& queue, uint8_t byte) {
  // Replaces the whole batch, so keys still unread would be lost.
  queue.keys = DecodeKeyByte(queue.decoder, byte);
  queue.next = 0;
  return queue.keys.count;
}

void QueueKeyPause(KeyByteQueue& queue) {
  queue.keys = DecodeKeyPause(queue.decoder);
  queue.next = 0;
}

void QueueKeyEnd(KeyByteQueue& queue) {
  queue.keys = DecodeKeyEnd(queue.decoder);
  queue.next = 0;
  queue.ended = true;
}

}  // namespace platform
