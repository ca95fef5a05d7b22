// Reading a whole input file that must never block or run away: only a
// regular file is read, and only up to a bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Reads the whole of `path` into `bytes`, when it is a regular file of at
// most `maxBytes` bytes. A device, a pipe or a socket (which could block, or
// never end) and a larger file are refused before anything is read; a pipe
// with no writer does not hold up the open. False with the reason in `why`.
bool ReadBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string& why);

}  // namespace os
