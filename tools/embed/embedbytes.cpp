// embedbytes: a file's bytes as a C++ array the program compiles in.
//
//   embedbytes IN OUT.cpp HEADER NAMESPACE ARRAY SIZE [WRITABLE]
//
// Defines `const uint8_t ARRAY[n]` and `const uint32_t SIZE = n` in
// NAMESPACE (HEADER declares them), and with WRITABLE also `uint8_t
// WRITABLE[n]`, a buffer of the same size. Exits with 1 when IN cannot be read
// or OUT cannot be written.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/embed/embed.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: embedbytes IN OUT.cpp HEADER NAMESPACE ARRAY SIZE [WRITABLE]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embedbytes: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  const std::string array = argv[5], sizeName = argv[6], size = std::to_string(bytes.size());
  std::string body = "const uint8_t " + array + "[" + size + "] = {" + embed::ByteList(bytes) +
                     "\n};\nconst uint32_t " + sizeName + " = " + size + ";\n";
  if (argc == 8) body += "uint8_t " + std::string(argv[7]) + "[" + size + "];\n";
  if (!embed::WriteIfChanged(argv[2], embed::Source(argv[1], argv[3], argv[4], body))) {
    std::fprintf(stderr, "embedbytes: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
