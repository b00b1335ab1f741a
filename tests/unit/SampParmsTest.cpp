// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>

#include "core/sample/SampParms.h"
#include "support/Bytes.h"
#include "support/RecordingFrontend.h"
#include "support/Records.h"

namespace s9 {
namespace {

using test::Hex;
using test::RecordingFrontend;
using test::SampParmsWithEveryField;
using test::Slice;

using HeaderMessage = std::array<uint8_t, kSampleHeaderLength>;

// Checks how a sample's parameter record is carried in its three outside forms: the sampler's
// header message, the bytes of an .aki file and the printed listing. Most tests start from the
// record of SampParmsWithEveryField, push it through an encoder and compare bytes at fixed
// offsets, then decode and compare whole records. Hand-made messages cover input the encoder would
// not write, such as unknown loop bytes. The period and word width travel apart, in a dump header,
// so tests set them by hand where they matter. The loop mode table and the error texts are checked
// at the end.
TEST(SampParms, HeaderMessageRoundTripCarriesEveryField) {
  SampParms sent = SampParmsWithEveryField();
  HeaderMessage msg{};
  SampParmsToArray(sent, 200, msg);

  // Bytes 5 and 6 hold the sample number in 7-bit halves, low half first: 200 = 1 * 128 + 72 gives
  // 48 01.
  EXPECT_EQ(Slice(msg.data(), 7), Hex("F0 47 00 0A 40 48 01"));
  EXPECT_EQ(msg[127], XorChecksum(msg.data(), 7, 127));
  EXPECT_EQ(msg[128], EEX);
  // Data bytes inside a MIDI system exclusive message must keep the top bit clear. The range
  // starts at the sample number and takes in the checksum at 127.
  for (std::size_t i = 5; i < 128; ++i) {
    EXPECT_LT(msg[i], 0x80) << "body byte " << i;
  }

  SampParms received;
  // Set before decoding, so the comparison below shows that the decoder leaves both fields as it
  // found them.
  received.period = 22675;
  received.bitsPerWord = 12;
  SampParmsFromArray(msg, received);
  SampParms expected = sent;
  expected.period = 22675;  // only a dump header supplies these two
  expected.bitsPerWord = 12;
  // The decoded name keeps the trimmed blanks after its NUL; compare its text.
  EXPECT_EQ(NameText(received.name), "LOOP ME");
  expected.name = received.name;
  EXPECT_EQ(received, expected);

  // Decoding and encoding again reproduces the message byte for byte.
  HeaderMessage again{};
  // The record does not hold the sample number, so 200 is passed again. The name must be encoded
  // up to its NUL and padded afresh: the NUL after LOOP ME has to go out as a blank for the
  // messages to match.
  SampParmsToArray(received, 200, again);
  EXPECT_EQ(again, msg);
}

// A record byte takes two message bytes, so a 16-bit field spans four and a 32-bit field eight:
// the length at 39 ends at 46 and the frequency starts at 47. The values differ from field to
// field, so two swapped fields would show.
TEST(SampParms, FieldsSitAtTheirMessageOffsets) {
  SampParms rec = SampParmsWithEveryField();
  HeaderMessage msg{};
  SampParmsToArray(rec, 3, msg);
  EXPECT_EQ(Decode32(&msg[39]), 8000u);
  EXPECT_EQ(Decode16(&msg[47]), 22050);
  EXPECT_EQ(Decode16(&msg[51]), 965);
  // The loudness travels as a 16-bit value, low byte first, and each byte as its low seven bits
  // followed by its top bit. -5 is FFFB: FB becomes 7B 01 and FF becomes 7F 01.
  EXPECT_EQ(Slice(&msg[55], 4), Hex("7B 01 7F 01")) << "loudness -5";
  EXPECT_EQ(DecodeByte(&msg[59]), 'L');
  EXPECT_EQ(DecodeByte(&msg[61]), 0xA5);
  EXPECT_EQ(Decode32(&msg[63]), 7999u);
  EXPECT_EQ(Decode32(&msg[71]), 12u);
  EXPECT_EQ(Decode32(&msg[79]), 3000u);
  EXPECT_EQ(Decode16(&msg[87]), 0xBEEF);
  EXPECT_EQ(DecodeByte(&msg[91]), 0xFF);
  EXPECT_EQ(DecodeByte(&msg[93]), 'R');
  EXPECT_EQ(Decode32(&msg[27]), 0x89ABCDEFu);
  EXPECT_EQ(Decode16(&msg[35]), 0x1234);
  EXPECT_EQ(Decode32(&msg[95]), 0xDEADBEEFu);
  EXPECT_EQ(Decode32(&msg[119]), 0xFFFFFFFEu);

  // The two flags share one record byte but have separate places in the message, each with its own
  // value for off: 00 for the crossfade and N for the waveform.
  rec.flags = 0;
  SampParmsToArray(rec, 3, msg);
  EXPECT_EQ(DecodeByte(&msg[91]), 0x00);
  EXPECT_EQ(DecodeByte(&msg[93]), 'N');
}

// The limit is the end point itself, not the distance from start to end: with start 12 and end
// 8000, a loop length of 9000 becomes 8000, not 7988.
TEST(SampParms, LoopLengthBeyondEndIsClampedInMessageAndRecord) {
  SampParms rec = SampParmsWithEveryField();
  rec.end = 8000;
  rec.loopLength = 9000;
  HeaderMessage msg{};
  SampParmsToArray(rec, 0, msg);
  EXPECT_EQ(Decode32(&msg[79]), 8000u);
  // The encoder takes the record by reference and corrects it too, so the caller's copy agrees
  // with what was sent. Code that encodes a record must expect this field to change.
  EXPECT_EQ(rec.loopLength, 8000u);
}

TEST(SampParms, NamesAreBlankPaddedOnTheWireAndTrimmedInTheRecord) {
  SampParms rec;
  CopyName("KICK", rec.name);
  HeaderMessage msg{};
  SampParmsToArray(rec, 0, msg);
  // Ten characters at two bytes each fill bytes 7 to 26. K is 4B 00, and the six unused places
  // hold blanks, 20 00, rather than zeros.
  EXPECT_EQ(Slice(&msg[7], 20), Hex("4B 00 49 00 43 00 4B 00 20 00 20 00 20 00 20 00 20 00 20 00"));

  SampParms back;
  SampParmsFromArray(msg, back);
  EXPECT_EQ(NameText(back.name), "KICK");

  // Overwrites the name inside a finished message without renewing the checksum. That does not
  // matter here, because SampParmsFromArray decodes the fields whatever the checksum byte says.
  EncodeName("0123456789", &msg[7]);
  SampParmsFromArray(msg, back);
  // A name of full length leaves no blank to trim, so the record needs room for a NUL after the
  // tenth character.
  EXPECT_EQ(NameText(back.name), "0123456789");
  EncodeName("", &msg[7]);
  SampParmsFromArray(msg, back);
  EXPECT_EQ(NameText(back.name), "");
}

// Each flag is switched on by one exact byte, FF for the crossfade and a capital R for reverse.
// Near misses such as 01, FE or a small r read as off.
TEST(SampParms, CrossfadeAndWaveformBytesDecode) {
  struct Case {
    uint8_t crossfade;
    uint8_t waveform;
    uint8_t flags;
  } cases[] = {
      {0xFF, 'R', kFlagVelocityCrossfade | kFlagReverse},
      {0x01, 'N', 0},
      {0x00, 0x00, 0},
      {0xFE, 'r', 0},
  };
  for (const auto& c : cases) {
    HeaderMessage msg{};
    EncodeByte(c.crossfade, &msg[91]);
    EncodeByte(c.waveform, &msg[93]);
    SampParms rec;
    // Bits set beforehand must be gone afterwards: decoding replaces the whole flags byte instead
    // of adding to it.
    rec.flags = 0xF0;
    SampParmsFromArray(msg, rec);
    EXPECT_EQ(rec.flags, c.flags) << int(c.crossfade) << " " << int(c.waveform);
  }
}

// The 16-bit FFFB from the message must widen to -5 in the record's 32-bit field; without sign
// extension it would read 65531.
TEST(SampParms, DecodeSignExtendsLoudnessAndKeepsUnknownLoopingMode) {
  HeaderMessage msg{};
  const auto loudness = Hex("7B 01 7F 01");
  std::copy(loudness.begin(), loudness.end(), &msg[55]);
  EncodeByte('X', &msg[59]);
  SampParms rec;
  SampParmsFromArray(msg, rec);
  EXPECT_EQ(rec.loudnessOffset, -5);
  // The decoder stores the mode byte as it came, so encoding the record again can return it. Only
  // the printed text calls it unknown.
  EXPECT_EQ(rec.loopingMode, 'X');

  RecordingFrontend fe;
  PrintSampParms(rec, false, fe);
  // The indexes count from the empty line that opens the listing, as in kCommonLines: 10 is the
  // loudness and 13 the looping mode.
  EXPECT_EQ(fe.lines[10], "loudness offset: -5");
  EXPECT_EQ(fe.lines[13], "looping mode: unknown");
}

TEST(SampParms, DumpHeaderSuppliesBitsPerWordAndPeriodOnly) {
  std::array<uint8_t, kDumpHeaderLength> dump{};
  dump[0] = 0xF0;
  dump[1] = 0x7E;
  dump[2] = 0x01;
  dump[5] = 12;
  // A 21-bit number takes three bytes, so the period fills 6 to 8 and the length starts at 9.
  Encode21(22675, &dump[6]);
  Encode21(999, &dump[9]);  // the dump's length is not taken
  SampParms rec = SampParmsWithEveryField();
  // Copied before the call, so the comparison also catches a change to any field the dump header
  // should leave alone, such as the length of 8000.
  SampParms expected = rec;
  DumpHeaderToSampParms(dump, rec);
  expected.bitsPerWord = 12;
  expected.period = 22675;
  EXPECT_EQ(rec, expected);
}

// Pins the offset, width and byte order of each field, because .aki files on disk hold exactly
// these bytes. Numbers are little-endian: 7999 is 1F3F and is stored as 3F 1F 00 00. Moving a
// field would make existing files read wrongly even if the round trip at the end still passed.
TEST(SampParms, RecordBytesHaveTheFileLayout) {
  SampParms rec = SampParmsWithEveryField();
  rec.period = 45351;
  rec.bitsPerWord = 12;
  std::array<uint8_t, kSampParmsSize> bytes{};
  SampParmsToBytes(rec, bytes);
  const auto at = [&](std::size_t off, std::size_t n) { return Slice(&bytes[off], n); };
  EXPECT_EQ(at(0, 4), Hex("0C 00 00 00"));                                  // start
  EXPECT_EQ(at(4, 4), Hex("3F 1F 00 00"));                                  // end 7999
  EXPECT_EQ(at(8, 4), Hex("B8 0B 00 00"));                                  // loopLength 3000
  EXPECT_EQ(at(12, 2), Hex("22 56"));                                       // frequency 22050
  EXPECT_EQ(at(14, 2), Hex("EF BE"));                                       // reservedDW_87
  EXPECT_EQ(at(16, 2), Hex("C5 03"));                                       // pitch 965
  EXPECT_EQ(at(18, 2), Hex("34 12"));                                       // undefinedDW_35
  EXPECT_EQ(at(20, 4), Hex("40 1F 00 00"));                                 // length 8000
  EXPECT_EQ(at(24, 4), Hex("27 B1 00 00"));                                 // period 45351
  EXPECT_EQ(at(28, 4), Hex("EF BE AD DE"));                                 // undefinedDD_95
  EXPECT_EQ(at(32, 2), Hex("0C 00"));                                       // bitsPerWord
  // The name field has eleven bytes, ten characters and a NUL, and ends at 45. Three zero bytes
  // bring the next 32-bit field to 48.
  EXPECT_EQ(at(34, 14), Hex("4C 4F 4F 50 20 4D 45 00 00 00 00 00 00 00"));  // name, 3 zero bytes
  EXPECT_EQ(at(48, 4), Hex("EF CD AB 89"));                                 // undefinedDD_27
  EXPECT_EQ(at(52, 4), Hex("01 00 00 80"));                                 // undefinedDD_103
  EXPECT_EQ(at(56, 4), Hex("FF FF FF 7F"));                                 // undefinedDD_111
  EXPECT_EQ(at(60, 4), Hex("FE FF FF FF"));                                 // undefinedDD_119
  // Four bytes here, against a 16-bit value in the header message, so the sign fills the upper
  // bytes as well.
  EXPECT_EQ(at(64, 4), Hex("FB FF FF FF"));                                 // loudnessOffset -5
  EXPECT_EQ(at(68, 4), Hex("00 A5 03 4C"));  // zero, reservedDB_61, flags, 'L'

  SampParms back;
  SampParmsFromBytes(bytes, back);
  EXPECT_EQ(back, rec);
}

TEST(SampParms, RecordBytesKeepNameBytesAfterTheNul) {
  // A received name keeps the blanks it was trimmed of after its NUL; a .aki
  // file stores them and reading it back must not lose them or the name.
  HeaderMessage msg{};
  EncodeName("AB", &msg[7]);
  SampParms rec;
  SampParmsFromArray(msg, rec);
  std::array<uint8_t, kSampParmsSize> bytes{};
  SampParmsToBytes(rec, bytes);
  // Trimming puts a NUL over the first trailing blank and leaves the rest: AB, the NUL, seven
  // blanks, then the closing NUL in the eleventh byte.
  EXPECT_EQ(Slice(&bytes[34], 11), Hex("41 42 00 20 20 20 20 20 20 20 00"));
  SampParms back;
  SampParmsFromBytes(bytes, back);
  EXPECT_EQ(NameText(back.name), "AB");

  // A file whose name field has no NUL still reads as ten characters.
  std::fill(&bytes[34], &bytes[45], uint8_t{'Z'});
  SampParmsFromBytes(bytes, back);
  EXPECT_EQ(NameText(back.name), "ZZZZZZZZZZ");
}

// The lines that both print forms begin with. Tests that pick single lines by index rely on this
// order, so a line added here shifts their numbers too.
const std::vector<std::string> kCommonLines = {
    "",
    "Sample Parameters:",
    "sample name: \"LOOP ME\"",
    "sample length (in words): 8000",
    "start point: 12",
    "end point: 7999",
    "loop length: 3000",
    "frequency (hertz): 22050",
    "period (nanoseconds): 45351",
    "pitch: 965",
    "loudness offset: -5",
    "velocity crossfade: on",
    "reverse waveform: yes",
    "looping mode: looping",
};

TEST(SampParms, PrintShortForm) {
  SampParms rec = SampParmsWithEveryField();
  rec.period = 45351;
  rec.bitsPerWord = 12;
  RecordingFrontend fe;
  PrintSampParms(rec, false, fe);
  auto expected = kCommonLines;
  expected.push_back("bits per word: 12");
  EXPECT_EQ(fe.lines, expected);
}

TEST(SampParms, PrintExtendedForm) {
  // The word width is left as the helper gives it, which the listing shows as not available; the
  // short form test sets it to 12 and gets the number.
  SampParms rec = SampParmsWithEveryField();
  rec.period = 45351;
  RecordingFrontend fe;
  PrintSampParms(rec, true, fe);
  auto expected = kCommonLines;
  // The undefined 32-bit fields do not share one signedness. 89ABCDEF prints as -1985229329, a
  // signed value, while DEADBEEF in undefinedDD_95 prints as 3735928559, unsigned.
  const std::vector<std::string> tail = {
      "bits per word: [not available]",
      "",
      "Undefined Parameters: [saved in .aki file]",
      "undefinedDD_27=-1985229329",
      "undefinedDW_35=4660",
      "undefinedDD_95=3735928559",
      "undefinedDD_103=-2147483647",
      "undefinedDD_111=2147483647",
      "undefinedDD_119=-2",
      "",
      "Reserved Parameters: [saved in .aki file]",
      "reservedDB_61=165",
      "reservedDW_87=48879",
  };
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(fe.lines, expected);
}

// The mode L is covered by kCommonLines. No row sets both flags, so mixing up the crossfade and
// reverse lines would show.
TEST(SampParms, PrintNamesEachLoopingModeAndSwitch) {
  struct Case {
    char mode;
    uint8_t flags;
    const char* modeLine;
    const char* crossfadeLine;
    const char* reverseLine;
  } cases[] = {
      {'O', 0, "looping mode: one-shot", "velocity crossfade: off", "reverse waveform: no"},
      {'A', kFlagReverse, "looping mode: alternating", "velocity crossfade: off",
       "reverse waveform: yes"},
      {'\0', kFlagVelocityCrossfade, "looping mode: unknown", "velocity crossfade: on",
       "reverse waveform: no"},
  };
  for (const auto& c : cases) {
    SampParms rec;
    rec.loopingMode = c.mode;
    rec.flags = c.flags;
    RecordingFrontend fe;
    PrintSampParms(rec, false, fe);
    EXPECT_EQ(fe.lines[11], c.crossfadeLine);
    EXPECT_EQ(fe.lines[12], c.reverseLine);
    EXPECT_EQ(fe.lines[13], c.modeLine);
  }
}

// Each replay mode reads back as itself from the loop type its row writes in
// a dump header (with a loop when it plays one, without when it plays once)
// and, when it loops, from its WAV loop record's type. A byte that is no mode
// is written as the plain forward loop; types no mode writes read as that loop.
TEST(LoopModes, EachRowReadsBackFromWhatItWrites) {
  for (const LoopMode& mode : kLoopModes) {
    // Compares addresses, not contents: WrittenLoopMode must return a reference to the row in
    // kLoopModes itself.
    EXPECT_EQ(&WrittenLoopMode(mode.byte), &mode) << mode.byte;
    const bool loops = mode.play != LoopPlay::kOnce;
    // One-shot and looping both write type 0, so the type alone cannot tell them apart. Whether
    // the dump has a loop decides: 0 with a loop is L, without one O.
    EXPECT_EQ(LoopModeOfDumpLoopType(mode.dumpLoopType, loops), mode.byte) << mode.byte;
    // A mode that plays once is left out because its WAV type, 0, would read back as L.
    if (loops) {
      EXPECT_EQ(LoopModeOfWavLoopType(mode.wavLoopType), mode.byte) << mode.byte;
    }
  }
  // The bytes on the line and in the file: forward 0, alternating 1.
  const struct {
    char mode;
    uint8_t dumpType;
    uint32_t wavType;
  } written[] = {{'O', 0, 0}, {'L', 0, 0}, {'A', 1, 1}, {'X', 0, 0}, {0, 0, 0}};
  for (const auto& w : written) {
    EXPECT_EQ(WrittenLoopMode(w.mode).dumpLoopType, w.dumpType) << w.mode;
    EXPECT_EQ(WrittenLoopMode(w.mode).wavLoopType, w.wavType) << w.mode;
  }
  EXPECT_EQ(WrittenLoopMode('X').byte, kLoopLooping);
  // Type 1 means alternating even without a loop. 7F is treated like 0, so the loop again decides
  // between L and O.
  const struct {
    uint8_t type;
    bool hasLoop;
    char mode;
  } read[] = {{0, true, 'L'},  {0, false, 'O'},   {1, true, 'A'},
              {1, false, 'A'}, {0x7F, true, 'L'}, {0x7F, false, 'O'}};
  for (const auto& r : read) {
    EXPECT_EQ(LoopModeOfDumpLoopType(r.type, r.hasLoop), r.mode) << int{r.type} << r.hasLoop;
  }
  // Backward (2) and types beyond any the format names loop forward.
  for (const uint32_t type : {2u, 3u, 0xFFFFFFFFu}) {
    EXPECT_EQ(LoopModeOfWavLoopType(type), kLoopLooping) << type;
  }
}

// Codes -2 to -6 each log one line. Zero, -1 and -7 log nothing, so a caller cannot count on a
// message for every negative code.
TEST(SampParms, ReportSampParmsError) {
  struct Case {
    int code;
    const char* line;  // nullptr: nothing logged
  } cases[] = {
      {-2, "transmit timeout!"},
      {-3, "timeout receiving sample parameters!"},
      {-4, "received wrong bytecount for sample parameters!"},
      {-5, "bad checksum for sample parameters!"},
      {-6, "exception in LoadSampParmsToTempArray()!"},
      {0, nullptr},
      {-1, nullptr},
      {-7, nullptr},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    ReportSampParmsError(c.code, fe);
    if (c.line) {
      // Comparing the whole list also rules out a second line.
      EXPECT_EQ(fe.lines, std::vector<std::string>{c.line}) << c.code;
    } else {
      EXPECT_TRUE(fe.lines.empty()) << c.code;
    }
  }
}

}  // namespace
}  // namespace s9
