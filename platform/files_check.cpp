// The files a native run writes and reads, checked before it starts: the
// outputs against each other and the input (capture/output_check.h), and the
// screenshot folder.
#include "platform/files_check.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "os/output_file.h"
#include "os/quoted.h"

namespace platform::detail {

namespace {

// Every file the run writes, and the one it reads.
capture::Refusal CheckOutputOptions(const PlatformOptions& options, std::string& error) {
  using capture::NamedFile;
  return capture::CheckOutputs(
      {
          {"--frames-dir", options.framesDir, NamedFile::kFramesFolder},
          {"--wav", options.wavPath, NamedFile::kOutput},
          {"--record", options.recordPath, NamedFile::kOutput},
          {"--save-session", options.saveSessionPath, NamedFile::kOutput},
          {"--session", options.sessionPath, NamedFile::kInput},
      },
      error);
}

// --screenshot-dir: an existing folder a file can be made in, so that F12
// does not find out at each press that it cannot write there.
bool CheckScreenshotFolder(const std::string& folder, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(
          std::filesystem::path(std::u8string(folder.begin(), folder.end())), ec)) {
    error = "--screenshot-dir: " + os::Quoted(folder) + " is not an existing folder";
    return false;
  }
  // A temporary file made and removed beside a name that is not there (a
  // name that is there, whatever it is, is left alone).
  const std::string name = folder + "/.quorvane98-check";
  if (std::filesystem::symlink_status(
          std::filesystem::path(std::u8string(name.begin(), name.end())), ec)
          .type() != std::filesystem::file_type::not_found)
    return true;
  os::OutputFile probe;
  std::string why;
  const bool writable = os::CreateOutputFile(name, probe, why);
  os::DiscardOutputFile(probe);
  if (!writable) {
    error = "--screenshot-dir: " + os::Quoted(folder) + " cannot be written: " + why;
    return false;
  }
  return true;
}

}  // namespace

capture::Refusal CheckRunFiles(const PlatformOptions& options, std::string& error) {
  const capture::Refusal refusal = CheckOutputOptions(options, error);
  if (refusal != capture::Refusal::kNone) return refusal;
  if (!options.screenshotDir.empty() && !CheckScreenshotFolder(options.screenshotDir, error))
    return capture::Refusal::kUsage;
  return capture::Refusal::kNone;
}

}  // namespace platform::detail
