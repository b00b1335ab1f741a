// SPDX-License-Identifier: GPL-3.0-or-later
// The .prg programs file: any number of complete program messages, each
// exactly as it travels on the wire, so a set of programs can be kept on the
// computer and sent back to the sampler later.
//
// Layout (32-bit little-endian numbers): magic D2 C3 20 26, the entry count N,
// N entries of <length L><L message bytes from F0 to F7>, and a trailer that
// holds the total file length, trailer included. An empty file is 12 bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/io/FileLimits.h"
#include "core/program/Program.h"

namespace s9 {

constexpr uint32_t kPrgMagic = 0x2620C3D2;
constexpr uint32_t kMaxPrgEntries = 100;
constexpr uint64_t kPrgHeaderLength = 8;   // magic and count
constexpr uint64_t kPrgTrailerLength = 4;  // total length
constexpr uint64_t kEmptyPrgFileLength = kPrgHeaderLength + kPrgTrailerLength;
// The largest file a reader takes (the most entries, each as long as can be).
static_assert(kMaxPrgFileBytes ==
              kEmptyPrgFileLength + kMaxPrgEntries * (4 + uint64_t{kMaxProgramMessageLength}));

// An entry as the editor lists it: the program's name and the file offset of
// the entry's length field.
struct PrgEntryName {
  std::string name;
  uint64_t offset = 0;

  bool operator==(const PrgEntryName&) const = default;
};

// Writes a .prg file in one pass as programs come in: Begin with the count,
// Add each message, Finish with the trailer. Each returns 0 or false on a
// failed write.
class PrgWriter {
 public:
  explicit PrgWriter(RandomAccessFile& file) : file_(file) {}
  bool WriteMagic();
  bool WriteCount(uint32_t count);
  bool WriteLength(uint32_t length);
  bool WriteMessage(std::span<const uint8_t> message);
  bool WriteTrailer();

 private:
  RandomAccessFile& file_;
  uint64_t position_ = 0;
};

// Writes a whole file from offset 0 on a new, empty file. Returns its length,
// or -1 (also, before writing anything, for more than kMaxPrgEntries programs,
// which no reader would take).
int64_t WritePrgFile(RandomAccessFile& file, const std::vector<std::vector<uint8_t>>& programs);

// On an empty file: the magic, a count of 0 and a trailer of 12. 0, or -1.
int CreateEmptyPrgFile(RandomAccessFile& file);

// Appends one program message (at least 225 bytes) right after the last
// entry; bytes of no entry before the trailer stay, behind the new entry.
// Returns its length, or -2 too short; -3 to -7 a failed read or write (-3
// also for entries that run into the trailer); kPrgFileFull, before anything
// is written, when the file holds kMaxPrgEntries programs already.
constexpr int kPrgFileFull = -8;
int AppendProgToFile(RandomAccessFile& file, std::span<const uint8_t> message);

// Lists the entries. 0, or: -2 no file; -3 trailer unreadable; -4 trailer is
// not the file length; -5 magic unreadable; -6 wrong magic; -7 count
// unreadable; -8 more than 100 entries; -9 an entry length unreadable; -10 an
// entry over 4565 bytes; -12 entry bytes unreadable; -13 no BEX; -14 no EEX;
// -15 an entry too short to hold a program name.
int ReadNamesInPrgFile(ByteSource* file, std::vector<PrgEntryName>& names);

// Reads the entry at `offset` into `out`. Its length, or -2 no file; -3 length
// unreadable; -4 over 4565 bytes; -5 message unreadable.
int ReadProgFromFile(ByteSource* file, uint64_t offset,
                     std::span<uint8_t, kMaxProgramMessageLength> out);

// Writes the file `from` without the entry at `offset` into the new, empty
// file `to`. The new length, or DeleteProgFromFile's codes: -2, -3 and -5 to
// -12.
int64_t CopyPrgWithout(ByteSource& from, RandomAccessFile& to, uint64_t offset);

// Removes the entry at `offset` by writing the rest to a new file beside it
// (path + ".tmp", or the next free name) and then putting that in place of the file in one atomic
// rename (FileReplacement: a link stays a link, the file keeps its permissions and owner), so the
// programs are never only under the temporary name and the old file stays
// whole on any failure. `file` is reopened on the new contents. The new
// length, or: -2 wrong magic; -3 no entries; -4 temporary file not created
// (or `path` is no regular file); -5/-6 copying
// before the entry; -7 no entry at that offset; -8 the entry runs past the
// end; -9/-10 copying after it; -11 trailer; -12 count; -13 the file cannot be
// opened again; -14 the new contents could not replace the file (they stay in
// the temporary file).
int64_t DeleteProgFromFile(const std::filesystem::path& path, RandomAccessFile& file,
                           uint64_t offset);

}  // namespace s9
