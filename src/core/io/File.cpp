#include "core/io/File.h"

#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace s9 {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
  const std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool OutputFile::CreateNew(const std::filesystem::path& path) {
  Close();
  failed_ = false;
  error_.clear();
  // "x": fail when the file exists, so nothing the user had is overwritten.
  file_ = OpenFile(path, "wbx");
  if (file_ == nullptr) {
    Fail();
  }
  return file_ != nullptr;
}

void OutputFile::Fail() {
  if (!failed_) {
    error_ = std::error_code(errno, std::generic_category());
  }
  failed_ = true;
}

bool OutputFile::Write(const uint8_t* bytes, std::size_t n) {
  if (!file_) {
    return false;
  }
  if (n > 0 && std::fwrite(bytes, 1, n, file_) != n) {
    Fail();
    return false;
  }
  return true;
}

bool OutputFile::Seek(long offset) {
  return file_ && std::fseek(file_, offset, SEEK_SET) == 0;
}

bool OutputFile::Close() {
  if (!file_) {
    return !failed_;
  }
  // A full disk often shows only here, when the last buffered bytes go out.
  const bool flushed = std::fflush(file_) == 0;
  if (!flushed) {
    Fail();
  }
  const bool closed = std::fclose(file_) == 0;
  if (!closed) {
    Fail();
  }
  file_ = nullptr;
  return flushed && closed && !failed_;
}

std::string DescribeFileError(const std::error_code& error, const std::filesystem::path& path,
                              FileStep step) {
  const std::string quoted = "\"" + path.string() + "\"";
  const std::errc code = static_cast<std::errc>(error.value());
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    switch (code) {
      case std::errc::no_space_on_device:
        return "no space left on the disk while writing " + quoted +
               ": free some space and try again.";
      case std::errc::read_only_file_system:
      case std::errc::permission_denied:
      case std::errc::operation_not_permitted:
        return step == FileStep::kWrite
                   ? "not allowed to write " + quoted + ": choose a folder of your own."
                   : "cannot create " + quoted +
                         " in a read-only folder: choose a folder you can write to.";
      case std::errc::no_such_file_or_directory:
        return "cannot create " + quoted + ": its folder does not exist.";
      case std::errc::is_a_directory:
        return "cannot write " + quoted + ": it is a folder.";
      case std::errc::file_exists:
        return "cannot create " + quoted + ": a file of that name is already there.";
      default:
        break;
    }
  }
  const char* verb = step == FileStep::kCreate  ? "cannot create "
                     : step == FileStep::kWrite ? "cannot write "
                                                : "cannot replace ";
  return verb + quoted + (error ? ": " + error.message() : std::string()) + ".";
}

std::string LowerExtension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    return {};
  }
  std::string ext = name.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return ext;
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
  error.clear();
#if defined(_WIN32)
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return false;
  }
  return true;
#else
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
#endif
  // A hard link fails when the target exists; then the old name goes.
  if (link(from.c_str(), to.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  if (unlink(from.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
  }
  return true;
#endif
}

}  // namespace s9
