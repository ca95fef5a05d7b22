// The check of a module's file before it is mapped (see elf_module.h): the
// ELF header, the program headers, the loadable segments and, through the
// dynamic segment, the symbol's hash table, every read bounded by the file.
#include "os/elf_module.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace os {

namespace {

#if UINTPTR_MAX > 0xffffffffu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Dyn = Elf64_Dyn;
using Sym = Elf64_Sym;
using Word = Elf64_Xword;  // a word of the GNU hash's filter
constexpr unsigned char kClass = ELFCLASS64;
#define QUORVANE_SYMBOL_TYPE ELF64_ST_TYPE
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Dyn = Elf32_Dyn;
using Sym = Elf32_Sym;
using Word = Elf32_Word;
constexpr unsigned char kClass = ELFCLASS32;
#define QUORVANE_SYMBOL_TYPE ELF32_ST_TYPE
#endif

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#else
constexpr unsigned kMachine = EM_NONE;  // no module of this build's: every one refused
#endif

constexpr unsigned char kByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// The file's bytes read as the loader reads them, every read within the file.
struct Image {
  std::string_view file;
  const Phdr* loads = nullptr;  // the program headers, copied (aligned)
  size_t count = 0;

  // Copies `size` bytes at `offset` into `out`; false past the end.
  bool Read(uint64_t offset, uint64_t size, void* out) const {
    if (offset > file.size() || size > file.size() - offset) return false;
    std::memcpy(out, file.data() + offset, size_t(size));
    return true;
  }
  template <class T>
  bool Read(uint64_t offset, T& out) const {
    return Read(offset, sizeof out, &out);
  }

  // The file offset of `size` bytes at the address `address`, inside one
  // loadable segment's part from the file.
  bool Offset(uint64_t address, uint64_t size, uint64_t& offset) const {
    for (size_t i = 0; i < count; ++i) {
      const Phdr& p = loads[i];
      if (p.p_type != PT_LOAD || address < p.p_vaddr) continue;
      const uint64_t into = address - p.p_vaddr;
      if (into > p.p_filesz || size > p.p_filesz - into) continue;
      offset = p.p_offset + into;
      return true;
    }
    return false;
  }
  template <class T>
  bool ReadAt(uint64_t address, T& out) const {
    uint64_t offset;
    return Offset(address, sizeof out, offset) && Read(offset, out);
  }
};

// What the dynamic segment says of the symbols.
struct Symbols {
  uint64_t table = 0, strings = 0, stringsSize = 0, gnuHash = 0, hash = 0;
};

// Whether symbol `index` is the function `name`, defined in the module.
bool IsEntry(const Image& image, const Symbols& symbols, uint64_t index, const char* name) {
  Sym symbol;
  if (!image.ReadAt(symbols.table + index * sizeof(Sym), symbol)) return false;
  if (symbol.st_shndx == SHN_UNDEF || QUORVANE_SYMBOL_TYPE(symbol.st_info) != STT_FUNC)
    return false;
  const size_t length = std::strlen(name) + 1;  // with the terminating zero
  if (symbol.st_name >= symbols.stringsSize || length > symbols.stringsSize - symbol.st_name)
    return false;
  uint64_t offset;
  if (!image.Offset(symbols.strings + symbol.st_name, length, offset)) return false;
  return std::memcmp(image.file.data() + offset, name, length) == 0;
}

// Looks `name` up as the loader does, in the GNU hash table.
bool InGnuHash(const Image& image, const Symbols& symbols, const char* name) {
  uint32_t header[4];  // buckets, first hashed symbol, filter words, filter shift
  if (!image.ReadAt(symbols.gnuHash, header) || header[0] == 0) return false;
  uint32_t hash = 5381;
  for (const char* c = name; *c; ++c) hash = hash * 33 + uint8_t(*c);
  const uint64_t buckets = symbols.gnuHash + sizeof header + uint64_t(header[2]) * sizeof(Word);
  uint32_t index;
  if (!image.ReadAt(buckets + uint64_t(hash % header[0]) * 4, index) || index < header[1])
    return false;
  const uint64_t chain = buckets + uint64_t(header[0]) * 4;
  for (;; ++index) {  // ends at the chain's last entry or at the file's end
    uint32_t value;
    if (!image.ReadAt(chain + uint64_t(index - header[1]) * 4, value)) return false;
    if ((value | 1) == (hash | 1) && IsEntry(image, symbols, index, name)) return true;
    if (value & 1) return false;
  }
}

// Looks `name` up in the older System V hash table.
bool InHash(const Image& image, const Symbols& symbols, const char* name) {
  uint32_t header[2];  // buckets, chain length (the number of symbols)
  if (!image.ReadAt(symbols.hash, header) || header[0] == 0) return false;
  uint32_t hash = 0;
  for (const char* c = name; *c; ++c) {
    hash = (hash << 4) + uint8_t(*c);
    const uint32_t high = hash & 0xf0000000u;
    if (high) hash ^= high >> 24;
    hash &= ~high;
  }
  uint32_t index;
  if (!image.ReadAt(symbols.hash + 8 + uint64_t(hash % header[0]) * 4, index)) return false;
  const uint64_t chain = symbols.hash + 8 + uint64_t(header[0]) * 4;
  for (uint32_t steps = 0; index != STN_UNDEF && steps < header[1]; ++steps) {
    if (IsEntry(image, symbols, index, name)) return true;
    if (!image.ReadAt(chain + uint64_t(index) * 4, index)) return false;
  }
  return false;
}

}  // namespace

std::string CheckModuleImage(std::string_view file, const char* entry) {
  Ehdr header;
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
    return "is not a module (not an ELF file)";
  if (file[EI_CLASS] != char(kClass) || file[EI_DATA] != char(kByteOrder))
    return "is a module for another kind of machine (word size or byte order)";
  Image image{file};
  if (!image.Read(0, header)) return "is cut short";
  if (header.e_machine != kMachine) return "is a module for another processor";
  if (header.e_type != ET_DYN || header.e_version != EV_CURRENT) return "is not a shared library";
  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    return "has no program headers";
  const uint64_t headersSize = uint64_t(header.e_phnum) * sizeof(Phdr);
  if (header.e_phoff > file.size() || headersSize > file.size() - header.e_phoff)
    return "is cut short";
  // The section headers come last in a library as linked: where they are
  // named but missing, the file was cut, even if what the loader maps is
  // whole.
  const uint64_t sectionsSize = uint64_t(header.e_shnum) * header.e_shentsize;
  if (header.e_shoff > file.size() || sectionsSize > file.size() - header.e_shoff)
    return "is cut short";
  std::vector<Phdr> headers(header.e_phnum);
  image.Read(header.e_phoff, headersSize, headers.data());
  image.loads = headers.data();
  image.count = header.e_phnum;
  const Phdr* dynamic = nullptr;
  for (size_t i = 0; i < image.count; ++i) {
    const Phdr& p = headers[i];
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
    if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
    if (p.p_offset > file.size() || p.p_filesz > file.size() - p.p_offset) return "is cut short";
    if (p.p_type == PT_LOAD && p.p_filesz > p.p_memsz) return "has a malformed segment";
  }
  if (!dynamic) return "has no dynamic section";
  Symbols symbols;
  for (uint64_t at = 0; at + sizeof(Dyn) <= dynamic->p_filesz; at += sizeof(Dyn)) {
    Dyn d;
    image.Read(dynamic->p_offset + at, d);
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_SYMTAB) symbols.table = d.d_un.d_ptr;
    if (d.d_tag == DT_STRTAB) symbols.strings = d.d_un.d_ptr;
    if (d.d_tag == DT_STRSZ) symbols.stringsSize = d.d_un.d_val;
    if (d.d_tag == DT_GNU_HASH) symbols.gnuHash = d.d_un.d_ptr;
    if (d.d_tag == DT_HASH) symbols.hash = d.d_un.d_ptr;
    if (d.d_tag == DT_SYMENT && d.d_un.d_val != sizeof(Sym)) return "has a malformed symbol table";
  }
  if (!symbols.table || !symbols.strings || (!symbols.gnuHash && !symbols.hash))
    return "has no dynamic symbol table";
  const bool found =
      symbols.gnuHash ? InGnuHash(image, symbols, entry) : InHash(image, symbols, entry);
  return found ? "" : std::string("has no ") + entry;
}

}  // namespace os
