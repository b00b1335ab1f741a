// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/codec/LittleEndian.h"
#include "core/formats/Import.h"
#include "core/formats/WavExport.h"
#include "core/sound/Conversion.h"
#include "core/transfer/SampleDump.h"
#include "support/Bytes.h"
#include "support/RecordingFrontend.h"
#include "support/Records.h"

namespace s9 {
namespace {

using test::Hex;
using test::Looping1000;
using test::RecordingFrontend;
using test::Slice;

// Checks the WAV file written for a sample and the packing of its words. BuildWavParts turns a
// parameter record into the chunks around the sample data, in the sampler's own form or as a
// 16-bit file for other programs. The tests read those chunks at fixed offsets, then build whole
// files from them and send these through ImportWav and SampleConverter to see that both forms give
// the same record and words. The last tests follow single words from the raw 7-bit bytes of a dump
// packet, through UnpackWord, to the bytes FileWord stores.
TEST(WavExport, LoopingSampleLayout) {
  const WavParts p = BuildWavParts(Looping1000());
  ASSERT_EQ(p.header.size(), 44u);
  EXPECT_EQ(Slice(p.header.data(), 4), Hex("52 49 46 46"));
  EXPECT_EQ(GetLE32(&p.header[4]), 0u) << "filled in at the end";
  EXPECT_EQ(GetLE16(&p.header[20]), 1) << "PCM";
  EXPECT_EQ(GetLE16(&p.header[22]), 1) << "mono";
  EXPECT_EQ(GetLE32(&p.header[24]), 22050u);
  EXPECT_EQ(GetLE32(&p.header[28]), 44100u);
  EXPECT_EQ(GetLE16(&p.header[32]), 2);
  // The sampler's own form states the true width of 12 bits although each word fills two bytes, so
  // the byte rate is 22050 * 2 and not derived from the 12.
  EXPECT_EQ(GetLE16(&p.header[34]), 12);
  EXPECT_EQ(GetLE32(&p.header[40]), 2000u);
  EXPECT_EQ(p.dataSize, 2000u);

  // Twelve bytes of chunk head and two points of 24 bytes each. The points start at 12 and 36 and
  // keep their position in the last four bytes, at 32 and 56.
  ASSERT_EQ(p.cue.size(), 60u);
  EXPECT_EQ(Slice(&p.cue[12], 4), Hex("73 74 72 74")) << "strt";
  EXPECT_EQ(GetLE32(&p.cue[32]), 0u);
  EXPECT_EQ(Slice(&p.cue[36], 4), Hex("65 6E 64 20")) << "end ";
  EXPECT_EQ(GetLE32(&p.cue[56]), 999u);

  ASSERT_EQ(p.samplerHead.size(), 44u);
  // 36 fixed bytes, 24 for the loop record and 24 for the closing block. The chunk's own 8-byte
  // head is not counted.
  EXPECT_EQ(GetLE32(&p.samplerHead[4]), 84u) << "chunk size";
  EXPECT_EQ(GetLE32(&p.samplerHead[16]), 45351u) << "period";
  // Pitch counts sixteenths of a semitone: 965 = 60 * 16 + 5. The note is 60, and the remaining
  // 5/16 becomes a fraction of 2^32, which is 5 << 28.
  EXPECT_EQ(GetLE32(&p.samplerHead[20]), 60u) << "unity note of pitch 965";
  EXPECT_EQ(GetLE32(&p.samplerHead[24]), 5u << 28) << "fraction of pitch 965";
  EXPECT_EQ(GetLE32(&p.samplerHead[36]), 1u) << "loops";
  // In this form the size covers the loop record as well as the block, 24 + 24. The 16-bit form
  // counts the block alone.
  EXPECT_EQ(GetLE32(&p.samplerHead[40]), 48u) << "sampler data size";

  ASSERT_EQ(p.loop.size(), 24u);
  EXPECT_EQ(GetLE32(&p.loop[4]), 0u) << "forward";
  // The loop is stored by its ends, so its start is the end point less the loop length: 999 - 500
  // = 499.
  EXPECT_EQ(GetLE32(&p.loop[8]), 499u);
  EXPECT_EQ(GetLE32(&p.loop[12]), 999u);

  EXPECT_EQ(p.s9Block,
            Hex("5C 2A 0C 1B 02 FB 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  // The full size on disk: 44 + 2000 + 60 + 44 + 24 + 24.
  EXPECT_EQ(p.fileSize, 2196u);
}

// A loop record is written when the mode loops and the loop length is at least 5: with end 999, a
// length of 4 gives none and 5 gives a start of 994. A length beyond the end point stops at start
// 0 instead of wrapping below zero. Without the record the file is 24 bytes shorter, 2172 against
// 2196.
TEST(WavExport, LoopRecordCases) {
  struct Case {
    char mode;
    uint32_t end, loopLength;
    bool hasLoop;
    uint32_t type, loopStart;
    uint32_t fileSize;
  } cases[] = {
      {'O', 999, 500, false, 0, 0, 2172},
      {'L', 999, 4, false, 0, 0, 2172},
      {'L', 999, 5, true, 0, 994, 2196},
      {'A', 999, 500, true, 1, 499, 2196},
      {'L', 999, 2000, true, 0, 0, 2196},
      {'L', 999, 999, true, 0, 0, 2196},
      // A byte that is no mode is written as a forward loop.
      {'X', 999, 500, true, 0, 499, 2196},
  };
  for (const auto& c : cases) {
    SampParms rec = Looping1000();
    rec.loopingMode = c.mode;
    rec.end = c.end;
    rec.loopLength = c.loopLength;
    const WavParts p = BuildWavParts(rec);
    EXPECT_EQ(!p.loop.empty(), c.hasLoop) << c.mode << " " << c.loopLength;
    EXPECT_EQ(p.fileSize, c.fileSize) << c.mode << " " << c.loopLength;
    // Both sizes must drop by the same 24 bytes when the record is left out, or a reader would
    // look for the block in the wrong place.
    EXPECT_EQ(GetLE32(&p.samplerHead[4]), c.hasLoop ? 84u : 60u);
    EXPECT_EQ(GetLE32(&p.samplerHead[40]), c.hasLoop ? 48u : 24u);
    if (c.hasLoop) {
      EXPECT_EQ(GetLE32(&p.loop[4]), c.type);
      EXPECT_EQ(GetLE32(&p.loop[8]), c.loopStart);
    }
  }
}

// Byte 5 of the block holds the loudness in two's complement: -50 is stored as 256 - 50 = 206, or
// CE.
TEST(WavExport, LoudnessIsASignedByte) {
  for (const auto& [loudness, byte] : {std::pair{-5, 0xFB}, {50, 0x32}, {-50, 0xCE}, {0, 0x00}}) {
    SampParms rec = Looping1000();
    rec.loudnessOffset = loudness;
    EXPECT_EQ(BuildWavParts(rec).s9Block[5], byte) << loudness;
  }
}

TEST(WavExport, OddDataIsPaddedInTheFileSize) {
  SampParms rec = Looping1000();
  rec.bitsPerWord = 8;
  rec.length = 1001;
  rec.loopingMode = kLoopOneShot;
  const WavParts p = BuildWavParts(rec);
  EXPECT_EQ(p.dataSize, 1001u) << "the data size stays odd";
  EXPECT_EQ(GetLE16(&p.header[32]), 1);
  // Chunks start at even offsets, so 1001 data bytes take 1002 in the file while the data size
  // still says 1001. One-shot adds no loop record to the sum.
  EXPECT_EQ(p.fileSize, 44u + 1002u + 60u + 44u + 24u);
}

TEST(WavExport, SixteenBitFileForOtherPrograms) {
  // Words of up to 16 bits become 16-bit samples and the short block names
  // their own width; wider words keep it. The sampler data size counts the
  // block alone, with or without a loop record.
  const struct {
    int bits;
    char mode;
    uint16_t blockAlign, bitsPerSample;
    uint8_t blockBits;
  } cases[] = {{12, 'L', 2, 16, 12}, {12, 'O', 2, 16, 12}, {14, 'A', 2, 16, 14},
               {8, 'L', 2, 16, 8},   {16, 'L', 2, 16, 0},  {20, 'L', 3, 20, 0}};
  for (const auto& c : cases) {
    SampParms rec = Looping1000();
    rec.bitsPerWord = static_cast<uint16_t>(c.bits);
    rec.loopingMode = c.mode;
    const WavParts p = BuildWavParts(rec, true);
    // The expected sizes below add 24 bytes per loop record, and one-shot has none.
    const uint32_t loops = c.mode == 'O' ? 0 : 1;
    EXPECT_EQ(GetLE16(&p.header[20]), 1) << c.bits << ": plain PCM";
    EXPECT_EQ(GetLE16(&p.header[32]), c.blockAlign) << c.bits;
    EXPECT_EQ(GetLE16(&p.header[34]), c.bitsPerSample) << c.bits;
    EXPECT_EQ(GetLE32(&p.header[28]), 22050u * c.blockAlign) << c.bits;
    EXPECT_EQ(p.dataSize, 1000u * c.blockAlign) << c.bits;
    EXPECT_EQ(GetLE32(&p.samplerHead[4]), 44u + 24 * loops) << c.bits;
    EXPECT_EQ(GetLE32(&p.samplerHead[36]), loops) << c.bits;
    EXPECT_EQ(GetLE32(&p.samplerHead[40]), 8u) << c.bits << ": the block alone";
    EXPECT_EQ(p.loop.size(), 24u * loops);
    std::vector<uint8_t> block = Hex("5C 2A 0C 1B 02 FB 00 00");
    // Words narrower than 16 bits lose their width in a header that says 16, so the block keeps
    // it. From 16 bits up the header already tells it and the byte stays 0.
    block[kS9BlockWordBits] = c.blockBits;
    EXPECT_EQ(p.s9Block, block) << c.bits;
    EXPECT_EQ(p.fileSize, 44 + p.dataSize + 60 + 44 + 24 * loops + 8) << c.bits;
  }
}

// A whole WAV file from the export's parts, with the sampler's `words`
// (signed, bitsPerWord wide) as the file's words.
std::vector<uint8_t> ExportedFile(const SampParms& rec, bool sixteenBits,
                                  const std::vector<int>& words) {
  const WavParts parts = BuildWavParts(rec, sixteenBits);
  // Needs the same sixteenBits as the parts above; otherwise the words could take a different
  // number of bytes than the header announces.
  const WordLayout layout = WavLayoutForBits(rec.bitsPerWord, sixteenBits);
  std::vector<uint8_t> file = parts.header;
  for (const int w : words) {
    // Room for two bytes per word, so the record passed in may be at most 16 bits wide.
    uint8_t bytes[2];
    // FileWord expects words as the sampler counts them, from 0 with silence in the middle. At 12
    // bits 2048 is added, so -1500 becomes 548.
    const uint64_t offset = static_cast<uint64_t>(w + (1 << (rec.bitsPerWord - 1)));
    FileWord(offset, layout, true, bytes);
    file.insert(file.end(), bytes, bytes + layout.fileBytes);
  }
  // The header is 44 bytes long, so an odd size here means odd data. The pad byte must come before
  // the cue chunk and is not part of the data size.
  if (file.size() % 2 != 0) {
    file.push_back(0);
  }
  // The order of the chunks in the file. An empty loop part adds nothing.
  for (const auto* part : {&parts.cue, &parts.samplerHead, &parts.loop, &parts.s9Block}) {
    file.insert(file.end(), part->begin(), part->end());
  }
  // Comes last because it needs the finished length. The RIFF size leaves out the first 8 bytes,
  // the tag and the size field itself.
  PutLE32(static_cast<uint32_t>(file.size() - 8), &file[4]);
  EXPECT_EQ(file.size(), parts.fileSize);
  return file;
}

TEST(WavExport, SixteenBitFileSendsTheWordsOfTheSamplersFile) {
  // Read back, the 16-bit file gives the record and the words that the
  // sampler's own file gives: the same flags, loudness, loop and width, and
  // the same words after the normalisation.
  SampParms alternating = Looping1000();
  alternating.loopingMode = kLoopAlternating;
  alternating.start = 10;
  SampParms oneShot = Looping1000();  // no loop record: the shortest chunk
  oneShot.loopingMode = kLoopOneShot;
  oneShot.flags = kFlagVelocityCrossfade;
  SampParms fourteen = Looping1000();
  fourteen.bitsPerWord = 14;
  fourteen.loudnessOffset = 50;
  for (const SampParms& rec : {alternating, oneShot, fourteen}) {
    std::vector<int> words(rec.length);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // 37 and 3001 share no factor, so the 1000 words all differ and a lost or shifted word shows
      // in the comparison.
      words[i] = static_cast<int>((i * 37) % 3001) - 1500;  // below full scale: scaled when sent
    }
    const auto own = ExportedFile(rec, false, words);
    const auto sixteen = ExportedFile(rec, true, words);
    // 14 leaves each record its own width, while 12 forces the 14-bit record to be narrowed.
    for (const int targetBits : {14, 12}) {
      // Index 0 is the sampler's own file and 1 the 16-bit one.
      SampParms parms[2];
      std::vector<uint32_t> sent[2];
      for (int i = 0; i < 2; ++i) {
        const auto& file = i == 0 ? own : sixteen;
        RecordingFrontend fe;
        SampleSource source;
        ASSERT_TRUE(ImportWav(file, "LOOP", targetBits, true, parms[i], source, fe));
        EXPECT_EQ(parms[i].flags, rec.flags) << i;
        EXPECT_EQ(parms[i].loudnessOffset, rec.loudnessOffset) << i;
        // A target wider than the sample does not widen it: 12-bit words stay 12 bits at a target
        // of 14.
        EXPECT_EQ(parms[i].bitsPerWord, std::min<int>(rec.bitsPerWord, targetBits)) << i;
        // Built after the import, which fills in the source and the parameters it works from. Scan
        // must then succeed before the first word is drawn.
        SampleConverter converter(file, source, parms[i], targetBits);
        ASSERT_TRUE(converter.Scan(fe));
        while (!converter.AtEnd()) {
          sent[i].push_back(converter.NextWord());
        }
      }
      const std::string what = std::string(1, rec.loopingMode) + " " +
                               std::to_string(rec.bitsPerWord) + " bits at " +
                               std::to_string(targetBits);
      EXPECT_EQ(parms[0], parms[1]) << what;
      // Equal records could still share the same mistake, so the mode and the word count are also
      // held against the original.
      EXPECT_EQ(parms[1].loopingMode, rec.loopingMode) << what;
      EXPECT_EQ(sent[0].size(), rec.length) << what;
      EXPECT_EQ(sent[0], sent[1]) << what;
    }
  }
}

// A word takes bits / 7 raw bytes and bits / 8 file bytes, both rounded up. A packet has 120 data
// bytes, so 16 bits need 3 raw bytes and 40 words fit. At 43 bits the 7 raw bytes do not divide
// 120, and such a width does not fit.
TEST(WordPacking, Layouts) {
  struct Case {
    int bits, r, w, t;
    bool fits;
  } cases[] = {{12, 2, 60, 2, true}, {14, 2, 60, 2, true}, {16, 3, 40, 2, true},
               {8, 2, 60, 1, true},  {7, 1, 120, 1, true}, {24, 4, 30, 3, true},
               {43, 7, 0, 6, false}, {0, 0, 0, 0, false}};
  for (const auto& c : cases) {
    const WordLayout l = LayoutForBits(c.bits);
    EXPECT_EQ(l.rawBytes, c.r) << c.bits;
    EXPECT_EQ(l.wordsPerPacket, c.w) << c.bits;
    EXPECT_EQ(l.fileBytes, c.t) << c.bits;
    EXPECT_EQ(l.Fits(), c.fits) << c.bits;
  }
}

TEST(WordPacking, FileWords) {
  struct Case {
    int bits;
    const char* raw;
    const char* aki;
    const char* wav;
  } cases[] = {
      {12, "7F 7C", "FF 07", "F0 7F"},     // full scale: 2047, 32752
      {12, "40 00", "00 00", "00 00"},     // 0x800 is silence
      {12, "00 00", "00 F8", "00 80"},     // -2048
      {14, "7F 7F", "FF 1F", "FC 7F"},     // first << 7 | second, shifted by 2 in WAV
      {16, "7F 7F 60", "FF 7F", "FF 7F"},  // three raw bytes, no shift
      {8, "7F 40", "7F", "FF"},            // WAV keeps 8-bit words unsigned
  };
  for (const auto& c : cases) {
    const WordLayout l = LayoutForBits(c.bits);
    const auto raw = Hex(c.raw);
    // Raw bytes carry the word left-aligned, seven bits each, and the spare low bits are dropped.
    // At 12 bits 7F 7C joins to 16380, and shifting out two bits leaves 4095.
    const uint64_t word = UnpackWord(raw.data(), l);
    std::vector<uint8_t> aki(static_cast<std::size_t>(l.fileBytes));
    std::vector<uint8_t> wav(static_cast<std::size_t>(l.fileBytes));
    // The flag chooses the file form. Without it the signed word stays right-aligned, 4095 - 2048
    // = 2047; with it a 12-bit word is also shifted left by 4, giving 32752.
    FileWord(word, l, false, aki.data());
    FileWord(word, l, true, wav.data());
    EXPECT_EQ(aki, Hex(c.aki)) << c.bits << " " << c.raw;
    EXPECT_EQ(wav, Hex(c.wav)) << c.bits << " " << c.raw;
  }
}

TEST(WordPacking, SixteenBitWavWords) {
  // The word shifted left by 16 - b and signed, 8-bit words too; 12 and 14
  // bits are left-aligned in two bytes already, so only the header differs.
  const struct {
    int bits;
    const char* raw;
    const char* wav;
  } cases[] = {{12, "7F 7C", "F0 7F"},   {12, "00 00", "00 80"}, {14, "7F 7F", "FC 7F"},
               {8, "7F 40", "00 7F"},    {8, "00 00", "00 80"},  {8, "40 00", "00 00"},
               {16, "7F 7F 60", "FF 7F"}};
  for (const auto& c : cases) {
    const WordLayout l = WavLayoutForBits(c.bits, true);
    const auto raw = Hex(c.raw);
    // Two bytes are enough because none of these cases is wider than 16 bits.
    std::vector<uint8_t> wav(2);
    FileWord(UnpackWord(raw.data(), l), l, true, wav.data());
    EXPECT_EQ(wav, Hex(c.wav)) << c.bits << " " << c.raw;
  }
  // The 16-bit option does not narrow wider words, and without it 8-bit words keep their single
  // byte.
  EXPECT_EQ(WavLayoutForBits(20, true).fileBytes, 3);
  EXPECT_EQ(WavLayoutForBits(8, false).fileBytes, 1);
}

TEST(WordPacking, WidthsBeyondSixtyFourBitsAreHarmless) {
  // No sampler sends them, but a garbled dump header can announce them; they
  // must give meaningless words, not undefined behaviour.
  for (int bits : {64, 65, 78, 140, 210}) {
    const WordLayout l = LayoutForBits(bits);
    // The widths are picked so that their raw bytes divide 120: 65 bits need 10 and 210 need 30.
    // Others would be turned away here before any word is unpacked.
    ASSERT_TRUE(l.Fits()) << bits;
    const std::vector<uint8_t> raw(static_cast<std::size_t>(l.rawBytes), 0x7F);
    const uint64_t word = UnpackWord(raw.data(), l);
    // Filled with AA so that a byte FileWord fails to write cannot pass for a zero.
    std::vector<uint8_t> file(static_cast<std::size_t>(l.fileBytes), 0xAA);
    FileWord(word, l, true, file.data());
    FileWord(word, l, false, file.data());
    // The unpacked word has 64 bits, so there is nothing to store from the ninth byte on and those
    // bytes must be zero. At 64 bits the file word has eight bytes and the loop does not run.
    for (std::size_t i = 8; i < file.size(); ++i) {
      EXPECT_EQ(file[i], 0) << bits << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace s9
