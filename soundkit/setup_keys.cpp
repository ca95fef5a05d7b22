// Setup keys from raw input bytes, and the setup run on such bytes.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "soundkit/setup.h"
#include "platform/platform.h"

namespace soundkit {

namespace {

// The decoder's state between bytes. It lives in the decoder and not in a local, so a sequence
// split over two reads still decodes as one key.
enum : int { kPlain = 0, kAfterEscape = 1, kInCsi = 2, kAfterSs3 = 3, kAfterCr = 4, kCsiRest = 5 };

void Emit(SetupKeys& out, SetupKey key) {
  // There is no bounds check. One call emits at most two keys, such as Escape and Enter for ESC
  // followed by CR, so the array must hold at least two.
  out.key[out.count++] = key;
}

// A byte outside any sequence.
void DecodePlain(SetupKeyDecoder& d, uint8_t byte, SetupKeys& out) {
  d.state = kPlain;
  if (byte == '\r') {
    Emit(out, SetupKey::kEnter);
    // Remembers the CR so that an LF right behind it is swallowed and a CR LF pair counts as one
    // Enter.
    d.state = kAfterCr;
  } else if (byte == '\n') {
    Emit(out, SetupKey::kEnter);
  } else if (byte == 0x1b) {
    d.state = kAfterEscape;
  }
}

// The last byte of ESC [ ... or ESC O ...
void DecodeFinal(SetupKeyDecoder& d, uint8_t final, SetupKeys& out) {
  const int p = d.parameter;
  d.state = kPlain;
  if (final == 'A') {
    Emit(out, SetupKey::kUp);
  } else if (final == 'B') {
    Emit(out, SetupKey::kDown);
  } else if (final == 'H') {
    Emit(out, SetupKey::kHome);
  } else if (final == 'F') {
    Emit(out, SetupKey::kEnd);
  } else if (final == '~') {
    // The numbered form puts the key in the first parameter: ESC [ 5 ~ gives Home and ESC [ 6 ~
    // gives End.
    if (p == 1 || p == 7 || p == 5) Emit(out, SetupKey::kHome);
    if (p == 4 || p == 8 || p == 6) Emit(out, SetupKey::kEnd);
  }
}

}  // namespace

SetupKeys DecodeSetupByte(SetupKeyDecoder& d, uint8_t byte) {
  SetupKeys out;
  switch (d.state) {
    case kAfterEscape:
      if (byte == '[') {
        d.state = kInCsi;
        d.parameter = 0;
      } else if (byte == 'O') {
        d.state = kAfterSs3;
        d.parameter = 0;
      } else {
        // The earlier ESC was a key of its own, and this byte still counts. ESC ESC therefore
        // emits one Escape and leaves the second ESC pending.
        Emit(out, SetupKey::kEscape);
        DecodePlain(d, byte, out);
      }
      break;
    case kInCsi:
    case kCsiRest:
      if (byte >= '0' && byte <= '9' && d.state == kInCsi) {
        // Digits stop being added once the value reaches 1000, so it never exceeds 9999 and a long
        // run of digits cannot overflow.
        if (d.parameter < 1000) d.parameter = d.parameter * 10 + (byte - '0');
      } else if (byte >= 0x20 && byte <= 0x3f) {
        // In ESC [ 1 ; 5 A the semicolon ends the number at 1, the 5 is skipped and the A gives
        // Up.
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
      if (byte != '\n') DecodePlain(d, byte, out);
      break;
    default:
      DecodePlain(d, byte, out);
      break;
  }
  return out;
}

// Called when input goes quiet. A pending ESC becomes the Escape key and a half-read sequence is
// dropped, but the state after a CR stays, so a late LF is still swallowed.
SetupKeys DecodeSetupPause(SetupKeyDecoder& d) {
  SetupKeys out;
  if (d.state == kAfterEscape) Emit(out, SetupKey::kEscape);
  if (d.state != kAfterCr) d.state = kPlain;
  return out;
}

SetupKeys DecodeSetupEnd(SetupKeyDecoder& d) {
  // A trailing ESC must come out before the end of input, so that the setup is cancelled and not
  // confirmed with the current choices.
  SetupKeys out = DecodeSetupPause(d);
  d.state = kPlain;
  Emit(out, SetupKey::kEndOfInput);
  return out;
}

void RunSoundSetupOnBytes(SoundSetup& setup, int fd) {
  SetupKeyDecoder decoder;
  const auto apply = [&setup](const SetupKeys& keys) {
    for (int i = 0; i < keys.count; ++i) ApplySetupKey(setup, keys.key[i]);
  };
  constexpr int kPollMilliseconds = 50;
  constexpr int kEscapePauses = 2;  // a lone ESC after 100 ms without its sequence
  int quietPolls = 0;
  while (setup.outcome == SetupOutcome::kRunning) {
    platform::PollQuit();
    pollfd request{fd, POLLIN, 0};
    const int ready = poll(&request, 1, kPollMilliseconds);
    if (ready < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (ready == 0) {
      // The count keeps growing in a long silence, but further calls emit nothing because the
      // first one cleared the pending ESC.
      if (++quietPolls >= kEscapePauses) apply(DecodeSetupPause(decoder));
      continue;
    }
    quietPolls = 0;
    uint8_t bytes[64];
    // A poll error other than an interruption is turned into a failed read and handled below as
    // the end of input.
    const ssize_t n = ready < 0 ? -1 : read(fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      apply(DecodeSetupEnd(decoder));
      break;
    }
    // Bytes left over after the setup has ended are dropped.
    for (ssize_t i = 0; i < n && setup.outcome == SetupOutcome::kRunning; ++i) {
      apply(DecodeSetupByte(decoder, bytes[i]));
    }
  }
  platform::PollQuit();  // a signal that came with the last byte ends the program here
}

}  // namespace soundkit
