// What is built on the output files of output_file.h, once for every
// system: a whole file written through a temporary file.
#include "os/output_file.h"

#include <cstdio>

namespace os {

bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& why,
                    bool refusePipes) {
  OutputFile file;
  if (!CreateOutputFile(path, file, why, refusePipes)) return false;
  if (!WriteOutput(file, bytes, size, why)) {
    DiscardOutputFile(file);
    return false;
  }
  return CommitOutputFile(file, why);
}

bool WriteWholeOutput(const std::string& path, const uint8_t* bytes, size_t size,
                      std::string& why) {
  if (!NamesStandardOutput(path)) return WriteWholeFile(path, bytes, size, why);
  std::fflush(stdout);
  OutputFile file;
  uint64_t start = 0;
  const bool ok = StandardOutputWritable(why) &&
                  OpenTakenOutput(1, "standard output", file, start, why) &&
                  WriteOutput(file, bytes, size, why) && CommitOutputFile(file, why);
  DiscardOutputFile(file);
  return ok;
}

}  // namespace os
