// Output files that are complete or absent: written as a file without a
// name (Linux's O_TMPFILE) or beside the target under a unique temporary
// name (created exclusively, never through a link), and given the target's
// name only when complete, so that a failed run leaves what was there
// before. A target that exists and is not a regular file (a device such as
// /dev/null, a pipe) is written directly and never removed. The system's
// calls are in posix_output_file.cpp or windows_output_file.cpp; what is
// built on them (a whole file written, a run's outputs checked before it
// starts) in output_file.cpp, once for every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

struct OutputFile {
  int fd = -1;
  std::string path;      // the target
  std::string tempPath;  // empty when writing to the target directly
  bool unnamed = false;  // a file without a name yet (named when committed)
  bool seekable = false;
};

// Opens `path` for writing: a new temporary file in the target's folder, or
// the target itself when it is a device or a pipe. False with the reason in
// `why` (the target's folder is missing, the target is a folder, ...). With
// `refusePipes` a pipe there is refused ("is a pipe") without waiting on it.
bool CreateOutputFile(const std::string& path, OutputFile& file, std::string& why,
                      bool refusePipes = false);

// Writes `size` bytes at the current position. False with the reason.
bool WriteOutput(OutputFile& file, const void* data, size_t size, std::string& why);

// Writes `size` bytes at `offset` from the start (the file's position stays).
bool WriteOutputAt(OutputFile& file, uint64_t offset, const void* data, size_t size,
                   std::string& why);

// Writes up to `size` bytes at the current position: the bytes written, or
// -errno.
long WriteSome(OutputFile& file, const void* data, size_t size);

// Reads up to `size` bytes at the current position: the bytes read (0 at the
// end), or -errno.
long ReadSome(OutputFile& file, void* data, size_t size);

// Moves the position (whence: SEEK_SET, SEEK_CUR, SEEK_END as 0, 1, 2): the
// new position, or -errno. The file's size with `whence` -1.
int64_t SeekOutput(OutputFile& file, int64_t offset, int whence);

// Opens the file `file` is writing again, for reading, with a position of
// its own. False with the reason; close it with CloseReader.
bool OpenReader(const OutputFile& file, OutputFile& reader, std::string& why);
void CloseReader(OutputFile& reader);

// Closes the file and gives the temporary file the target's name. False with
// the reason (the temporary file is then removed).
bool CommitOutputFile(OutputFile& file, std::string& why);

// Closes the file and removes the temporary file (never the target). Safe on
// a file that is not open.
void DiscardOutputFile(OutputFile& file);

// `bytes` as the whole of `path`, through a temporary file (a device or a
// pipe written directly; with `refusePipes` a pipe refused).
bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& why,
                    bool refusePipes = false);

// `bytes` as the whole of `path`, or written to standard output when `path`
// names it ("-"): the one way a tool writes a whole output.
bool WriteWholeOutput(const std::string& path, const uint8_t* bytes, size_t size, std::string& why);

// True when `a` and `b` name the same file: the same existing file (through
// links too), or the same path once made absolute when either is missing.
// Character devices (/dev/null) are never the same output.
bool SameOutputFile(const std::string& a, const std::string& b);

// True when `path` is a device or a pipe, which CreateOutputFile writes
// directly.
bool WrittenDirectly(const std::string& path);
// True when `path` is something there other than a regular file (a device,
// a pipe, a folder): nothing is written beside it.
bool IsOtherThanRegularFile(const std::string& path);

// True when `path` names standard output: "-", or the pipe or device that
// standard output is (/dev/stdout).
bool NamesStandardOutput(const std::string& path);

// Takes standard output for an output file: returns a descriptor of what it
// was (-1 when it cannot), and from then on standard output goes where
// standard error goes, so that text lines never run into the file.
int TakeStandardOutput();

// Gives back what TakeStandardOutput returned (nothing for -1).
void ReleaseStandardOutput(int taken);

// Opens `taken` (from TakeStandardOutput) as the output `file` named `path`,
// written from where it stands: seekable only when it is a regular file not
// opened for appending, `start` then being where it stood. False with the
// reason in `why`.
bool OpenTakenOutput(int taken, const std::string& path, OutputFile& file, uint64_t& start,
                     std::string& why);

// Whether an output can be made at `path` (not standard output, not a device
// or a pipe), tried before a run writes anything: the folder takes a new file
// (one is made there without a name, or made and removed), the name fits the
// folder's limit, an existing file there is one the rename may replace.
// False with the system's reason in `why`.
bool CanCreateOutput(const std::string& path, std::string& why);

// Whether standard output is open for writing; false with the reason.
bool StandardOutputWritable(std::string& why);

// The bytes free for an unprivileged writer in the folder `path` would be
// written to; false when it cannot be told.
bool FreeBytesFor(const std::string& path, uint64_t& bytes);

}  // namespace os
