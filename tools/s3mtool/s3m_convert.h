// Converting a ScreamTracker 3 module (S3M file) into the kit's in-memory
// module image (music/module_image.h): header, order list, 64-byte
// instrument records, pattern records, instrument-used table and
// delta-coded 8-bit samples, one behind the other.
//
// How the S3M maps onto the image:
// - Channels: the image's channels are the song's enabled sample channels
//   (S3M channel settings 0-15, left or right), in S3M order; channelCount is
//   their number. Every other S3M channel (disabled, AdLib, unused) gets one
//   of the numbers from channelCount up, in S3M order, so its events are read
//   and ignored. The channel bits of every event byte in the packed rows are
//   renumbered that way; nothing else in the rows changes (for a song whose
//   enabled channels come first, the rows stay byte for byte as they were).
// - Panning: image entry k holds the pan of the S3M channel numbered k,
//   whatever that channel's setting. A pan position p (0-15) from the
//   default pan table, where the song has one and marks the entry, becomes
//   8p - 64: 0 full left (-64), 8 the centre (0), 15 nearly full right (56);
//   so pan 7 gives -8. Unmarked entries of sample channels (enabled or not)
//   take the default: -40 (pan 3) for left channels, its mirror 40 for right
//   ones; other unmarked entries 0. A mono song (master volume bit 7 clear)
//   gets 0 everywhere.
// - Header bytes beside the fields: bytes 4-5 hold the S3M tracker version
//   (Cwt/v) for songs saved by other trackers than ScreamTracker 3, else 0;
//   byte 52 holds the S3M global volume (at most 64); bytes 55 and 56 hold 0
//   and 1; address fields 0.
// - flags: the S3M song flags as they are, plus bit 6 (fast volume slides)
//   for songs saved by tracker version 3.00, which always slid that way.
// - Order list: the S3M list with its trailing 255 entries dropped; 254 and
//   inner 255 entries are kept; entries naming a missing pattern become 254.
// - Instruments: name (28 characters), volume (at most 64) and C2Spd as
//   baseRate for every instrument; length and loop points only for sample
//   instruments, clamped to 65535 and to the length. AdLib, packed and empty
//   instruments get length 0.
// - Pattern records: L is the S3M length word when it covers the 64 packed
//   rows, else 2 + the size of the rows; then the two bytes 0x80 0x80. A
//   missing pattern (parapointer 0) becomes 64 empty rows. A pattern whose
//   rows pack to more than the 65535 bytes L can say keeps the whole rows
//   that fit and gets the rest empty, with a warning. Only the first 254
//   patterns are kept (no order entry can name another), with a warning.
// - Used table: 1 for each instrument that an event on one of the image's
//   channels names (instrument numbers count from 1).
// - Samples: for each used instrument with a non-zero length, 8-bit unsigned
//   values (centre 128; signed files converted, 16-bit reduced to the high
//   byte, stereo averaged), delta-coded: each stored byte is the value minus
//   the one before it, modulo 256, starting from 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace s3mconv {

// Converts the S3M file `s3m` into `image`. Returns true on success, with one
// line per thing the image cannot hold (or holds reduced) in `warnings`.
// Returns false for a file that is not an S3M or is cut short, with one line
// in `error`; `image` is then empty. (A file that ends at most 64 bytes before
// the end of its sample data is taken, the missing tail padded with its last
// byte, with a warning: some writers drop the last bytes.)
bool ConvertS3mToImage(const std::vector<uint8_t>& s3m, std::vector<uint8_t>& image,
                       std::string& warnings, std::string& error);

// The image's signed panning (-64..64) for S3M pan position `pan` (0-15).
int8_t PanFromS3m(int pan);

}  // namespace s3mconv
