// The system calls under the bounded read of input_file.cpp, one file per
// system (posix_input_file.cpp, windows_input_file.cpp): an open that never
// waits, what the opened file is, reads and the close. Their failures come
// as the system's own words, the same words for the same failure on every
// system. Only the OS layer includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os::calls {

enum class FileKind { kRegular, kDirectory, kOther };

// Opens `path` for reading without waiting on it (a pipe with no writer, a
// device): a handle, or -1 with the reason in `why`.
intptr_t OpenToRead(const std::string& path, std::string& why);

// What the open file is, and its size when it is a regular file.
bool KindAndSize(intptr_t handle, FileKind& kind, uint64_t& size, std::string& why);

// Up to `size` bytes: how many (0 at the end), or -1 with the reason.
int64_t ReadSome(intptr_t handle, void* data, size_t size, std::string& why);

void CloseRead(intptr_t handle);

}  // namespace os::calls
