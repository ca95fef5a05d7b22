// textpages: converts the editable invitation text (assets/textpages.txt) into
// the show's 10240-byte table of 5 pages x 8 lines, each line a length byte,
// its characters and zero bytes up to 256.
//
//   textpages SOURCE.txt OUT.cpp OUT.bin
//
// In the source every stored line stands between two | marks; other lines
// (blank, or starting with #) are comments. Writes OUT.cpp (the table as C++,
// compiled into the show) and OUT.bin (the same bytes). Exits with 1 and a
// message naming the source line on any fault.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "show/charset.h"
#include "show/pages.h"
#include "tools/embed/embed.h"

namespace {

using show::kLinesPerPage;
constexpr int kPages = show::kPageCount;
constexpr size_t kLineBytes = 256;
constexpr size_t kMaxLength = 255;
constexpr size_t kLastColumn = 36;  // glyph and shadow of position 36 end at column 319

int Fail(const std::string& where, const std::string& message) {
  std::cerr << "textpages: " << where << ": " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: textpages SOURCE.txt OUT.cpp OUT.bin\n";
    return 2;
  }
  const std::string sourcePath = argv[1];
  std::ifstream source(sourcePath, std::ios::binary);
  if (!source) return Fail(sourcePath, "cannot be read");

  std::vector<std::string> lines;
  std::string text;
  int number = 0;
  while (std::getline(source, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::string where = sourcePath + ":" + std::to_string(number);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] != '|') return Fail(where, "a text line starts with | (comments with #)");
    if (text.size() < 2 || text.back() != '|') return Fail(where, "the line does not end with |");
    const std::string line = text.substr(1, text.size() - 2);
    if (line.size() > kMaxLength) return Fail(where, "longer than 255 characters");
    for (size_t k = 0; k < line.size(); ++k) {
      const char c = line[k];
      if (c >= 'A' && c <= 'Z') return Fail(where, "letters are written in lower case");
      if (!show::FontHasCharacter(c)) {
        return Fail(where, std::string("'") + c + "' is not in the font (position " +
                               std::to_string(k + 1) + ")");
      }
      if (c != ' ' && k + 1 > kLastColumn) {
        return Fail(where, "a character stands past position 36 and would leave the screen");
      }
    }
    lines.push_back(line);
  }
  if (lines.size() != size_t(kPages * kLinesPerPage)) {
    return Fail(sourcePath, "holds " + std::to_string(lines.size()) + " lines, not " +
                                std::to_string(kPages * kLinesPerPage));
  }

  std::vector<unsigned char> table(kPages * kLinesPerPage * kLineBytes, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    table[i * kLineBytes] = static_cast<unsigned char>(lines[i].size());
    std::memcpy(&table[i * kLineBytes + 1], lines[i].data(), lines[i].size());
  }

  std::ofstream bin(argv[3], std::ios::binary);
  bin.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
  if (!bin) return Fail(argv[3], "cannot be written");

  std::ostringstream cpp;
  cpp << "const TextLine TextPages[kPageCount][kLinesPerPage] = {\n";
  for (int p = 0; p < kPages; ++p) {
    cpp << "    {\n";
    for (int l = 0; l < kLinesPerPage; ++l) {
      const std::string& line = lines[size_t(p * kLinesPerPage + l)];
      // The character set holds no quote or backslash, so the text goes in as
      // it stands.
      cpp << "        {" << line.size() << ", \"" << line << "\"},\n";
    }
    cpp << "    },\n";
  }
  cpp << "};\n";
  if (!embed::WriteIfChanged(argv[2], embed::Source(sourcePath, "show/show.h", "show", cpp.str())))
    return Fail(argv[2], "cannot be written");
  return 0;
}
