// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/program/Program.h"
#include "support/Bytes.h"
#include "support/Records.h"

namespace s9 {
namespace {

using test::Hex;
using test::Slice;

// A keygroup with a distinct value in every field, undefined ones too.
Keygroup EveryFieldSet(int seed) {
  Keygroup kg;
  uint8_t v = static_cast<uint8_t>(seed);
  // Hands out seed + 1, seed + 2 and so on, 22 values in all. With seeds up to 31 the highest is
  // 53, so they stay within 7 bits; the fixed values below cover the larger and negative cases.
  auto next = [&v] { return ++v; };
  kg.lowerKey = next();
  kg.upperKey = next();
  kg.velocityThreshold = kVelocityThresholdOff;
  kg.attack = next();
  kg.decay = next();
  kg.sustain = next();
  kg.release = next();
  kg.filterVelocity = next();
  kg.filterKeyTracking = next();
  kg.attackVelocity = next();
  // Negative values here and below check that the sign survives the split into 7-bit wire bytes.
  kg.velocityRelease = -50;
  kg.loudnessVelocity = next();
  kg.pitchWarpVelocity = next();
  kg.pitchWarpOffset = 50;
  kg.pitchWarpRecovery = next();
  kg.lfoBuildUp = next();
  kg.lfoRate = next();
  kg.lfoDepth = next();
  kg.flags = 0xFF;  // bits 6 and 7 are carried although no editor sets them
  kg.voiceOutput = kVoiceOutputAll;
  kg.midiOffset = 15;
  kg.aftertouchDepth = next();
  kg.modWheelDepth = next();
  kg.envelopeToFilter = -1;
  CopyName("SOFT" + std::to_string(seed), kg.softName);
  kg.filterAttack = next();
  kg.filterDecay = next();
  kg.filterSustain = next();
  kg.filterRelease = next();
  kg.crossfadePoint = 127;
  kg.Undefined1 = 0xEE;
  kg.Undefined2 = 0xC4C4;
  kg.softPitch = -16;
  kg.softFilter = next();
  kg.softLoudness = -50;
  // The leading blank must come back, since only blanks at the end are trimmed.
  CopyName(" LOUD" + std::to_string(seed), kg.loudName);
  // Sets the top bit of the 32-bit value, which a signed or narrowed conversion would spoil.
  kg.Undefined3 = 0x80000000u + seed;
  kg.Undefined4 = 0x12345678;
  // Pitch counts sixteenths of a semitone: 127 * 16 = 2032.
  kg.loudPitch = 2032;  // +127 semitones
  kg.loudFilter = 127;
  kg.loudLoudness = 50;
  kg.Undefined5 = 0xFFFF;
  return kg;
}

// Fills the header but leaves keygroupCount alone, because BuildProgramMessage() takes the count
// from the keygroup list. Tests that compare a header read back have to set the count themselves.
ProgramHeader EveryHeaderFieldSet() {
  ProgramHeader h;
  CopyName("PIANO", h.name);
  h.Undefined1 = 0xCAFEBABE;
  h.Undefined2 = 0x0102;
  h.keyTilt = -50;
  h.Undefined3 = 50302;
  h.Undefined4 = 0x7F;
  h.positionalCrossfade = 1;
  h.Reserved1 = 255;
  h.Undefined5 = 0xABCD;
  h.midiProgramNumber = 127;
  h.midiProgramEnable = kMidiProgramEnabled;
  h.Reserved2 = 0xFFFF;
  h.Reserved3 = 0x01020304;
  h.Reserved4 = 0xFFFFFFFF;
  return h;
}

TEST(Program, DefaultsFollowTheSamplersNewProgram) {
  ProgramHeader h;
  // The second argument becomes keygroupCount; the other defaults do not depend on it.
  HeaderLoadDefaults(h, 3);
  EXPECT_EQ(NameText(h.name), "NewProg 00");
  EXPECT_EQ(h.keygroupCount, 3);
  EXPECT_EQ(h.Undefined3, 50302);
  EXPECT_EQ(h.Reserved1, 255);
  EXPECT_EQ(h.keyTilt, 0);
  EXPECT_EQ(h.midiProgramEnable, 0);

  Keygroup kg;
  KeygroupLoadDefaults(kg);
  EXPECT_EQ(kg.lowerKey, 24);
  EXPECT_EQ(kg.upperKey, 127);
  EXPECT_EQ(kg.velocityThreshold, 128);
  EXPECT_EQ(kg.flags, 0x04) << "vibrato desynchronised, transpose on";
  // The flag means transpose off, so a clear bit is what leaves transpose on.
  EXPECT_EQ(kg.flags & kKgTransposeOff, 0);
  EXPECT_EQ(kg.voiceOutput, 255);
  EXPECT_EQ(kg.Undefined2, 50372);
  EXPECT_EQ(NameText(kg.softName), "SoftSamp00");
  EXPECT_EQ(NameText(kg.loudName), "LoudSamp00");
  EXPECT_EQ(kg.loudFilter, 99);
  EXPECT_EQ(kg.lfoBuildUp, 64);
  EXPECT_EQ(kg.lfoRate, 42);
}

// Length is 83 header bytes, 140 per keygroup, a checksum and the end byte: 85 + 32 * 140 = 4565
// for the largest program. Counts outside 1 to 32 give -1.
TEST(Program, MessageLengthFollowsTheKeygroupCount) {
  std::vector<uint8_t> buffer(kMaxProgramMessageLength);
  const ProgramHeader h = EveryHeaderFieldSet();
  struct Case {
    std::size_t keygroups;
    int length;
  } cases[] = {{1, 225}, {2, 365}, {32, 4565}, {0, -1}, {33, -1}};
  for (const auto& c : cases) {
    const std::vector<Keygroup> kgs(c.keygroups, EveryFieldSet(1));
    EXPECT_EQ(BuildProgramMessage(h, kgs, 7, buffer), c.length) << c.keygroups;
  }
  const std::vector<Keygroup> two(2, EveryFieldSet(1));
  // Two keygroups need 365 bytes, so 364 is the largest buffer that must still be refused.
  EXPECT_EQ(BuildProgramMessage(h, two, 0, std::span(buffer).first(364)), -1)
      << "a buffer too small is refused";
}

// Gives each of the 32 keygroups its own seed, so blocks that were swapped or repeated would show
// up in the comparison.
TEST(Program, RoundTripCarriesEveryFieldOf32Keygroups) {
  const ProgramHeader h = EveryHeaderFieldSet();
  std::vector<Keygroup> kgs;
  for (int k = 0; k < 32; ++k) {
    kgs.push_back(EveryFieldSet(k));
  }
  std::vector<uint8_t> msg(kMaxProgramMessageLength);
  ASSERT_EQ(BuildProgramMessage(h, kgs, 42, msg), 4565);
  // The sixth byte is the program number: 42 is 2A in hex.
  EXPECT_EQ(Slice(msg.data(), 7), Hex("F0 47 00 09 40 2A 00"));
  EXPECT_EQ(msg.back(), EEX);
  EXPECT_EQ(CheckProgramMessage(msg), ProgramMessageCheck::kOk);
  // MIDI allows only 7-bit data bytes inside a system exclusive message. The loop leaves out the
  // first and last byte, which are the frame's own status bytes.
  for (std::size_t i = 1; i < msg.size() - 1; ++i) {
    ASSERT_LT(msg[i], 0x80) << "body byte " << i;
  }

  ProgramHeader h2;
  std::vector<Keygroup> kgs2;
  ASSERT_EQ(ReadProgramMessage(msg, h2, kgs2), 0);
  ProgramHeader expected = h;
  // The source header never had its count set, but the message carries the number of keygroups
  // passed in.
  expected.keygroupCount = 32;
  EXPECT_EQ(h2, expected);
  EXPECT_EQ(kgs2, kgs);
}

// --- Every field at its wire offset --------------------------------------------
//
// Each row sets one field of an all-zero record to a marker value and expects
// the marker's wire bytes at the field's offset and nothing else changed. The
// offsets are written out here from the message layout, independently of the
// code's own field list, so two swapped fields cannot pass.

void Mark(uint8_t& v) {
  v = 0x55;
}
// The overload is chosen by the field's declared type, while the expected bytes are chosen by the
// row's width. A field with the wrong type size therefore fails its row.
void Mark(int8_t& v) {
  v = 0x55;
}
void Mark(uint16_t& v) {
  v = 0x1234;
}
void Mark(int16_t& v) {
  v = 0x1234;
}
void Mark(uint32_t& v) {
  v = 0x12345678;
}
// Ten letters fill the name completely, so no padding blank can hide a misplaced character.
void Mark(NameArea& v) {
  CopyName("ABCDEFGHIJ", v);
}

// Gives the wire form of the marker for a field of this width. Each byte takes two wire bytes, its
// low 7 bits and then its top bit, with the lowest byte of a number first: 0x1234 becomes 34 00 12
// 00. Any other width is taken as a name's 20 bytes.
std::vector<uint8_t> MarkerWire(std::size_t width) {
  switch (width) {
    case 2:
      return Hex("55 00");
    case 4:
      return Hex("34 00 12 00");
    case 8:
      return Hex("78 00 56 00 34 00 12 00");
    default:
      return Hex("41 00 42 00 43 00 44 00 45 00 46 00 47 00 48 00 49 00 4A 00");
  }
}

// One line of an offset table. `mark` is a plain function pointer, which the macro's lambda can
// become because it captures nothing.
template <class Record>
struct FieldRow {
  const char* name;
  std::size_t offset;
  std::size_t width;
  void (*mark)(Record&);
};

// Builds a row from the field itself, so the name shown on failure and the member that gets marked
// cannot drift apart. Offset and width stay hand-written.
#define S9_FIELD(Record, field, offset, width)               \
  FieldRow<Record> {                                         \
#field, offset, width, [](Record & r) { Mark(r.field); } \
  }

// Encodes a blank record once as the baseline, then one record per row with a single field marked.
// Comparing the whole output finds a marker in the wrong place as well as a stray write elsewhere.
template <class Record, std::size_t N, class Encode>
void ExpectOffsets(const FieldRow<Record> (&rows)[N], Encode encode) {
  const std::vector<uint8_t> zero = encode(Record{});
  for (const auto& row : rows) {
    // A fresh record for each row keeps earlier markers out of the result.
    Record r{};
    row.mark(r);
    const std::vector<uint8_t> wire = encode(r);
    std::vector<uint8_t> expected = zero;
    const auto marker = MarkerWire(row.width);
    // Only the field's own bytes are replaced; fixed bytes, such as the start of the header, come
    // from the baseline.
    std::copy(marker.begin(), marker.end(), expected.begin() + static_cast<long>(row.offset));
    EXPECT_EQ(wire, expected) << row.name << " at " << row.offset;
  }
}

TEST(Program, EveryHeaderFieldSitsAtItsOffset) {
  using H = ProgramHeader;
  // Each row starts where the one before ends, from 7 after the fixed start up to 75 + 8 = 83, the
  // header's length. A new or resized row has to keep this chain closed.
  const FieldRow<H> rows[] = {
      S9_FIELD(H, name, 7, 20),
      S9_FIELD(H, Undefined1, 27, 8),
      S9_FIELD(H, Undefined2, 35, 4),
      S9_FIELD(H, keyTilt, 39, 4),
      S9_FIELD(H, Undefined3, 43, 4),
      S9_FIELD(H, Undefined4, 47, 2),
      S9_FIELD(H, positionalCrossfade, 49, 2),
      S9_FIELD(H, Reserved1, 51, 2),
      S9_FIELD(H, keygroupCount, 53, 2),
      S9_FIELD(H, Undefined5, 55, 4),
      S9_FIELD(H, midiProgramNumber, 59, 2),
      S9_FIELD(H, midiProgramEnable, 61, 2),
      S9_FIELD(H, Reserved2, 63, 4),
      S9_FIELD(H, Reserved3, 67, 8),
      S9_FIELD(H, Reserved4, 75, 8),
  };
  ExpectOffsets(rows, [](const H& h) {
    std::vector<uint8_t> out(kProgramHeaderLength);
    HeaderToArray(h, 0, std::span(out).first<kProgramHeaderLength>());
    return out;
  });
}

TEST(Program, EveryKeygroupFieldSitsAtItsOffset) {
  using K = Keygroup;
  // The rows run without a gap from 0 to 136 + 4 = 140, the length of a keygroup block. Offsets
  // count from the start of the block, not of the message.
  const FieldRow<K> rows[] = {
      S9_FIELD(K, upperKey, 0, 2),
      S9_FIELD(K, lowerKey, 2, 2),
      S9_FIELD(K, velocityThreshold, 4, 2),
      S9_FIELD(K, attack, 6, 2),
      S9_FIELD(K, decay, 8, 2),
      S9_FIELD(K, sustain, 10, 2),
      S9_FIELD(K, release, 12, 2),
      S9_FIELD(K, filterVelocity, 14, 2),
      S9_FIELD(K, filterKeyTracking, 16, 2),
      S9_FIELD(K, attackVelocity, 18, 2),
      S9_FIELD(K, velocityRelease, 20, 2),
      S9_FIELD(K, loudnessVelocity, 22, 2),
      S9_FIELD(K, pitchWarpVelocity, 24, 2),
      S9_FIELD(K, pitchWarpOffset, 26, 2),
      S9_FIELD(K, pitchWarpRecovery, 28, 2),
      S9_FIELD(K, lfoBuildUp, 30, 2),
      S9_FIELD(K, lfoRate, 32, 2),
      S9_FIELD(K, lfoDepth, 34, 2),
      S9_FIELD(K, flags, 36, 2),
      S9_FIELD(K, voiceOutput, 38, 2),
      S9_FIELD(K, midiOffset, 40, 2),
      S9_FIELD(K, aftertouchDepth, 42, 2),
      S9_FIELD(K, modWheelDepth, 44, 2),
      S9_FIELD(K, envelopeToFilter, 46, 2),
      S9_FIELD(K, softName, 48, 20),
      S9_FIELD(K, filterAttack, 68, 2),
      S9_FIELD(K, filterDecay, 70, 2),
      S9_FIELD(K, filterSustain, 72, 2),
      S9_FIELD(K, filterRelease, 74, 2),
      S9_FIELD(K, crossfadePoint, 76, 2),
      S9_FIELD(K, Undefined1, 78, 2),
      S9_FIELD(K, Undefined2, 80, 4),
      S9_FIELD(K, softPitch, 84, 4),
      S9_FIELD(K, softFilter, 88, 2),
      S9_FIELD(K, softLoudness, 90, 2),
      S9_FIELD(K, loudName, 92, 20),
      S9_FIELD(K, Undefined3, 112, 8),
      S9_FIELD(K, Undefined4, 120, 8),
      S9_FIELD(K, loudPitch, 128, 4),
      S9_FIELD(K, loudFilter, 132, 2),
      S9_FIELD(K, loudLoudness, 134, 2),
      S9_FIELD(K, Undefined5, 136, 4),
  };
  // Returns a vector because ExpectOffsets() compares whole outputs; the fixed-size span gives the
  // encoder exactly one block.
  ExpectOffsets(rows, [](const K& k) {
    std::vector<uint8_t> out(kKeygroupLength);
    KeygroupToArray(k, std::span(out).first<kKeygroupLength>());
    return out;
  });
}

#undef S9_FIELD

TEST(Program, SignedAndSpecialFieldsOnTheWire) {
  ProgramHeader h;
  HeaderLoadDefaults(h, 1);
  h.keyTilt = -1;
  std::array<uint8_t, kProgramHeaderLength> header{};
  HeaderToArray(h, 5, header);
  // -1 is 0xFFFF in 16 bits, and each 0xFF splits into 7F and 01.
  EXPECT_EQ(Slice(&header[39], 4), Hex("7F 01 7F 01")) << "keyTilt -1";
  // 50302 is 0xC47E: the low byte 7E has no top bit and gives 7E 00, then C4 gives 44 01.
  EXPECT_EQ(Slice(&header[43], 4), Hex("7E 00 44 01")) << "Undefined3 50302";
  EXPECT_EQ(Slice(&header[51], 2), Hex("7F 01")) << "Reserved1 255";
  EXPECT_EQ(Slice(&header[53], 2), Hex("01 00")) << "keygroup count";

  Keygroup kg;
  KeygroupLoadDefaults(kg);
  kg.upperKey = 96;
  kg.lowerKey = 36;
  kg.softLoudness = -50;
  kg.softPitch = -16;
  std::array<uint8_t, kKeygroupLength> block{};
  KeygroupToArray(kg, block);
  EXPECT_EQ(Slice(&block[0], 4), Hex("60 00 24 00")) << "upper key before lower key";
  // 128 has only its top bit set, so the low 7 bits are 00 and the second byte is 01.
  EXPECT_EQ(Slice(&block[4], 2), Hex("00 01")) << "velocityThreshold 128";
  EXPECT_EQ(Slice(&block[36], 2), Hex("04 00")) << "flags";
  EXPECT_EQ(Slice(&block[38], 2), Hex("7F 01")) << "voiceOutput 255";
  EXPECT_EQ(Slice(&block[80], 4), Hex("44 01 44 01")) << "Undefined2 50372";
  // -16 is 0xFFF0, sent as F0 and then FF: 70 01 and 7F 01.
  EXPECT_EQ(Slice(&block[84], 4), Hex("70 01 7F 01")) << "softPitch -16";
  // -50 is 0xCE in 8 bits, which splits into 4E and 01.
  EXPECT_EQ(Slice(&block[90], 2), Hex("4E 01")) << "softLoudness -50";
}

TEST(Program, NamesArePaddedOnTheWireAndComeBackTrimmed) {
  struct Case {
    const char* name;
    const char* back;
  } cases[] = {{"PIANO", "PIANO"}, {"PIANO   ", "PIANO"}, {"  PAD", "  PAD"}, {"", ""}};
  for (const auto& c : cases) {
    ProgramHeader h;
    HeaderLoadDefaults(h, 1);
    CopyName(c.name, h.name);
    std::array<uint8_t, kProgramHeaderLength> header{};
    HeaderToArray(h, 0, header);
    // Characters take two wire bytes each, so the tenth starts 9 * 2 = 18 bytes after the name's
    // offset 7. None of the cases reaches ten characters, so it has to be padding.
    EXPECT_EQ(DecodeByte(&header[7 + 18]), ' ') << "the tenth character is a blank";
    ProgramHeader back;
    HeaderFromArray(header, back);
    EXPECT_EQ(NameText(back.name), c.back) << '"' << c.name << '"';
  }
}

// Coarse is the pitch divided by 16 and rounded toward zero, and fine is the rest with the same
// sign: -36 gives -2 and -4. Rounding down instead would give -3 and 12.
TEST(Program, PitchShowsAsCoarseAndFine) {
  struct Case {
    int pitch, coarse, fine;
  } cases[] = {{-11, 0, -11}, {36, 2, 4}, {-16, -1, 0}, {-36, -2, -4}, {2032, 127, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(PitchCoarse(c.pitch), c.coarse) << c.pitch;
    EXPECT_EQ(PitchFine(c.pitch), c.fine) << c.pitch;
  }
}

// The new program's header with one default keygroup, as program 3.
std::vector<uint8_t> OneKeygroupMessage() {
  return test::ProgramMessage("NewProg 00", 1, 3);
}

// Each case damages a valid message in one way. The rewritten program number must still pass, so
// that byte lies outside the checksum.
TEST(Program, CheckProgramMessageNamesTheFirstFailedTest) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    ProgramMessageCheck result;
  } cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, ProgramMessageCheck::kOk},
      {"program number rewritten", [](std::vector<uint8_t>& m) { m[5] = 99; },
       ProgramMessageCheck::kOk},
      {"224 bytes",
       [](std::vector<uint8_t>& m) {
         // One byte short of the smallest program, 225 bytes for one keygroup.
         m.resize(224);
         // The end byte is put back after the cut, so the missing end is not what gets reported.
         m.back() = EEX;
       },
       ProgramMessageCheck::kTooShort},
      {"function 8", [](std::vector<uint8_t>& m) { m[3] = 8; }, ProgramMessageCheck::kNotProgram},
      {"model byte", [](std::vector<uint8_t>& m) { m[4] = 0x41; },
       ProgramMessageCheck::kNotProgram},
      {"no EEX", [](std::vector<uint8_t>& m) { m.back() = 0x00; }, ProgramMessageCheck::kNoEex},
      {"payload changed", [](std::vector<uint8_t>& m) { m[100] ^= 0x01; },
       ProgramMessageCheck::kBadChecksum},
      {"checksum changed", [](std::vector<uint8_t>& m) { m[m.size() - 2] ^= 0x40; },
       ProgramMessageCheck::kBadChecksum},
  };
  for (const auto& c : cases) {
    // Built anew for every case, so damage does not add up.
    auto msg = OneKeygroupMessage();
    c.damage(msg);
    EXPECT_EQ(CheckProgramMessage(msg), c.result) << c.what;
  }
}

TEST(Program, ReadRefusesImpossibleKeygroupCounts) {
  auto msg = OneKeygroupMessage();
  ProgramHeader h;
  std::vector<Keygroup> kgs;
  EXPECT_EQ(ReadProgramMessage(msg, h, kgs), 0);
  EXPECT_EQ(kgs.size(), 1u);

  // 0, 33 and 255 lie outside 1 to 32. 2 is a valid count but would need 365 bytes, and this
  // message has 225.
  for (uint8_t count : {0, 2, 33, 255}) {
    auto bad = msg;
    EncodeByte(count, &bad[kKeygroupCountOffset]);
    EXPECT_EQ(ReadProgramMessage(bad, h, kgs), -1) << int(count);
  }
  // 80 bytes end inside the 83-byte header, so even the header cannot be read in full.
  EXPECT_EQ(ReadProgramMessage(std::span(msg).first(80), h, kgs), -1);
}

}  // namespace
}  // namespace s9
