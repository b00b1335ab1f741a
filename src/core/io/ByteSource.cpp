// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/codec/LittleEndian.h"
#include "core/io/File.h"

namespace s9 {

// `value` is set only after all four bytes were read, so a failed read leaves the caller's
// variable as it was.
bool ByteSource::ReadU32(uint64_t offset, uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadAt(offset, bytes, sizeof bytes)) {
    return false;
  }
  value = GetLE32(bytes);
  return true;
}

bool MemorySource::ReadAt(uint64_t offset, uint8_t* out, std::size_t n) {
  // Written as a subtraction because offset + n could wrap. With 10 bytes, offset 8 and n 3 fail,
  // since 3 > 2.
  if (offset > bytes_.size() || n > bytes_.size() - offset) {
    return false;
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, out);
  return true;
}

bool RandomAccessFile::Open(const std::filesystem::path& path, Mode mode) {
  Close();
  failed_ = false;
  error_.clear();
  if (mode == Mode::kCreateEmpty || mode == Mode::kCreateNew) {
    file_ = OpenFile(path, mode == Mode::kCreateNew ? "w+bx" : "w+b");
    if (file_ == nullptr) {
      Fail();
    }
    return file_ != nullptr;
  }
  // An existing file is opened only when it is a regular file: a pipe would
  // block the open and every read, a device can be endless.
  file_ = OpenRegularFile(path, mode == Mode::kReadWrite, error_);
  // `error_` already holds the reason from OpenRegularFile; Fail() would replace it with errno.
  failed_ = file_ == nullptr;
  return file_ != nullptr;
}

// Call this straight after the failing call, before errno changes. Later failures keep the first
// error.
void RandomAccessFile::Fail() {
  if (!failed_) {
    error_ = std::error_code(errno, std::generic_category());
  }
  failed_ = true;
}

// An earlier failed write still gives false here, and so does a repeated call.
bool RandomAccessFile::Close() {
  if (!file_) {
    return !failed_;
  }
  // A full disk often shows only here, when the last buffered bytes go out.
  if (std::fflush(file_) != 0) {
    Fail();
  }
  if (std::fclose(file_) != 0) {
    Fail();
  }
  file_ = nullptr;
  return !failed_;
}

bool RandomAccessFile::SeekTo(uint64_t offset) {
  // fseek takes a long, which has 32 bits on Windows: offsets above 2147483647 are refused there.
  if (!file_ || offset > static_cast<uint64_t>(std::numeric_limits<long>::max())) {
    return false;
  }
  return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

// Moves the file position to the end, which is harmless because ReadAt and WriteAt seek first. 0
// means empty, not open or failed.
uint64_t RandomAccessFile::Size() {
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) {
    return 0;
  }
  const long size = std::ftell(file_);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool RandomAccessFile::ReadAt(uint64_t offset, uint8_t* out, std::size_t n) {
  // The seek also lets reads and writes alternate on one stream, as C requires. A failed read
  // leaves `failed_` alone.
  return SeekTo(offset) && std::fread(out, 1, n, file_) == n;
}

// True can mean only buffered; Close() gives the final answer.
bool RandomAccessFile::WriteAt(uint64_t offset, const uint8_t* bytes, std::size_t n) {
  if (!SeekTo(offset) || std::fwrite(bytes, 1, n, file_) != n) {
    Fail();
    return false;
  }
  return true;
}

bool RandomAccessFile::WriteU32At(uint64_t offset, uint32_t value) {
  uint8_t bytes[4];
  PutLE32(value, bytes);
  return WriteAt(offset, bytes, sizeof bytes);
}

}  // namespace s9
