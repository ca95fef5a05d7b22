// The text screen's font: the 256 characters of code page 437 as 8x16
// bitmaps, taken from PSF1 console fonts with Unicode tables (each glyph
// found by the character's Unicode value, in the first font that has it; the
// values are the program's own table, as cp437table writes it).
// The two pointers (16 and 17), which none of the fonts has, are drawn here.
// Writes 4096 bytes: character c's row r is byte 16 * c + r, its leftmost
// pixel the top bit. The page widens them to the 9x16 cells of a VGA text
// mode.
// node make_font.mjs OUT.bin CP437.txt FONT.psf.gz...
import fs from 'node:fs';
import zlib from 'node:zlib';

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

// Code page 437 as Unicode, from the table the PC shows text with
// (cp437table's 16 lines of 16 characters).
function readCharset(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const characters = lines.slice(0, 16).flatMap((line) => Array.from(line));
  if (lines.length !== 17 || lines[16] !== '' || characters.length !== 256) {
    throw new Error(`${file}: not 16 lines of 16 characters`);
  }
  return characters.map((c) => c.codePointAt(0));
}

const [output, charset, ...inputs] = process.argv.slice(2);
const unicodeOf = readCharset(charset);
const fonts = inputs.map(readFont);
const drawn = new Map([[0x25ba, pointer(true)], [0x25c4, pointer(false)]]);
const out = Buffer.alloc(256 * 16);
const missing = [];
for (let c = 1; c < 256; ++c) {
  // No-break space is drawn as a space.
  const u = unicodeOf[c] === 0xa0 ? 0x20 : unicodeOf[c];
  const bitmap = fonts.map((f) => f.get(u)).find((b) => b) ?? drawn.get(u);
  if (!bitmap) missing.push(`${c} (U+${u.toString(16).padStart(4, '0')})`);
  else bitmap.copy(out, 16 * c);
}
if (missing.length) throw new Error(`the fonts lack code page 437 characters: ${missing.join(', ')}`);
fs.writeFileSync(output, out);
