// Every output of a run checked before the run writes or plays anything:
// against each other and against the run's inputs (the same file named
// twice, a frame of --frames-dir named again), and each for a place it can
// be made in. One rule for every program and option that writes a file.
#pragma once

#include <string>
#include <vector>

namespace capture {

struct NamedFile {
  enum Kind { kOutput, kFramesFolder, kInput };
  std::string option;  // as the user gave it: "--wav", "OUT"
  std::string path;    // empty: not given
  Kind kind = kOutput;
};

enum class Refusal {
  kNone,
  kUsage,       // two outputs, or an output and an input, are one (exit code 2)
  kPlace,       // an output names a folder, or lies in no folder
  kFileSystem,  // the file system refuses the output (exit code 1)
};

// Checks `files` in order: at most one output on standard output ("-" or
// what standard output is), and standard output open; no two naming the
// same file (the same existing file, or the same path, without regard to
// case where the system tells none apart) and no output naming a frame
// file of a frames folder; each output that is no device or pipe (written
// directly) neither a folder nor in a missing one, its folder taking a new
// file and its name fitting. The first refusal in `error`, one line.
Refusal CheckOutputs(const std::vector<NamedFile>& files, std::string& error);

}  // namespace capture
