// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/formats/WavExport.h"
#include "core/io/File.h"
#include "core/sample/SampleWords.h"
#include "support/RecordingFrontend.h"
#include "support/Records.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::Logged;
using test::Looping1000;
using test::RecordingFrontend;
using test::TempDir;

// Tests how .aki headers and words are parsed, and how the .aki and WAV writers turn sample words
// into files. AkiHead builds a complete header from a record, which the header test then cuts or
// alters. The sink tests drive the writers by hand in the order they need: CreateNew on the file,
// Begin, Put for the encoded bytes, Finish with the number of bytes put, then Close. Log lines are
// gathered in a RecordingFrontend and files live in a TempDir.
std::vector<uint8_t> AkiHead(const SampParms& rec) {
  std::vector<uint8_t> bytes(kAkiHeaderLength);
  PutLE32(AkiMagic, bytes.data());
  SampParmsToBytes(rec, std::span(bytes).subspan<kAkiRecordStart, kSampParmsSize>());
  return bytes;
}

TEST(AkiHeader, EveryCutOfTheHeaderHasItsStatusAndLeavesTheRecordAlone) {
  const std::vector<uint8_t> whole = AkiHead(Looping1000());
  std::vector<uint8_t> otherMagic = whole;
  // Flipping one bit keeps the full length, so this case can differ from a good header by its
  // magic alone.
  otherMagic[0] ^= 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    AkiHeaderStatus status;
  };
  const Case cases[] = {
      {"empty", {}, AkiHeaderStatus::kNoMagic},
      {"three bytes", {whole.begin(), whole.begin() + 3}, AkiHeaderStatus::kNoMagic},
      {"another magic", otherMagic, AkiHeaderStatus::kNotAki},
      {"magic only", {whole.begin(), whole.begin() + 4}, AkiHeaderStatus::kNoRecord},
      {"record cut short", {whole.begin(), whole.end() - 1}, AkiHeaderStatus::kNoRecord},
  };
  for (const Case& c : cases) {
    SampParms rec;
    // Marks the record, so that a failed parse that reset or partly filled it would show in the
    // comparison below.
    rec.name[0] = 'X';
    const SampParms before = rec;
    EXPECT_EQ(ParseAkiHeader(c.bytes, rec), c.status) << c.what;
    EXPECT_EQ(rec, before) << c.what;
  }
  // A whole header, words or none after it, gives a fresh record: nothing of
  // the one passed in stays.
  SampParms rec;
  rec.undefinedDD_95 = 7;
  std::vector<uint8_t> withWords = whole;
  withWords.insert(withWords.end(), {1, 2, 3});
  ASSERT_EQ(ParseAkiHeader(withWords, rec), AkiHeaderStatus::kOk);
  EXPECT_EQ(rec, Looping1000());
}

TEST(AkiHeader, WordsHeldAndStoredWords) {
  // Twelve-bit words take two bytes each, so 5 bytes after the header hold 5 / 2 = 2 words; at 8
  // bits they hold 5.
  EXPECT_EQ(AkiWordsHeld(kAkiHeaderLength + 5, 12), 2u) << "an odd byte is no word";
  EXPECT_EQ(AkiWordsHeld(kAkiHeaderLength + 5, 8), 5u);
  // A file shorter than its header must count as 0 words, not wrap round to a huge unsigned
  // number.
  EXPECT_EQ(AkiWordsHeld(kAkiHeaderLength - 1, 8), 0u);
  EXPECT_EQ(AkiWordsHeld(kAkiHeaderLength + 8, 0), 0u) << "no bits, no words";
  struct Case {
    std::vector<uint8_t> bytes;
    int64_t word;
  };
  // Bytes are little-endian and the top bit of the last one is the sign: FF 07 is 0x07FF = 2047,
  // while 00 F8 is 0xF800 = -2048.
  const Case cases[] = {
      {{0x80}, -128},
      {{0x7F}, 127},
      {{0xFF, 0x07}, 2047},
      {{0x00, 0xF8}, -2048},
      {{0xFF, 0xFF}, -1},
      {{0xFF, 0xFF, 0x7F}, 8388607},
      {{0x00, 0x00, 0x80}, -8388608},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AkiWordAt(c.bytes.data(), static_cast<int>(c.bytes.size())), c.word);
  }
}

// The writers are fed by whatever fills the sink; fed the same words, the
// .aki file's WAV copy and the received WAV file are the same bytes.
TEST(SampleSink, WritersFedDirectlyAgreeWithTheWavCopyOfTheAkiFile) {
  SampParms rec = Looping1000();
  rec.length = 11;  // an odd number of 8-bit words needs the WAV pad byte
  rec.end = 10;
  rec.loopLength = 0;
  rec.loopingMode = kLoopOneShot;
  const std::vector<uint64_t> words = {0, 1, 2047, 2048, 2049, 4095, 100, 3000, 7, 2048, 1};
  for (const int bits : {12, 8}) {
    for (const bool sixteen : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (sixteen ? " bits, 16-bit WAV" : " bits"));
      rec.bitsPerWord = static_cast<uint16_t>(bits);
      // Every combination reuses the same two file names, so each gets a new directory. Declared
      // before the files, it is destroyed after them.
      TempDir dir;
      RecordingFrontend fe;
      OutputFile akiFile;
      ASSERT_TRUE(akiFile.CreateNew(dir / "s.aki"));
      AkiFileWriter aki(akiFile, rec, fe);
      OutputFile wavFile;
      ASSERT_TRUE(wavFile.CreateNew(dir / "s.wav"));
      WavFileWriter wav(wavFile, rec, fe, sixteen);
      ASSERT_TRUE(aki.Begin());
      ASSERT_TRUE(wav.Begin());
      int akiBytes = 0;
      int wavBytes = 0;
      for (const uint64_t w : words) {
        // Keeps the low bits that fit the word: at 12 bits all values pass unchanged, at 8 bits
        // 3000 (0xBB8) becomes 184 (0xB8).
        const uint64_t word = w & ((uint64_t{1} << bits) - 1);
        uint8_t out[8] = {};
        // Encoded separately for each writer, as each has its own layout and byte count per word.
        FileWord(word, aki.Layout(), aki.WavWords(), out);
        ASSERT_TRUE(aki.Put(std::span(out, aki.Layout().fileBytes)));
        akiBytes += aki.Layout().fileBytes;
        FileWord(word, wav.Layout(), wav.WavWords(), out);
        ASSERT_TRUE(wav.Put(std::span(out, wav.Layout().fileBytes)));
        wavBytes += wav.Layout().fileBytes;
      }
      // Eleven one-byte words make 11 bytes; the pad brings them to 12, and Finish is given the
      // count with the pad.
      if (wavBytes % 2 != 0) {
        const uint8_t pad = 0;
        ASSERT_TRUE(wav.Put(std::span(&pad, 1)));
        ++wavBytes;
      }
      const int akiSize = aki.Finish(akiBytes);
      const int wavSize = wav.Finish(wavBytes);
      ASSERT_TRUE(akiFile.Close());
      ASSERT_TRUE(wavFile.Close());
      // Read back only after both files are closed, so that no written bytes are still held in a
      // buffer.
      const std::vector<uint8_t> akiOut = test::ReadFileBytes(dir / "s.aki");
      const std::vector<uint8_t> wavOut = test::ReadFileBytes(dir / "s.wav");
      EXPECT_EQ(akiSize, static_cast<int>(akiOut.size()));
      EXPECT_EQ(wavSize, static_cast<int>(wavOut.size()));
      EXPECT_TRUE(Logged(fe.lines, "AKAI file-size (in bytes): " + std::to_string(akiSize)));
      EXPECT_TRUE(Logged(fe.lines, "WAVE file-size (in bytes): " + std::to_string(wavSize)));
      EXPECT_EQ(WavFromAki(akiOut, sixteen), wavOut);
    }
  }
}

TEST(SampleSink, WavWriterRefusesAFileShortOfItsWords) {
  const SampParms rec = Looping1000();
  TempDir dir;
  RecordingFrontend fe;
  OutputFile file;
  ASSERT_TRUE(file.CreateNew(dir / "s.wav"));
  WavFileWriter wav(file, rec, fe, false);
  ASSERT_TRUE(wav.Begin());
  const uint8_t word[2] = {0, 0};
  ASSERT_TRUE(wav.Put(word));
  // The record announces 1000 words of two bytes, 2000 in all, but one word was put, so Finish
  // returns -1 instead of a size.
  EXPECT_EQ(wav.Finish(2), -1);
  EXPECT_TRUE(Logged(fe.lines, "expected 2000 data bytes, got 2"));
}

}  // namespace
}  // namespace s9
