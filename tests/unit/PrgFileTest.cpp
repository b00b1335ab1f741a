// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/codec/LittleEndian.h"
#include "core/program/PrgFile.h"
#include "support/Bytes.h"
#include "support/Records.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::Hex;
using test::ProgramMessage;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The bytes of a .prg file holding these entries, with the right trailer.
std::vector<uint8_t> PrgBytes(const std::vector<std::vector<uint8_t>>& entries,
                              uint32_t count = UINT32_MAX) {
  // The first eight bytes are the magic at offset 0 and the entry count at offset 4, both
  // little-endian, and the entries start at offset 8.
  std::vector<uint8_t> out(8);
  PutLE32(kPrgMagic, out.data());
  // The default UINT32_MAX means the true number of entries. Another value is written as it
  // stands, which lets a test build a file whose count disagrees with its contents.
  PutLE32(count == UINT32_MAX ? static_cast<uint32_t>(entries.size()) : count, &out[4]);
  for (const auto& e : entries) {
    // Each entry is a four-byte little-endian length followed by that many message bytes. The
    // length does not count its own four bytes.
    uint8_t len[4];
    PutLE32(static_cast<uint32_t>(e.size()), len);
    out.insert(out.end(), len, len + 4);
    out.insert(out.end(), e.begin(), e.end());
  }
  uint8_t trailer[4];
  // The trailer holds the size of the whole file, its own four bytes included, hence the + 4.
  // Without entries that is 8 + 4 = 12; with one message of 225 bytes it is 8 + 4 + 225 + 4 = 241.
  PutLE32(static_cast<uint32_t>(out.size() + 4), trailer);
  out.insert(out.end(), trailer, trailer + 4);
  return out;
}

// Runs the reader on bytes in memory and passes its code on: 0 for a valid file, a negative number
// for a refused one.
int ReadNames(const std::vector<uint8_t>& bytes, std::vector<PrgEntryName>& names) {
  MemorySource source(bytes);
  return ReadNamesInPrgFile(&source, names);
}

TEST(PrgFile, EmptyFileAndAppend) {
  TempDir dir;
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(dir / "a.prg", RandomAccessFile::Mode::kCreateEmpty));
  ASSERT_EQ(CreateEmptyPrgFile(file), 0);
  file.Close();
  // Four bytes of magic, a count of 0, and the trailer 0x0C, which is the 12 bytes of the file
  // itself.
  EXPECT_EQ(ReadFileBytes(dir / "a.prg"), Hex("D2 C3 20 26 00 00 00 00 0C 00 00 00"));

  ASSERT_TRUE(file.Open(dir / "a.prg", RandomAccessFile::Mode::kReadWrite));
  const auto prog = ProgramMessage("PIANO");
  ASSERT_EQ(prog.size(), 225u);
  // The result is the length of the message, not the size of the file or of the entry with its
  // length field.
  EXPECT_EQ(AppendProgToFile(file, prog), 225);
  file.Close();
  const auto bytes = ReadFileBytes(dir / "a.prg");
  EXPECT_EQ(bytes, PrgBytes({prog}));
  EXPECT_EQ(bytes.size(), 241u);
  EXPECT_EQ(GetLE32(&bytes[4]), 1u);
  EXPECT_EQ(GetLE32(&bytes[8]), 225u);
  // The one entry ends at 8 + 4 + 225 = 237, so the trailer stands there and must have grown from
  // 12 to 241.
  EXPECT_EQ(GetLE32(&bytes[237]), 241u);
}

// The entries, then bytes of no entry before the trailer (another writer's
// padding), with the trailer that makes the file valid.
std::vector<uint8_t> PrgBytesWithSpare(const std::vector<std::vector<uint8_t>>& entries,
                                       const std::vector<uint8_t>& spare) {
  std::vector<uint8_t> out = PrgBytes(entries);
  // The spare bytes go in front of the old trailer, which stays last but now states too small a
  // size. It is rewritten from the new size: no entry and 3 spare bytes give 15.
  out.insert(out.end() - 4, spare.begin(), spare.end());
  PutLE32(static_cast<uint32_t>(out.size()), &out[out.size() - 4]);
  return out;
}

// A new entry written at the trailer of such a file would be read from its
// spare bytes, and the file would lock every program out: it goes right after
// the last entry, and the spare bytes stay behind it as they were.
TEST(PrgFile, AppendGoesAfterTheLastEntryWhateverStandsBeforeTheTrailer) {
  const auto a = ProgramMessage("A");
  const auto b = ProgramMessage("B", 2);
  // Shorter than a length field, shorter and longer than the new entry, and
  // longer than one chunk of the copy.
  for (const std::size_t spareBytes : {0, 1, 3, 16, 400, 70000}) {
    // Without an entry the new one has to land at offset 8, directly behind the header, so this
    // covers the append that has no last entry to follow.
    for (const bool empty : {false, true}) {
      SCOPED_TRACE(std::to_string(spareBytes) +
                   (empty ? " spare bytes, no entry" : " spare bytes"));
      std::vector<uint8_t> spare(spareBytes);
      for (std::size_t i = 0; i < spare.size(); ++i) {
        // The pattern starts 1, 14, 27 and takes 256 steps to repeat, so spare bytes moved to a
        // slightly wrong place do not compare equal.
        spare[i] = static_cast<uint8_t>(i * 13 + 1);
      }
      const std::vector<std::vector<uint8_t>> before =
          empty ? std::vector<std::vector<uint8_t>>{} : std::vector<std::vector<uint8_t>>{a};
      TempDir dir;
      WriteFileBytes(dir / "a.prg", PrgBytesWithSpare(before, spare));
      std::vector<PrgEntryName> names;
      // Makes sure of the starting point: the reader accepts spare bytes, so a failure further
      // down comes from the append.
      ASSERT_EQ(ReadNames(ReadFileBytes(dir / "a.prg"), names), 0) << "a valid file";
      RandomAccessFile file;
      ASSERT_TRUE(file.Open(dir / "a.prg", RandomAccessFile::Mode::kReadWrite));
      EXPECT_EQ(AppendProgToFile(file, b), static_cast<int>(b.size()));
      file.Close();
      auto after = before;
      after.push_back(b);
      const auto bytes = ReadFileBytes(dir / "a.prg");
      // Comparing whole files checks the count, the new entry, the moved spare bytes and the new
      // trailer at once.
      EXPECT_EQ(bytes, PrgBytesWithSpare(after, spare));
      names.clear();
      ASSERT_EQ(ReadNames(bytes, names), 0);
      ASSERT_EQ(names.size(), after.size());
      EXPECT_EQ(names.back().name, "B");
    }
  }
}

// Entries that run into the trailer: nothing is written.
TEST(PrgFile, AppendRefusesEntriesThatRunIntoTheTrailer) {
  TempDir dir;
  auto bytes = PrgBytes({ProgramMessage("A")});
  // The one entry ends at 237, so a second one would have to begin where the trailer stands. The
  // trailer itself is still right, so only walking the entries shows the damage.
  PutLE32(2, &bytes[4]);  // a count the entries do not fill
  WriteFileBytes(dir / "a.prg", bytes);
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(dir / "a.prg", RandomAccessFile::Mode::kReadWrite));
  EXPECT_EQ(AppendProgToFile(file, ProgramMessage("B")), -3);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir / "a.prg"), bytes);
}

TEST(PrgFile, WriteReplacesALongerFileCompletely) {
  TempDir dir;
  // The old file has 12 + 229 + 369 + 509 = 1119 bytes and the new one 381, so old bytes left
  // behind the new trailer would show in the comparison.
  WriteFileBytes(dir / "a.prg",
                 PrgBytes({ProgramMessage("A"), ProgramMessage("B"), ProgramMessage("C")}));
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(dir / "a.prg", RandomAccessFile::Mode::kCreateEmpty));
  // The result is the size of the whole file: 12 bytes of header and trailer, 4 of length field,
  // and 365 of a message with two keygroups.
  EXPECT_EQ(WritePrgFile(file, {ProgramMessage("NEW", 2)}), 12 + 4 + 365);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir / "a.prg"), PrgBytes({ProgramMessage("NEW", 2)}));
}

// A 101st entry would lock every program of the file out of every reader
// (ReadNamesInPrgFile refuses such a file): the writers refuse it first.
TEST(PrgFile, NoWriterGoesBeyondAHundredPrograms) {
  TempDir dir;
  const std::vector<std::vector<uint8_t>> hundred(100, ProgramMessage("X"));
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(dir / "many.prg", RandomAccessFile::Mode::kCreateNew));
  auto tooMany = hundred;
  tooMany.push_back(ProgramMessage("Y"));
  // The count is checked before the first write, so the same open file is still empty and can take
  // the hundred programs next.
  EXPECT_EQ(WritePrgFile(file, tooMany), -1);
  EXPECT_EQ(file.Size(), 0u) << "nothing was written";
  EXPECT_EQ(WritePrgFile(file, hundred), static_cast<int64_t>(PrgBytes(hundred).size()));
  file.Close();
  // A full file of 32-keygroup programs takes 12 + 100 * (4 + 4565) = 456912 bytes, and the size
  // limit must leave room for it.
  EXPECT_LE(PrgBytes(std::vector<std::vector<uint8_t>>(100, ProgramMessage("X", 32))).size(),
            kMaxPrgFileBytes);

  const std::vector<uint8_t> full = PrgBytes(hundred);
  WriteFileBytes(dir / "full.prg", full);
  ASSERT_TRUE(file.Open(dir / "full.prg", RandomAccessFile::Mode::kReadWrite));
  EXPECT_EQ(AppendProgToFile(file, ProgramMessage("Y")), kPrgFileFull);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir / "full.prg"), full) << "unchanged";

  const std::vector<std::vector<uint8_t>> ninetyNine(99, ProgramMessage("X"));
  WriteFileBytes(dir / "almost.prg", PrgBytes(ninetyNine));
  ASSERT_TRUE(file.Open(dir / "almost.prg", RandomAccessFile::Mode::kReadWrite));
  // The hundredth program is still accepted, and the result equals the file written in one go, so
  // appending and writing agree on the layout.
  EXPECT_EQ(AppendProgToFile(file, ProgramMessage("X")), 225);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir / "almost.prg"), full);
}

TEST(PrgFile, ReadNamesListsEntriesWithOffsets) {
  // An offset points at the length field of an entry, not at its message: 8, then 8 + 4 + 225 =
  // 237, then 237 + 4 + 4565 = 4806. Blanks at the end of a name are dropped, and an empty name is
  // still listed.
  std::vector<PrgEntryName> names;
  const auto bytes =
      PrgBytes({ProgramMessage("PIANO  "), ProgramMessage("BASS", 32), ProgramMessage("")});
  ASSERT_EQ(ReadNames(bytes, names), 0);
  EXPECT_EQ(names, (std::vector<PrgEntryName>{
                       {"PIANO", 8}, {"BASS", 8 + 4 + 225}, {"", 8 + 4 + 225 + 4 + 4565}}));

  // A message with 32 keygroups fills this buffer exactly, which is why the whole array can be
  // compared below.
  std::array<uint8_t, kMaxProgramMessageLength> message{};
  MemorySource source(bytes);
  EXPECT_EQ(ReadProgFromFile(&source, names[1].offset, message), 4565);
  EXPECT_EQ(std::vector<uint8_t>(message.begin(), message.end()), ProgramMessage("BASS", 32));
  // Only two bytes are left at this offset, too few for a length field.
  EXPECT_EQ(ReadProgFromFile(&source, bytes.size() - 2, message), -3);
  EXPECT_EQ(ReadProgFromFile(nullptr, 8, message), -2);
}

TEST(PrgFile, ReadNamesRefusesDamagedFiles) {
  const auto one = PrgBytes({ProgramMessage("A")});
  // The last four bytes are now read one place further on and no longer give the file's size.
  auto appended = one;
  appended.push_back(0);
  auto wrongMagic = one;
  wrongMagic[0] = 0xD3;
  auto noBex = PrgBytes({ProgramMessage("A")});
  // Offset 12 is the first byte of the first message, behind 8 bytes of header and 4 of length; 12
  // + 224 below is the last of its 225 bytes.
  noBex[12] = 0x00;
  auto noEex = PrgBytes({ProgramMessage("A")});
  noEex[12 + 224] = 0x00;
  auto tooLong = ProgramMessage("A", 32);
  // One byte put inside the longest message makes 4566 and leaves its first and last bytes alone,
  // so the length is the only thing wrong.
  tooLong.insert(tooLong.begin() + 100, 0x00);
  std::vector<std::vector<uint8_t>> hundredOne(101, ProgramMessage("X"));
  auto runsPast = PrgBytes({ProgramMessage("A")});
  // The entry claims 300 bytes where only 229 follow its length field, trailer included. The
  // file's size and trailer still agree.
  PutLE32(300, &runsPast[8]);
  // Damage that breaks one rule at a time, so that the code tells which check refused the file.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {
      {"one byte appended", appended, -4},
      {"trailer one short", std::vector<uint8_t>(one.begin(), one.end() - 1), -4},
      {"too short for a trailer", Hex("0C 00"), -3},
      {"wrong magic", wrongMagic, -6},
      {"101 entries", PrgBytes(hundredOne), -8},
      {"count says more than there is", PrgBytes({ProgramMessage("A")}, 2), -12},
      {"entry of 4566 bytes", PrgBytes({tooLong}), -10},
      {"entry too short for a name", PrgBytes({Hex("F0 00 F7")}), -15},
      {"entry runs past the end", runsPast, -12},
      {"no BEX", noBex, -13},
      {"no EEX", noEex, -14},
  };
  for (const auto& c : cases) {
    std::vector<PrgEntryName> names;
    EXPECT_EQ(ReadNames(c.bytes, names), c.code) << c.what;
  }
}

TEST(PrgFile, ReadNamesAcceptsTheLimits) {
  std::vector<PrgEntryName> names;
  EXPECT_EQ(ReadNames(PrgBytes({}), names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ReadNames(PrgBytes(std::vector<std::vector<uint8_t>>(100, ProgramMessage("X"))), names),
            0);
  EXPECT_EQ(names.size(), 100u);
  names.clear();
  EXPECT_EQ(ReadNames(PrgBytes({ProgramMessage("BIG", 32)}), names), 0);
}

// Starts each test with an open file of three entries of different lengths (225, 365 and 505
// bytes) and their offsets 8, 237 and 606. The folder is declared before the path, because members
// are initialised in that order and the path is built from it.
class PrgDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(path, PrgBytes({a, b, c}));
    ASSERT_TRUE(file.Open(path, RandomAccessFile::Mode::kReadWrite));
    ASSERT_EQ(ReadNamesInPrgFile(&file, names), 0);
  }

  TempDir dir;
  std::filesystem::path path = dir / "progs.prg";
  std::vector<uint8_t> a = ProgramMessage("A"), b = ProgramMessage("B", 2),
                       c = ProgramMessage("C", 3);
  RandomAccessFile file;
  std::vector<PrgEntryName> names;
};

TEST_F(PrgDelete, MiddleEntryKeepsTheOthersByteForByte) {
  // The result is the new size of the file: 1119 bytes less the 4 + 365 of the middle entry leaves
  // 750.
  const int64_t size = DeleteProgFromFile(path, file, names[1].offset);
  EXPECT_EQ(size, static_cast<int64_t>(PrgBytes({a, c}).size()));
  EXPECT_TRUE(file.IsOpen()) << "the handle is open on the new contents";
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), PrgBytes({a, c}));
  EXPECT_FALSE(std::filesystem::exists(dir / "progs.prg.tmp"));
}

TEST_F(PrgDelete, AllEntriesOneByOneLeaveTheEmptyFile) {
  // The names are read again in each round through the same handle, which must therefore be usable
  // after every deletion. The last round still returns 12, the size of an empty file, so success
  // stays above zero.
  for (int i = 0; i < 3; ++i) {
    std::vector<PrgEntryName> now;
    ASSERT_EQ(ReadNamesInPrgFile(&file, now), 0);
    ASSERT_GT(DeleteProgFromFile(path, file, now.back().offset), 0);
  }
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), Hex("D2 C3 20 26 00 00 00 00 0C 00 00 00"));
}

TEST_F(PrgDelete, ThroughALinkTheLinkAndTheFilesPermissionsStay) {
  file.Close();
  const std::filesystem::path link = dir / "link.prg";
  std::filesystem::create_symlink(path, link);
  // This mode gives others a right that the group lacks, which a newly created file would hardly
  // have by itself, so finding it afterwards shows it was carried over.
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  ASSERT_TRUE(file.Open(link, RandomAccessFile::Mode::kReadWrite));
  EXPECT_GT(DeleteProgFromFile(link, file, names[1].offset), 0);
  file.Close();
  // Renaming a new file onto the link's own name would replace the link and leave the old contents
  // in its target.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(path), PrgBytes({a, c}));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(PrgDelete, FailuresLeaveTheFileWhole) {
  const auto before = ReadFileBytes(path);
  // One byte past the start of an entry lies within its length field. An offset has to match the
  // start of an entry exactly.
  EXPECT_EQ(DeleteProgFromFile(path, file, names[1].offset + 1), -7) << "not an entry";
  // The temporary file cannot be created in a folder that is not there.
  EXPECT_EQ(DeleteProgFromFile(dir / "gone" / "progs.prg", file, names[1].offset), -4);
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), before);
}

// A folder of the temporary file's name is none of ours: it stays, and the
// rewrite goes beside it under another name.
TEST_F(PrgDelete, WhatHoldsTheTemporaryNameStays) {
  std::filesystem::create_directory(dir / "progs.prg.tmp");
  // The folder is not empty, so its content shows whether it was cleared or replaced.
  std::filesystem::create_directory(dir / "progs.prg.tmp" / "x");
  EXPECT_GT(DeleteProgFromFile(path, file, names[1].offset), 0);
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), PrgBytes({a, c}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "progs.prg.tmp" / "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "progs.prg.1.tmp"));
}

}  // namespace
}  // namespace s9
