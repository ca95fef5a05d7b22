// Whether a name is that of an existing directory, through std::filesystem
// (on Windows its wide-character names).
#include "shell/existing_directory.h"

#include <filesystem>
#include <system_error>

namespace shell {

bool IsExistingDirectory(const std::string& utf8) {
  std::error_code ec;
  const std::u8string name8(utf8.begin(), utf8.end());
  return std::filesystem::is_directory(std::filesystem::path(name8), ec);
}

}  // namespace shell
