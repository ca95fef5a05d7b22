// The recording's file under FFmpeg's muxer: the module's own I/O over the
// file descriptor (os/output_file.h), so that no protocol (network, pipe,
// "file:") ever sees the name. The MP4 muxer's second pass reads the same
// file back through the descriptor too.
extern "C" {
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdio>
#include <string>

#include "capture/recorder/recorder_state.h"

namespace capture::recorder {

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteToFile(void* opaque, const uint8_t* bytes, int size) {
#else
int WriteToFile(void* opaque, uint8_t* bytes, int size) {
#endif
  auto* file = static_cast<os::OutputFile*>(opaque);
  int done = 0;
  while (done < size) {
    const long n = os::WriteSome(*file, bytes + done, size_t(size - done));
    if (n < 0) return AVERROR(int(-n));
    done += int(n);
  }
  return done;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<os::OutputFile*>(opaque);
  const int how = whence & AVSEEK_SIZE                   ? -1
                  : (whence & ~AVSEEK_FORCE) == SEEK_CUR ? 1
                  : (whence & ~AVSEEK_FORCE) == SEEK_END ? 2
                                                         : 0;
  const int64_t at = os::SeekOutput(*file, offset, how);
  return at < 0 ? AVERROR(int(-at)) : at;
}

int ReadFromFile(void* opaque, uint8_t* bytes, int size) {
  auto* file = static_cast<os::OutputFile*>(opaque);
  const long n = os::ReadSome(*file, bytes, size_t(size));
  if (n < 0) return AVERROR(int(-n));
  return n == 0 ? AVERROR_EOF : int(n);
}

// The MP4 muxer reads the file back to move its index to the front: the same
// file, opened again (its own position) through the descriptor, whatever the
// name it asks for.
int OpenAgainForReading(AVFormatContext*, AVIOContext** pb, const char*, int flags,
                        AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  auto* again = new os::OutputFile;
  std::string why;
  if (!os::OpenReader(rec.file, *again, why)) {
    delete again;
    return AVERROR(EIO);
  }
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  *pb = buffer
            ? avio_alloc_context(buffer, kBufferBytes, 0, again, ReadFromFile, nullptr, SeekInFile)
            : nullptr;
  if (!*pb) {
    av_free(buffer);
    os::CloseReader(*again);
    delete again;
    return AVERROR(ENOMEM);
  }
  (*pb)->seekable = AVIO_SEEKABLE_NORMAL;
  return 0;
}

int CloseReading(AVFormatContext*, AVIOContext* pb) {
  if (!pb) return 0;
  auto* again = static_cast<os::OutputFile*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  if (again) {
    os::CloseReader(*again);
    delete again;
  }
  return 0;
}

}  // namespace

bool OpenIo(std::string& error) {
  rec.format->io_open = OpenAgainForReading;
  rec.format->io_close2 = CloseReading;
  constexpr int kBufferBytes = 1 << 20;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer)
    rec.format->pb = avio_alloc_context(buffer, kBufferBytes, 1, &rec.file, nullptr, WriteToFile,
                                        rec.file.seekable ? SeekInFile : nullptr);
  if (!rec.format->pb) {
    av_free(buffer);
    return Fail(error, "setting up", AVERROR(ENOMEM));
  }
  rec.format->pb->seekable = rec.file.seekable ? AVIO_SEEKABLE_NORMAL : 0;
  return true;
}

int CheckedWrite(AVPacket* packet) {
  int result = av_interleaved_write_frame(rec.format, packet);
  if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
  return result;
}

}  // namespace capture::recorder
