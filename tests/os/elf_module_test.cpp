// The check of a module's file before it is mapped, on the recorder module
// this build made: whole it passes, cut anywhere or altered it is refused,
// and the check itself reads nothing outside the bytes it is given (the
// sanitizer builds run this too).
#include "os/elf_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string BuiltModule() {
  std::ifstream in(QUORVANE_MODULE_FILE, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ModuleCheck, TheWholeModulePassesAndItsEntryIsFound) {
  const std::string file = BuiltModule();
  ASSERT_GT(file.size(), 4096u);
  EXPECT_EQ(os::CheckModuleImage(file, "quorvane98_recorder"), "");
  EXPECT_EQ(os::CheckModuleImage(file, "quorvane98_window"), "has no quorvane98_window");
  EXPECT_EQ(os::CheckModuleImage(file, "quorvane98_recorde"), "has no quorvane98_recorde");
}

TEST(ModuleCheck, EveryCutIsRefused) {
  const std::string file = BuiltModule();
  ASSERT_GT(file.size(), 4096u);
  // Every length up to the headers' end, then a stride over the rest, and
  // the last bytes one by one.
  for (size_t size = 0; size < file.size();
       size += size < 512 || size + 64 > file.size() ? 1 : 97) {
    const std::string cut = file.substr(0, size);
    EXPECT_NE(os::CheckModuleImage(cut, "quorvane98_recorder"), "") << size << " bytes";
  }
}

TEST(ModuleCheck, AnotherMachinesOrAnAlteredFileIsRefused) {
  const std::string file = BuiltModule();
  ASSERT_GT(file.size(), 64u);
  const struct {
    size_t at;
    char value;
    const char* why;
  } cases[] = {
      {0, 'X', "is not a module (not an ELF file)"},
      {4, 1, "is a module for another kind of machine (word size or byte order)"},  // 32-bit
      {5, 2, "is a module for another kind of machine (word size or byte order)"},  // big-endian
      {18, 40, "is a module for another processor"},                                // ARM (32-bit)
      {16, 2, "is not a shared library"},                                           // an executable
      {54, 0, "has no program headers"},                                            // e_phentsize
  };
  for (const auto& c : cases) {
    std::string altered = file;
    altered[c.at] = c.value;
    EXPECT_EQ(os::CheckModuleImage(altered, "quorvane98_recorder"), c.why) << c.at;
  }
  EXPECT_EQ(os::CheckModuleImage("a text file\n", "quorvane98_recorder"),
            "is not a module (not an ELF file)");
}

}  // namespace
