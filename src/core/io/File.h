// SPDX-License-Identifier: GPL-3.0-or-later
// The file helpers every command uses: a write-only file that is closed on
// every way out; FileReplacement, the one way a file is written (beside the
// target, then one rename; never over a device, pipe or folder); the whole
// read of a regular file within a limit (the limits are in FileLimits.h); and
// the user's words for what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace s9 {

class RandomAccessFile;

// std::fopen for a path, with the path's native characters on every system.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates a new file; false when it exists already or cannot be created.
  bool CreateNew(const std::filesystem::path& path);
  bool IsOpen() const { return file_ != nullptr; }
  // True when all n bytes were written.
  bool Write(const uint8_t* bytes, std::size_t n);
  bool Seek(long offset);
  // True when everything reached the file.
  bool Close();
  // What the system said about the first failure (creating, writing or
  // closing); empty while nothing failed.
  std::error_code Error() const { return error_; }

 private:
  void Fail();

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::error_code error_;
};

// What a file operation is doing when it fails.
enum class FileStep { kCreate, kWrite, kReplace, kRead };

// This program's own reasons to refuse a file, beside the system's errors.
enum class FileErrc {
  // A device, pipe, socket or folder where a file was expected: reading one
  // can block or never end, and replacing one would destroy it.
  kNotRegularFile = 1,
  // Larger than any file of its kind can be.
  kTooLarge,
  // A symbolic link to nothing: writing through it would create a file
  // somewhere the user did not name.
  kBrokenLink,
};
const std::error_category& FileCategory();
std::error_code MakeError(FileErrc e);

// One line that tells the user what went wrong with a file in words they can
// act on: "no space left on the disk while writing \"...\"", "cannot create
// \"...\" in a read-only folder", and so on.
std::string DescribeFileError(const std::error_code& error, const std::filesystem::path& path,
                              FileStep step);

// Whether an existing file at a command's target may be replaced (the user
// has confirmed it) or must be left alone.
enum class ExistingFile { kRefuse, kReplace };

// Opens an existing regular file (a symbolic link is followed) for reading,
// or for reading and writing; nullptr with `error` set otherwise
// (FileErrc::kNotRegularFile for a device, pipe, socket or folder). The name
// is looked at before anything is opened, and what was opened once more, so
// that neither a pipe nor a device is ever opened by mistake.
std::FILE* OpenRegularFile(const std::filesystem::path& path, bool writable,
                           std::error_code& error);

// Reads a whole regular file (a symbolic link is followed) of at most
// `maxBytes` into `bytes`. Refuses devices, pipes and the like without
// opening them (opening a serial device alone can change its lines, a pipe
// would block), and a file over the limit without reading it all, so that
// neither a link to /dev/zero nor a huge file can exhaust the memory. The
// limits for each kind of file are in core/io/FileLimits.h.
std::error_code ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes,
                                std::vector<uint8_t>& bytes);

// Whether a command may write `path`: empty when nothing is there or (with
// kReplace) a regular file, a link to one included; file_exists for anything
// that is there with kRefuse, unless it is no regular file, which is
// FileErrc::kNotRegularFile (or kBrokenLink) asked or not, so that the user
// is never told to give --overwrite for a device. Commands ask this before
// they start a transfer; FileReplacement asks it again.
std::error_code CheckWriteTarget(const std::filesystem::path& path, ExistingFile existing);

// The one way every command writes a file: the new contents go to a
// temporary file beside the target ("<name>.tmp"), which takes the target's
// place in one rename only once it is complete, so a failure never leaves half
// a file and never costs the user the old one.
//
// The temporary file is always one this replacement created itself, as a new
// file: when "<name>.tmp" is taken (the user's own file, or what an earlier
// run kept because it held the only copy of what was received) the next free
// name is used ("<name>.1.tmp", "<name>.2.tmp", ...), and nothing but the file
// it created is ever removed.
//
// The target must be absent, or (with kReplace) a regular file. A device,
// pipe, socket or folder is never replaced, asked or not. A symbolic link is
// written through: its regular target is replaced and the link stays, and a
// replaced file keeps its permissions and, where allowed, its owner.
class FileReplacement {
 public:
  FileReplacement(const std::filesystem::path& target, ExistingFile existing);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Checks the target (CheckWriteTarget) and finds the file behind a link.
  // Empty when the caller may Create() the temporary file; otherwise why not.
  std::error_code Prepare();
  // Creates the temporary file beside Target() as a new file, under the first
  // of its names that nothing holds, and opens it for writing into `file`.
  // False when it could not be created; `file`'s Error() says why.
  bool Create(OutputFile& file);
  bool Create(RandomAccessFile& file);
  // The file that the rename replaces: the target with links resolved.
  const std::filesystem::path& Target() const { return target_; }
  // The temporary file once Create() made it (before that, its first name).
  const std::filesystem::path& TempPath() const { return temp_; }
  // Moves the finished temporary file into place; the caller has closed it.
  // With kRefuse a file that appeared at the target meanwhile is never
  // replaced. Empty when the new file is in place.
  std::error_code Commit();
  // Removes the temporary file if this replacement created it (also done on
  // destruction unless committed or kept). Nothing else is ever removed: a
  // file of a temporary name that was there before is none of ours.
  // True when no file of ours is left.
  bool Discard();
  // Leaves the temporary file where it is: after a failed Commit it may hold
  // the only copy of what was received.
  void KeepTemporaryFile() { committed_ = true; }

 private:
  template <class OpenNew>
  bool CreateWith(OpenNew openNew);

  std::filesystem::path given_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  ExistingFile existing_;
  bool prepared_ = false;
  bool created_ = false;
  bool committed_ = false;
};

// Writes `bytes` through a FileReplacement. Empty when the file is in place;
// otherwise one line for the user (DescribeFileError's words).
std::string WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                ExistingFile existing);

// The file name's extension from its last '.', in lower case (".aki", ".wav",
// ".prg"); empty when the name has no dot. A name that is only an extension,
// such as ".wav", counts as that extension.
std::string LowerExtension(const std::filesystem::path& path);

// Moves `from` to `to` unless something already exists at `to`, in one step,
// so that a file that appears at `to` meanwhile is never replaced.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error);

}  // namespace s9
