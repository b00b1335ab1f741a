// Small file helpers for the transfers: a write-only file that is closed on
// every way out, and the final move of a finished temporary file, which never
// replaces a file that is already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace s9 {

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
enum class FileStep { kCreate, kWrite, kReplace };

// One line that tells the user what went wrong with a file in words they can
// act on: "no space left on the disk while writing \"...\"", "cannot create
// \"...\" in a read-only folder", and so on.
std::string DescribeFileError(const std::error_code& error, const std::filesystem::path& path,
                              FileStep step);

// Whether an existing file at a command's target may be replaced (the user
// has confirmed it) or must be left alone.
enum class ExistingFile { kRefuse, kReplace };

// The file name's extension from its last '.', in lower case (".aki", ".wav",
// ".prg"); empty when the name has no dot. A name that is only an extension,
// such as ".wav", counts as that extension.
std::string LowerExtension(const std::filesystem::path& path);

// Moves `from` to `to` unless something already exists at `to`, in one step,
// so that a file that appears at `to` meanwhile is never replaced.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error);

}  // namespace s9
