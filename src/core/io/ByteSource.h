// SPDX-License-Identifier: GPL-3.0-or-later
// Random-access reading for the file parsers. The parsers read through this
// interface, so tests and fuzzers can hand them bytes in memory while the
// commands hand them files of any size without loading them whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

namespace s9 {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() = 0;
  // Reads exactly n bytes at offset; false when fewer are there.
  virtual bool ReadAt(uint64_t offset, uint8_t* out, std::size_t n) = 0;

  // A little-endian 32-bit value at offset.
  bool ReadU32(uint64_t offset, uint32_t& value);
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, uint8_t* out, std::size_t n) override;

 private:
  std::span<const uint8_t> bytes_;
};

// A file opened for reading, or for reading and writing.
class RandomAccessFile : public ByteSource {
 public:
  enum class Mode {
    kRead,         // existing file, read only
    kReadWrite,    // existing file, read and write
    kCreateEmpty,  // a new empty file, or an existing one emptied
    kCreateNew,    // a new empty file; fails when anything is at the path
  };

  RandomAccessFile() = default;
  ~RandomAccessFile() override { Close(); }
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  bool Open(const std::filesystem::path& path, Mode mode);
  bool IsOpen() const { return file_ != nullptr; }
  // True when everything written reached the file.
  bool Close();

  uint64_t Size() override;
  bool ReadAt(uint64_t offset, uint8_t* out, std::size_t n) override;
  bool WriteAt(uint64_t offset, const uint8_t* bytes, std::size_t n);
  bool WriteU32At(uint64_t offset, uint32_t value);
  // What the system said about the first failure to open, write or close;
  // empty while nothing failed.
  std::error_code Error() const { return error_; }

 private:
  bool SeekTo(uint64_t offset);
  void Fail();

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::error_code error_;
};

}  // namespace s9
