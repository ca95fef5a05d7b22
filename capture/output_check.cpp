// A run's outputs checked before it starts (output_check.h).
#include "capture/output_check.h"

#include <filesystem>
#include <system_error>

#include "os/output_file.h"
#include "os/quoted.h"

namespace capture {

namespace {

// The bytes go in as char8_t so that the path is read as UTF-8; built from the plain string it
// would be read in the system's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// "000003.png": a name --frames-dir gives a frame.
bool IsFrameName(const std::string& name) {
  // The length is tested first: it keeps compare(6, ...), which throws past the end of a shorter
  // string, and the six digit reads below in range.
  if (name.size() != 10 || name.compare(6, 4, ".png") != 0) return false;
  for (int i = 0; i < 6; ++i)
    if (name[size_t(i)] < '0' || name[size_t(i)] > '9') return false;
  return true;
}

// Whether the file `path` is a frame file of the frames folder `folder`.
bool IsFrameOf(const std::string& path, const std::string& folder) {
  const std::filesystem::path file = PathOf(path);
  const std::u8string name = file.filename().u8string();
  if (!IsFrameName(std::string(name.begin(), name.end()))) return false;
  // A bare "000003.png" has no parent path, so "." stands for it and can be compared with the
  // frames folder.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const std::u8string parent8 = parent.u8string();
  return os::SameOutputFile(std::string(parent8.begin(), parent8.end()), folder);
}

// Whether two files of the run are one.
bool Collide(const NamedFile& a, const NamedFile& b) {
  // Two frames folders are never held against each other. Below, the arguments are swapped as
  // needed, because IsFrameOf takes the file first and the folder second.
  if (a.kind == NamedFile::kFramesFolder && b.kind == NamedFile::kFramesFolder) return false;
  if (a.kind == NamedFile::kFramesFolder) return IsFrameOf(b.path, a.path);
  if (b.kind == NamedFile::kFramesFolder) return IsFrameOf(a.path, b.path);
  return os::SameOutputFile(a.path, b.path);
}

// The place of one output (not standard output).
Refusal CheckPlace(const NamedFile& file, std::string& error) {
  const std::string quoted = file.option + ": " + os::Quoted(file.path);
  if (file.kind == NamedFile::kFramesFolder) {
    std::string why;
    // The folder is probed through a frame name inside it, so a refusal here is always
    // kFileSystem, never kPlace.
    if (!os::CanCreateOutput(file.path + "/000000.png", why)) {
      error = quoted + ": cannot write the frames: " + why;
      return Refusal::kFileSystem;
    }
    return Refusal::kNone;
  }
  if (os::WrittenDirectly(file.path)) return Refusal::kNone;
  std::error_code ec;
  const std::filesystem::path target = PathOf(file.path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // With `ec` a failed query gives false instead of throwing, so a target that does not exist yet
  // passes on to the folder test. Both tests come before CanCreateOutput so that these cases are
  // told as kPlace.
  if (std::filesystem::is_directory(target, ec)) {
    error = quoted + " is a directory, not a file";
    return Refusal::kPlace;
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    error = quoted + " is in no existing folder";
    return Refusal::kPlace;
  }
  std::string why;
  if (!os::CanCreateOutput(file.path, why)) {
    error = quoted + ": cannot be written: " + why;
    return Refusal::kFileSystem;
  }
  return Refusal::kNone;
}

}  // namespace

// Works in three passes: standard output, then pairs of files, then places, so a clash between two
// names is reported before a bad folder. `error` is written only together with a refusal.
Refusal CheckOutputs(const std::vector<NamedFile>& files, std::string& error) {
  const NamedFile* onStdout = nullptr;
  for (const NamedFile& file : files) {
    if (file.kind != NamedFile::kOutput || file.path.empty()) continue;
    if (!os::NamesStandardOutput(file.path)) continue;
    // With "-" given twice, the first is remembered and the second refused as kUsage; but if
    // standard output is not writable, the first already ends the check with kFileSystem.
    if (onStdout) {
      error = onStdout->option + " and " + file.option + " cannot both write to standard output";
      return Refusal::kUsage;
    }
    onStdout = &file;
    std::string why;
    if (!os::StandardOutputWritable(why)) {
      error = file.option + ": standard output: " + why;
      return Refusal::kFileSystem;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const NamedFile& a = files[i];
    if (a.path.empty() || (a.kind == NamedFile::kOutput && os::NamesStandardOutput(a.path)))
      continue;
    // Starting at i + 1 meets each pair once. Two inputs may be the same file, since neither is
    // written.
    for (size_t j = i + 1; j < files.size(); ++j) {
      const NamedFile& b = files[j];
      if (b.path.empty() || (a.kind == NamedFile::kInput && b.kind == NamedFile::kInput) ||
          (b.kind == NamedFile::kOutput && os::NamesStandardOutput(b.path)))
        continue;
      if (Collide(a, b)) {
        // The message names the file, not the folder: if `b` is the frames folder, the clashing
        // frame is a.path.
        const std::string& named = b.kind == NamedFile::kFramesFolder ? a.path : b.path;
        error = a.option + " and " + b.option + " name the same file " + os::Quoted(named);
        return Refusal::kUsage;
      }
    }
  }
  for (const NamedFile& file : files) {
    if (file.kind == NamedFile::kInput || file.path.empty()) continue;
    if (file.kind == NamedFile::kOutput && os::NamesStandardOutput(file.path)) continue;
    if (const Refusal refusal = CheckPlace(file, error); refusal != Refusal::kNone) return refusal;
  }
  return Refusal::kNone;
}

}  // namespace capture
