// The text screen's font: the 256 characters of code page 437 as 8x16
// bitmaps, taken from PSF1 console fonts with Unicode tables (each glyph
// found by the character's Unicode value, in the first font that has it).
// The two pointers (16 and 17), which none of the fonts has, are drawn here.
// Writes 4096 bytes: character c's row r is byte 16 * c + r, its leftmost
// pixel the top bit. The page widens them to the 9x16 cells of a VGA text
// mode.
// node make_font.mjs OUT.bin FONT.psf.gz...
import fs from 'node:fs';
import zlib from 'node:zlib';

// Code page 437 as Unicode: bytes 0 to 31 and 127 to 255 (32 to 126 are ASCII).
const kLow =
  '\u0000\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c' +
  '\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc';
const kHigh =
  '\u2302\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5' +
  '\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192' +
  '\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb' +
  '\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510' +
  '\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567' +
  '\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580' +
  '\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229' +
  '\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0';
const unicodeOf = (c) => (c < 32 ? kLow.charCodeAt(c) : c < 127 ? c : kHigh.charCodeAt(c - 127));

// Unicode value to glyph bitmap (16 bytes) of one PSF1 font: the table after
// the bitmaps lists each glyph's values (16-bit), sequences after 0xFFFE left
// out, 0xFFFF ending the glyph.
function readFont(file) {
  const font = zlib.gunzipSync(fs.readFileSync(file));
  if (font[0] !== 0x36 || font[1] !== 0x04) throw new Error(`${file}: not a PSF1 font`);
  const mode = font[2];
  const height = font[3];
  const glyphs = mode & 1 ? 512 : 256;
  if (!(mode & 2)) throw new Error(`${file}: the font has no Unicode table`);
  if (height !== 16) throw new Error(`${file}: glyphs are ${height} rows high, not 16`);
  const bitmapOf = new Map();
  let at = 4 + glyphs * height;
  for (let g = 0; g < glyphs && at < font.length; ++g) {
    let inSequence = false;
    for (;;) {
      const value = font.readUInt16LE(at);
      at += 2;
      if (value === 0xffff) break;
      if (value === 0xfffe) inSequence = true;
      else if (!inSequence && !bitmapOf.has(value)) {
        bitmapOf.set(value, font.subarray(4 + g * height, 4 + (g + 1) * height));
      }
    }
  }
  return bitmapOf;
}

// A pointer, as a text mode's font has it: a triangle over rows 2 to 12,
// seven pixels wide at its base, pointing right or left.
function pointer(right) {
  const rows = Buffer.alloc(16);
  for (let r = 2; r <= 12; ++r) {
    const width = 1 + Math.min(r - 2, 12 - r);
    const bits = ((1 << width) - 1) << (8 - 1 - width);
    rows[r] = right ? (bits << 0) & 0xff : reverse(bits);
  }
  return rows;
}
function reverse(byte) {
  let r = 0;
  for (let i = 0; i < 8; ++i) if (byte & (1 << i)) r |= 1 << (7 - i);
  return r;
}

const [output, ...inputs] = process.argv.slice(2);
const fonts = inputs.map(readFont);
const drawn = new Map([[0x25ba, pointer(true)], [0x25c4, pointer(false)]]);
const out = Buffer.alloc(256 * 16);
const missing = [];
for (let c = 1; c < 256; ++c) {
  // No-break space is drawn as a space.
  const u = unicodeOf(c) === 0xa0 ? 0x20 : unicodeOf(c);
  const bitmap = fonts.map((f) => f.get(u)).find((b) => b) ?? drawn.get(u);
  if (!bitmap) missing.push(`${c} (U+${u.toString(16).padStart(4, '0')})`);
  else bitmap.copy(out, 16 * c);
}
if (missing.length) throw new Error(`the fonts lack code page 437 characters: ${missing.join(', ')}`);
fs.writeFileSync(output, out);
