// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io/File.h"

#include "core/io/ByteSource.h"

#include <algorithm>
#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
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
  if (!file_) {
    return false;
  }
  // A seek writes out what is buffered first: a full disk can show here.
  if (std::fseek(file_, offset, SEEK_SET) != 0) {
    Fail();
    return false;
  }
  return true;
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

namespace {

class FileErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "s9link file"; }
  std::string message(int value) const override {
    switch (static_cast<FileErrc>(value)) {
      case FileErrc::kNotRegularFile:
        return "it is not a regular file (a device, a pipe, a socket or a folder)";
      case FileErrc::kTooLarge:
        return "it is too large for a file of its kind";
      case FileErrc::kBrokenLink:
        return "it is a symbolic link to a file that does not exist";
    }
    return "unknown file error";
  }
};

std::error_code LastError() {
  return {errno, std::generic_category()};
}

}  // namespace

const std::error_category& FileCategory() {
  static const FileErrorCategory category;
  return category;
}

std::error_code MakeError(FileErrc e) {
  return {static_cast<int>(e), FileCategory()};
}

std::string DescribeFileError(const std::error_code& error, const std::filesystem::path& path,
                              FileStep step) {
  const std::string quoted = "\"" + path.string() + "\"";
  if (error.category() == FileCategory()) {
    const char* verb = step == FileStep::kRead      ? "cannot read "
                       : step == FileStep::kReplace ? "cannot replace "
                                                    : "cannot write ";
    return verb + quoted + ": " + error.message() + ".";
  }
  if (step == FileStep::kRead) {
    if (error == std::errc::no_such_file_or_directory) {
      return "cannot read " + quoted + ": there is no such file.";
    }
    return "cannot read " + quoted + (error ? ": " + error.message() : std::string()) + ".";
  }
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
  // kRead was answered above.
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

std::FILE* OpenRegularFile(const std::filesystem::path& path, bool writable,
                           std::error_code& error) {
  error.clear();
  // Opening a device can have effects of its own (a serial port's lines
  // change), and a pipe would block the open.
  const auto status = std::filesystem::status(path, error);
  if (error) {
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = MakeError(FileErrc::kNotRegularFile);
    return nullptr;
  }
#if defined(_WIN32)
  std::FILE* file = OpenFile(path, writable ? "r+b" : "rb");
  if (file == nullptr) {
    error = LastError();
  }
  return file;
#else
  // Something else may take the name's place meanwhile: what was opened is
  // checked again, and the open never blocks or makes it our terminal.
  const int fd =
      open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = LastError();
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = LastError();
  } else if (!S_ISREG(st.st_mode)) {
    error = MakeError(FileErrc::kNotRegularFile);
  }
  if (error) {
    close(fd);
    return nullptr;
  }
  // Regular files never block; the flag is cleared all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, writable ? "r+b" : "rb");
  if (file == nullptr) {
    error = LastError();
    close(fd);
  }
  return file;
#endif
}

std::error_code ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes,
                                std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::error_code ec;
  std::FILE* file = OpenRegularFile(path, false, ec);
  if (file == nullptr) {
    return ec;
  }
  // A file over the limit is refused before it is read.
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > maxBytes) {
    std::fclose(file);
    return MakeError(FileErrc::kTooLarge);
  }
  if (!ec) {
    bytes.reserve(static_cast<std::size_t>(size));
  }
  // The size can change while the file is read: never take more than the
  // limit allows, whatever the file said. One byte beyond the limit is asked
  // for, to tell a file that ends at the limit from one that goes on.
  constexpr std::size_t kChunk = 64 * 1024;
  std::error_code result;
  for (;;) {
    const std::size_t old = bytes.size();
    const uint64_t room = maxBytes - old;
    const std::size_t want = room >= kChunk ? kChunk : static_cast<std::size_t>(room) + 1;
    bytes.resize(old + want);
    const std::size_t got = std::fread(bytes.data() + old, 1, want, file);
    bytes.resize(old + got);
    if (bytes.size() > maxBytes) {
      result = MakeError(FileErrc::kTooLarge);
      break;
    }
    if (got < want) {
      if (std::ferror(file)) {
        result = LastError();
      }
      break;
    }
  }
  std::fclose(file);
  if (result) {
    bytes.clear();
    bytes.shrink_to_fit();
  }
  return result;
}

std::error_code CheckWriteTarget(const std::filesystem::path& path, ExistingFile existing) {
  std::error_code ec;
  const auto linkStatus = std::filesystem::symlink_status(path, ec);
  if (linkStatus.type() == std::filesystem::file_type::not_found) {
    return {};
  }
  if (ec) {
    return ec;
  }
  // A link is judged by the file it names, which must be a regular file too;
  // a link to nothing is not followed into a new file.
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    return MakeError(FileErrc::kBrokenLink);
  }
  if (ec) {
    return ec;
  }
  if (!std::filesystem::is_regular_file(status)) {
    return MakeError(FileErrc::kNotRegularFile);
  }
  if (existing == ExistingFile::kRefuse) {
    return std::make_error_code(std::errc::file_exists);
  }
  return {};
}

namespace {

// The first temporary name is "<name>.tmp"; when that is taken, "<name>.1.tmp"
// and on. So many taken names mean something is wrong with the folder.
constexpr int kTemporaryNames = 100;

std::filesystem::path TemporaryName(const std::filesystem::path& target, int attempt) {
  std::filesystem::path name = target;
  if (attempt > 0) {
    name += "." + std::to_string(attempt);
  }
  name += ".tmp";
  return name;
}

}  // namespace

FileReplacement::FileReplacement(const std::filesystem::path& target, ExistingFile existing)
    : given_(target), target_(target), temp_(TemporaryName(target, 0)), existing_(existing) {}

FileReplacement::~FileReplacement() {
  if (!committed_) {
    Discard();
  }
}

bool FileReplacement::Discard() {
  if (!created_) {
    return true;
  }
  std::error_code ec;
  std::filesystem::remove(temp_, ec);
  created_ = ec.value() != 0;
  return !created_;
}

std::error_code FileReplacement::Prepare() {
  Discard();
  prepared_ = false;
  committed_ = false;
  target_ = given_;
  temp_ = TemporaryName(target_, 0);
  if (const std::error_code ec = CheckWriteTarget(given_, existing_)) {
    return ec;
  }
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(given_, ec))) {
    // Written through: the link's file is replaced and the link stays. The
    // temporary file goes beside that file, on its file system, so that the
    // rename stays one step.
    target_ = std::filesystem::canonical(given_, ec);
    if (ec) {
      return ec;
    }
    temp_ = TemporaryName(target_, 0);
  }
  prepared_ = true;
  return {};
}

template <class OpenNew>
bool FileReplacement::CreateWith(OpenNew openNew) {
  Discard();
  committed_ = false;
  // An exclusive create fails on whatever has the name, a link to nowhere
  // included, so nothing that was there is opened, followed or emptied.
  for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
    const std::filesystem::path name = TemporaryName(target_, attempt);
    const std::error_code error = openNew(name);
    if (!error) {
      temp_ = name;
      created_ = true;
      return true;
    }
    if (error != std::errc::file_exists) {
      temp_ = name;
      return false;
    }
  }
  temp_ = TemporaryName(target_, 0);
  return false;
}

bool FileReplacement::Create(OutputFile& file) {
  return prepared_ && CreateWith([&file](const std::filesystem::path& name) {
           return file.CreateNew(name) ? std::error_code() : file.Error();
         });
}

bool FileReplacement::Create(RandomAccessFile& file) {
  return prepared_ && CreateWith([&file](const std::filesystem::path& name) {
           return file.Open(name, RandomAccessFile::Mode::kCreateNew) ? std::error_code()
                                                                      : file.Error();
         });
}

std::error_code FileReplacement::Commit() {
  std::error_code ec;
  if (existing_ == ExistingFile::kRefuse) {
    RenameNoReplace(temp_, target_, ec);
  } else {
#if !defined(_WIN32)
    // The new file takes the old one's permissions and, where the system
    // lets us (as root), its owner; a file that vanished meanwhile is fine.
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0) {
      if (!S_ISREG(old.st_mode)) {
        return MakeError(FileErrc::kNotRegularFile);
      }
      struct stat now {};
      if (stat(temp_.c_str(), &now) == 0 &&
          (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        [[maybe_unused]] const int owned = chown(temp_.c_str(), old.st_uid, old.st_gid);
      }
      chmod(temp_.c_str(), old.st_mode & 07777);
    }
#else
    const auto status = std::filesystem::status(target_, ec);
    if (!ec && std::filesystem::exists(status)) {
      std::filesystem::permissions(temp_, status.permissions(), ec);
    }
    ec.clear();
#endif
    std::filesystem::rename(temp_, target_, ec);
  }
  committed_ = !ec;
  if (committed_) {
    created_ = false;
  }
  return ec;
}

std::string WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                ExistingFile existing) {
  FileReplacement replacement(path, existing);
  if (const std::error_code ec = replacement.Prepare()) {
    return DescribeFileError(ec, path, FileStep::kReplace);
  }
  OutputFile out;
  if (!replacement.Create(out)) {
    return DescribeFileError(out.Error(), replacement.TempPath(), FileStep::kCreate);
  }
  const bool written = out.Write(bytes.data(), bytes.size());
  if (!out.Close() || !written) {
    return DescribeFileError(out.Error(), replacement.TempPath(), FileStep::kWrite);
  }
  if (const std::error_code ec = replacement.Commit()) {
    return DescribeFileError(ec, path, FileStep::kReplace);
  }
  return {};
}

}  // namespace s9
