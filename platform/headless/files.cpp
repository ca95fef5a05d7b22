// The headless backend with its files: what the native backends open for
// --headless, the displayed frames and the sink's sound going to the capture
// library's run files.
#include "platform/headless/files.h"

#include "capture/run_files.h"

namespace platform::detail {

bool OpenHeadlessBackendWithFiles(const PlatformOptions& options, std::string& error,
                                  Backend& backend) {
  const capture::RunFiles files{options.framesDir,  options.wavPath,
                                options.recordPath, options.recordCodec,
                                options.recordSize, !options.sessionPath.empty()};
  capture::PrepareRunFiles(files);
  HeadlessOutput output;
  output.frame = capture::RunFrameShown;
  output.soundOpened = capture::RunSoundOpened;
  output.sound = capture::RunSound;
  output.soundClosed = capture::RunSoundClosed;
  output.advanced = capture::RunAdvanced;
  output.finished = capture::RunFinished;
  if (!OpenHeadlessBackend(options, error, backend, output)) return false;
  return capture::StartRunFiles(files, HeadlessEscFrame(), error);
}

}  // namespace platform::detail
