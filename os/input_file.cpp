// Bounded reads of regular files (input_file.h): the one policy, over the
// system's calls in posix_input_file.cpp or windows_input_file.cpp.
#include "os/input_file.h"

#include "os/read_calls.h"

namespace os {

bool ReadBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string& why) {
  bytes.clear();
  const intptr_t handle = calls::OpenToRead(path, why);
  if (handle < 0) return false;
  calls::FileKind kind = calls::FileKind::kOther;
  uint64_t size = 0;
  bool ok = false;
  if (!calls::KindAndSize(handle, kind, size, why)) {
  } else if (kind == calls::FileKind::kDirectory) {
    why = "Is a directory";
  } else if (kind != calls::FileKind::kRegular) {
    why = "not a regular file";
  } else if (size > maxBytes) {
    why = "larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    // The size it had when opened, and no further: a file that grows
    // meanwhile is read as it was.
    bytes.assign(size_t(size), 0);
    size_t have = 0;
    ok = true;
    while (have < bytes.size()) {
      const int64_t n = calls::ReadSome(handle, bytes.data() + have, bytes.size() - have, why);
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;  // cut meanwhile: what is there
      have += size_t(n);
    }
    bytes.resize(have);
  }
  calls::CloseRead(handle);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace os
