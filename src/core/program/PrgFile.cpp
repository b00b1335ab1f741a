// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/PrgFile.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "core/codec/LittleEndian.h"
#include "core/codec/S9utils.h"
#include "core/io/File.h"

namespace s9 {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

// The program name of an entry: ten byte pairs at message offset 7, cut at a
// NUL, without trailing blanks or control characters.
std::string EntryName(const uint8_t* message) {
  // The cast to unsigned char matters where char is signed: bytes from 0x80 up would otherwise
  // compare as negative and be trimmed as if they were control characters.
  std::string name;
  for (std::size_t i = 0; i < kNameLength; ++i) {
    const char c = static_cast<char>(DecodeByte(message + kProgramNameOffset + 2 * i));
    if (c == '\0') {
      break;
    }
    name += c;
  }
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') {
    name.pop_back();
  }
  return name;
}

// Copies the half-open range [begin, end) in pieces of at most kCopyChunk bytes, so memory use
// does not grow with the file. An empty range succeeds without reading. The caller passes its own
// codes for read and write failures, and error is set only when false is returned.
bool CopyRange(ByteSource& from, uint64_t begin, uint64_t end, RandomAccessFile& to,
               uint64_t toOffset, int readError, int writeError, int& error) {
  std::vector<uint8_t> chunk(kCopyChunk);
  for (uint64_t pos = begin; pos < end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kCopyChunk, end - pos));
    if (!from.ReadAt(pos, chunk.data(), n)) {
      error = readError;
      return false;
    }
    if (!to.WriteAt(toOffset + (pos - begin), chunk.data(), n)) {
      error = writeError;
      return false;
    }
    pos += n;
  }
  return true;
}

// The number of programs in a file that a program is to be taken out of: -2
// when it is not a .prg file, -3 when it holds none.
int ReadProgramCount(ByteSource& from, uint32_t& count) {
  uint32_t magic = 0;
  if (!from.ReadU32(0, magic) || magic != kPrgMagic) {
    return -2;
  }
  if (!from.ReadU32(4, count) || count == 0) {
    return -3;
  }
  return 0;
}

}  // namespace

bool PrgWriter::WriteMagic() {
  return WriteLength(kPrgMagic);
}

bool PrgWriter::WriteCount(uint32_t count) {
  // A file of more programs would lock every one of them out of the editor.
  return count <= kMaxPrgEntries && WriteLength(count);
}

// Every 32-bit number of the file goes through here, the magic, count and trailer as well as entry
// lengths. The position moves only after a successful write.
bool PrgWriter::WriteLength(uint32_t length) {
  if (!file_.WriteU32At(position_, length)) {
    return false;
  }
  position_ += 4;
  return true;
}

bool PrgWriter::WriteMessage(std::span<const uint8_t> message) {
  if (!file_.WriteAt(position_, message.data(), message.size())) {
    return false;
  }
  position_ += message.size();
  return true;
}

// The trailer counts its own four bytes, hence the + 4: with no entries the position is 8 and the
// value written is 12.
bool PrgWriter::WriteTrailer() {
  return WriteLength(static_cast<uint32_t>(position_ + 4));
}

int64_t WritePrgFile(RandomAccessFile& file, const std::vector<std::vector<uint8_t>>& programs) {
  if (programs.size() > kMaxPrgEntries) {
    return -1;
  }
  PrgWriter writer(file);
  if (!writer.WriteMagic() || !writer.WriteCount(static_cast<uint32_t>(programs.size()))) {
    return -1;
  }
  for (const auto& message : programs) {
    if (!writer.WriteLength(static_cast<uint32_t>(message.size())) ||
        !writer.WriteMessage(message)) {
      return -1;
    }
  }
  if (!writer.WriteTrailer()) {
    return -1;
  }
  // This is the file's size, not the writer's position, so the two agree only if the file was
  // empty at the start. CreateEmptyPrgFile relies on that and fails on any size other than 12.
  return static_cast<int64_t>(file.Size());
}

int CreateEmptyPrgFile(RandomAccessFile& file) {
  return WritePrgFile(file, {}) == static_cast<int64_t>(kEmptyPrgFileLength) ? 0 : -1;
}

int AppendProgToFile(RandomAccessFile& file, std::span<const uint8_t> message) {
  if (message.size() < kMinProgramMessageLength) {
    return -2;
  }
  // The count is checked before a byte is written: a 101st entry would make
  // the file unreadable and lock all its programs out of the editor.
  uint32_t count = 0;
  if (!file.ReadU32(4, count)) {
    return -6;
  }
  if (count >= kMaxPrgEntries) {
    return kPrgFileFull;
  }
  const uint64_t size = file.Size();
  if (size < kEmptyPrgFileLength) {
    return -3;
  }
  const uint64_t trailerAt = size - kPrgTrailerLength;
  // Readers find an entry where the one before it ends, not at the trailer:
  // a file may hold bytes of no entry between its last entry and its trailer
  // (another writer's), and an entry written at the trailer would then be
  // read from those bytes. So the new entry goes right after the last one,
  // and what followed moves up behind it, kept as it was.
  uint64_t end = kPrgHeaderLength;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!file.ReadU32(end, length) || length > kMaxProgramMessageLength) {
      return -3;
    }
    end += 4 + static_cast<uint64_t>(length);
  }
  if (end > trailerAt) {
    return -3;
  }
  const uint32_t length = static_cast<uint32_t>(message.size());
  const uint64_t shift = 4 + static_cast<uint64_t>(length);
  // From the back, so that nothing is overwritten before it has moved.
  std::vector<uint8_t> chunk(kCopyChunk);
  for (uint64_t left = trailerAt - end; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kCopyChunk, left));
    left -= n;
    if (!file.ReadAt(end + left, chunk.data(), n) ||
        !file.WriteAt(end + left + shift, chunk.data(), n)) {
      return -4;
    }
  }
  if (!file.WriteU32At(end, length)) {
    return -3;
  }
  if (!file.WriteAt(end + 4, message.data(), message.size())) {
    return -4;
  }
  if (!file.WriteU32At(trailerAt + shift, static_cast<uint32_t>(size + shift))) {
    return -5;
  }
  if (!file.WriteU32At(4, count + 1)) {
    return -7;
  }
  return static_cast<int>(length);
}

// Appends to names without clearing it, and entries found before a failure stay in it, so a caller
// that wants only a complete list must clear it itself.
int ReadNamesInPrgFile(ByteSource* file, std::vector<PrgEntryName>& names) {
  if (!file) {
    return -2;
  }
  try {
    const uint64_t size = file->Size();
    uint32_t trailer = 0;
    if (size < kPrgTrailerLength || !file->ReadU32(size - kPrgTrailerLength, trailer)) {
      return -3;
    }
    // Comparing the trailer with the real size rejects a truncated or extended file before any
    // entry is read.
    if (trailer != size) {
      return -4;
    }
    uint32_t magic = 0;
    if (!file->ReadU32(0, magic)) {
      return -5;
    }
    if (magic != kPrgMagic) {
      return -6;
    }
    uint32_t count = 0;
    if (!file->ReadU32(4, count)) {
      return -7;
    }
    if (count > kMaxPrgEntries) {
      return -8;
    }
    // One buffer of the largest message size serves every entry; the length test below keeps each
    // read within it.
    std::vector<uint8_t> message(kMaxProgramMessageLength);
    uint64_t pos = kPrgHeaderLength;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (!file->ReadU32(pos, length)) {
        return -9;
      }
      if (length > kMaxProgramMessageLength) {
        return -10;
      }
      // The minimum makes sure the whole name comes from this entry and not from bytes a previous
      // one left in the shared buffer. It also rules out length 0, for which message[length - 1]
      // would be out of range.
      if (length < kProgramNameOffset + kNameWireBytes) {
        return -15;
      }
      if (!file->ReadAt(pos + 4, message.data(), length)) {
        return -12;
      }
      if (message[0] != BEX) {
        return -13;
      }
      if (message[length - 1] != EEX) {
        return -14;
      }
      names.push_back({EntryName(message.data()), pos});
      pos += 4 + static_cast<uint64_t>(length);
    }
    // bad_alloc derives from std::exception, so its handler has to come first to keep its own
    // code.
    return 0;
  } catch (const std::bad_alloc&) {
    return -11;
  } catch (const std::exception&) {
    return -100;
  }
}

// Checks only that the length fits the buffer; the message bytes are not examined. A stored length
// of 0 is returned as 0, which ProgFromFileToGui treats as a failure.
int ReadProgFromFile(ByteSource* file, uint64_t offset,
                     std::span<uint8_t, kMaxProgramMessageLength> out) {
  if (!file) {
    return -2;
  }
  uint32_t length = 0;
  if (!file->ReadU32(offset, length)) {
    return -3;
  }
  if (length > kMaxProgramMessageLength) {
    return -4;
  }
  if (!file->ReadAt(offset + 4, out.data(), length)) {
    return -5;
  }
  return static_cast<int>(length);
}

int64_t CopyPrgWithout(ByteSource& from, RandomAccessFile& to, uint64_t offset) {
  try {
    uint32_t count = 0;
    if (const int code = ReadProgramCount(from, count); code != 0) {
      return code;
    }
    // The offset must be one of the entries: walk them to find it.
    const uint64_t size = from.Size();
    uint64_t pos = kPrgHeaderLength;
    uint32_t length = 0;
    for (uint32_t i = 0;; ++i) {
      if (i == count || !from.ReadU32(pos, length)) {
        return -7;
      }
      if (pos == offset) {
        break;
      }
      pos += 4 + static_cast<uint64_t>(length);
    }
    const uint64_t after = offset + 4 + static_cast<uint64_t>(length);
    if (size < kPrgTrailerLength || after > size - kPrgTrailerLength) {
      return -8;
    }
    int error = 0;
    if (!CopyRange(from, 0, offset, to, 0, -5, -6, error) ||
        !CopyRange(from, after, size, to, offset, -9, -10, error)) {
      return error;
    }
    const uint64_t newSize = size - (after - offset);
    if (!to.WriteU32At(newSize - kPrgTrailerLength, static_cast<uint32_t>(newSize))) {
      return -11;
    }
    if (!to.WriteU32At(4, count - 1)) {
      return -12;
    }
    return static_cast<int64_t>(newSize);
  } catch (const std::exception&) {
    return -100;
  }
}

int64_t DeleteProgFromFile(const std::filesystem::path& path, RandomAccessFile& file,
                           uint64_t offset) {
  try {
    uint32_t count = 0;
    if (const int code = ReadProgramCount(file, count); code != 0) {
      return code;
    }
    FileReplacement replacement(path, ExistingFile::kReplace);
    RandomAccessFile tmp;
    if (replacement.Prepare() || !replacement.Create(tmp)) {
      return -4;
    }
    const int64_t newSize = CopyPrgWithout(file, tmp, offset);
    if (newSize < 0 || !tmp.Close()) {
      tmp.Close();
      replacement.Discard();
      return newSize < 0 ? newSize : -11;
    }
    // One atomic rename puts the new contents in place; until it succeeds the
    // old file is untouched.
    file.Close();
    const bool replaced = !replacement.Commit();
    if (!replaced) {
      // The rewritten programs stay under the temporary name.
      replacement.KeepTemporaryFile();
    }
    if (!file.Open(replacement.Target(), RandomAccessFile::Mode::kReadWrite)) {
      return -13;
    }
    if (!replaced) {
      return -14;
    }
    return newSize;
  } catch (const std::exception&) {
    return -100;
  }
}

}  // namespace s9
