// cp437table: writes the text screen's character set, code page 437 as the
// PC shows it (pc::Cp437CellToUtf8, the one table), for the build's other
// converters: 16 lines of 16 characters in UTF-8, character c the (c % 16)th
// of line c / 16 (0 as a blank, 1 to 31 and 127 as their symbols).
//
//   cp437table OUT.txt
#include <cstdint>
#include <fstream>
#include <iostream>

#include "pc/textscreen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: cp437table OUT.txt\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  for (int c = 0; c < 256; ++c) {
    out << pc::Cp437CellToUtf8(uint8_t(c));
    if (c % 16 == 15) out << '\n';
  }
  out.close();
  if (!out) {
    std::cerr << "cp437table: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
