// The XDG user folders file (user_dirs.h).
#include "os/user_dirs.h"

#include <cstdint>
#include <vector>

#include "os/input_file.h"

namespace os {

namespace {

// Finds the folder that one name is set to in shell-style text. UserDirFromFile reads the file
// under a size limit and hands its text to UserDirFromText, which cuts it into lines and gives
// each to ValueOfLine. That parser fills its output just when it accepts the line, so a rejected
// line leaves an earlier result standing.
constexpr uint64_t kLargestUserDirsBytes = 64 * 1024;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The value of one line when it sets `name`; false otherwise.
bool ValueOfLine(const std::string& line, const std::string& name, const std::string& home,
                 std::string& value) {
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (line.compare(at, name.size(), name) != 0) return false;
  at += name.size();
  while (at < line.size() && IsBlank(line[at])) ++at;
  // A longer name stops here: looking for XDG_MUSIC_DIR, a line that sets XDG_MUSIC_DIR2 has a 2
  // where the = must be.
  if (at >= line.size() || line[at] != '=') return false;
  ++at;
  while (at < line.size() && IsBlank(line[at])) ++at;
  // Quoted, or (as the shell reads the file) unquoted up to a blank.
  const bool quoted = at < line.size() && line[at] == '"';
  if (quoted) ++at;
  const auto ends = [&](size_t i) {
    return i >= line.size() || (quoted ? line[i] == '"' : IsBlank(line[i]));
  };
  std::string path;
  bool underHome = false;
  for (const char* prefix : {"$HOME", "${HOME}"}) {
    const std::string p = prefix;
    // The variable must end at a slash or at the value's end, so $HOMEWORK/a is not read as the
    // home folder plus WORK/a; the test below then rejects it.
    if (line.compare(at, p.size(), p) == 0 && (ends(at + p.size()) || line[at + p.size()] == '/')) {
      path = home;
      underHome = true;
      at += p.size();
      break;
    }
  }
  if (!underHome && (at >= line.size() || line[at] != '/')) return false;
  for (; !ends(at); ++at) {
    // Stepping over the backslash here keeps an escaped quote from reaching the loop's end test.
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    path += line[at];
  }
  if (quoted && at >= line.size()) return false;  // no closing quote
  value = path;
  return true;
}

}  // namespace

std::string UserDirFromText(const std::string& text, const std::string& name,
                            const std::string& home) {
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string value;
    if (ValueOfLine(line, name, home, value)) found = value;
    start = end + 1;
  }
  return found;
}

std::string UserDirFromFile(const std::string& path, const std::string& name,
                            const std::string& home) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadBoundedFile(path, kLargestUserDirsBytes, bytes, why)) return "";
  return UserDirFromText(std::string(bytes.begin(), bytes.end()), name, home);
}

}  // namespace os
