// The XDG user folders file as the xdg-user-dirs tools read it, and read
// without ever blocking.
#include "os/user_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/os.h"

namespace {

namespace fs = std::filesystem;
using os::UserDirFromFile;
using os::UserDirFromText;

struct Case {
  const char* text;
  const char* want;  // "" when the file does not set it
};

TEST(UserDirs, ReadsTheLinesTheXdgToolsAccept) {
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
      {"XDG_PICTURES_DIR=\"${HOME}/Bilder\"\n", "/home/u/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\" # where screenshots go\n", "/home/u/Pictures"},
      {"XDG_PICTURES_DIR = \"$HOME/Pictures\"\n", "/home/u/Pictures"},
      {"  \tXDG_PICTURES_DIR=\t\"$HOME/Pictures\"\n", "/home/u/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\r\n", "/home/u/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/u/My \"Pics\""},
      {"XDG_PICTURES_DIR=$HOME/Pictures\n", "/home/u/Pictures"},
      {"XDG_PICTURES_DIR=$HOME/Pictures # comment\n", "/home/u/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"", "/home/u/Pictures"},  // no final newline
      // The last line that sets it counts.
      {"XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\n", "/b"},
      {"XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"relative\"\n", "/a"},
      // Not set: comments, other names, values neither under $HOME nor absolute.
      {"# XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
      {"XDG_PICTURES_DIRS=\"$HOME/Pictures\"\n", ""},
      {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEX/Pictures\"\n", ""},
      {"XDG_PICTURES_DIR=\"~/Pictures\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},  // no closing quote
      {"XDG_PICTURES_DIR\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::UserDirFromText(c.text, "XDG_PICTURES_DIR", "/home/u"), c.want) << c.text;
  }
}

struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/q98_userdirs_XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(UserDirs, OnlyASmallRegularFileIsRead) {
  TempDir dir;
  const fs::path file = dir.path / "user-dirs.dirs";
  {
    std::ofstream out(file);
    out << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  }
  EXPECT_EQ(os::UserDirFromFile(file.string(), "XDG_PICTURES_DIR", "/h"), "/h/Pictures");
  // A pipe with no writer, and one held open without data: neither blocks.
  const fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(std::system(("mkfifo '" + fifo.string() + "'").c_str()), 0);
  EXPECT_EQ(os::UserDirFromFile(fifo.string(), "XDG_PICTURES_DIR", "/h"), "");
  {
    std::fstream writer(fifo, std::ios::in | std::ios::out);  // read-write: opens at once
    ASSERT_TRUE(writer.is_open());
    EXPECT_EQ(os::UserDirFromFile(fifo.string(), "XDG_PICTURES_DIR", "/h"), "");
  }
  EXPECT_EQ(os::UserDirFromFile("/dev/zero", "XDG_PICTURES_DIR", "/h"), "");
  EXPECT_EQ(os::UserDirFromFile(dir.path.string(), "XDG_PICTURES_DIR", "/h"), "");
  EXPECT_EQ(os::UserDirFromFile((dir.path / "missing").string(), "XDG_PICTURES_DIR", "/h"), "");
  // Larger than any such file (sparse): not read.
  const fs::path big = dir.path / "big";
  {
    std::ofstream out(big);
    out << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  }
  fs::resize_file(big, 64 * 1024 + 1);
  EXPECT_EQ(os::UserDirFromFile(big.string(), "XDG_PICTURES_DIR", "/h"), "");
  fs::resize_file(big, 64 * 1024);
  EXPECT_EQ(os::UserDirFromFile(big.string(), "XDG_PICTURES_DIR", "/h"), "/h/Pictures");
}

// The pictures folder takes the file's value by the same reading, and falls
// back to none, never waiting, when a pipe stands there.
TEST(UserDirs, ThePicturesFolderReadsTheFileThatWay) {
  TempDir dir;
  const fs::path home = dir.path / "home", config = dir.path / "config";
  fs::create_directories(home / "Bilder");
  fs::create_directories(config);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  unsetenv("XDG_PICTURES_DIR");
  {
    std::ofstream out(config / "user-dirs.dirs");
    out << "# written by hand\r\n  XDG_PICTURES_DIR = \"${HOME}/Bilder\"  # a comment\r\n";
  }
  EXPECT_EQ(os::PicturesFolder(), (home / "Bilder").string());
  fs::remove(config / "user-dirs.dirs");
  ASSERT_EQ(std::system(("mkfifo '" + (config / "user-dirs.dirs").string() + "'").c_str()), 0);
  EXPECT_EQ(os::PicturesFolder(), "");
  // $XDG_PICTURES_DIR comes first when it is a folder.
  setenv("XDG_PICTURES_DIR", dir.path.c_str(), 1);
  EXPECT_EQ(os::PicturesFolder(), dir.path.string());
  unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
