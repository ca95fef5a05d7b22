// The Windows per-OS file: files by UTF-8 names beyond ASCII, which of them
// count as regular files, the program's local time and its module loading.
#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Falls back to the current folder when TEMP is unset, since building a std::string from a null
// pointer is undefined.
std::string TempFolder() {
  const char* temp = std::getenv("TEMP");
  return temp ? temp : ".";
}

TEST(WindowsOs, FilesWithNamesBeyondAsciiAreWrittenReadAndRemoved) {
  // The last name holds a four-byte UTF-8 sequence, which takes two UTF-16 units in a Windows file
  // name.
  for (const std::string name :
       {"plain.bin", "Klang ü.wav", "日本語.png", "ö-\xF0\x9F\x8E\xB5.txt"}) {
    const std::string path = TempFolder() + "\\" + name;
    std::FILE* out = os::OpenFile(path, "wb");
    // ASSERT rather than EXPECT: the calls below must not get a null stream.
    ASSERT_NE(out, nullptr) << name;
    EXPECT_TRUE(os::IsRegularFile(out)) << name;
    // The file's content is its own name, so reading it back shows that both opens reached the
    // same file.
    EXPECT_GE(std::fputs(name.c_str(), out), 0) << name;
    std::fclose(out);
    std::FILE* in = os::OpenFile(path, "rb");
    ASSERT_NE(in, nullptr) << name;
    char back[64] = {};
    const size_t n = std::fread(back, 1, sizeof back - 1, in);
    // Closed before the removal, because Windows by default refuses to delete an open file.
    std::fclose(in);
    EXPECT_EQ(std::string(back, n), name);
    EXPECT_TRUE(os::RemoveFile(path)) << name;
    EXPECT_EQ(os::OpenFile(path, "rb"), nullptr) << name;
    // Removing a file that is already gone must report failure.
    EXPECT_FALSE(os::RemoveFile(path)) << name;
  }
}

TEST(WindowsOs, DevicesAreNotRegularFiles) {
  // NUL opens like a file in any folder but is a device that discards what is written.
  std::FILE* null = os::OpenFile("NUL", "wb");
  ASSERT_NE(null, nullptr);
  EXPECT_FALSE(os::IsRegularFile(null));
  std::fclose(null);
}

TEST(WindowsOs, LocalTimeIsAValidTimeOfDayAndDate) {
  const os::DateTime now = os::LocalDateTime();
  EXPECT_GE(now.year, 2000);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23 && now.minute >= 0 && now.minute <= 59);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
  const pc::TimeOfDay t = os::LocalTimeOfDay();
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.minute, 59);
  EXPECT_LE(t.second, 59);
  EXPECT_LE(t.hundredths, 99);
  EXPECT_GE(os::UsableProcessors(), 1);
}

TEST(WindowsOs, AModuleIsLoadedOnlyFromTheProgramsFolder) {
  std::string why;
  EXPECT_EQ(os::LoadModule("no-such-module.dll", "entry", why), nullptr);
  EXPECT_NE(why.find("no-such-module.dll"), std::string::npos) << why;
  // A system DLL by its bare name is not looked for on the search path.
  why.clear();
  // Every Windows process already has kernel32.dll loaded and it exports GetTickCount, so a plain
  // lookup by name would succeed; null shows the refusal.
  EXPECT_EQ(os::LoadModule("kernel32.dll", "GetTickCount", why), nullptr);
  EXPECT_FALSE(why.empty());
}

}  // namespace
