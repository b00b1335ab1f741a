#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/program/Program.h"
#include "support/Bytes.h"

namespace s9 {
namespace {

using test::Hex;
using test::Slice;

// A keygroup with a distinct value in every field, undefined ones too.
Keygroup EveryFieldSet(int seed) {
  Keygroup kg;
  uint8_t v = static_cast<uint8_t>(seed);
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
  CopyName(" LOUD" + std::to_string(seed), kg.loudName);
  kg.Undefined3 = 0x80000000u + seed;
  kg.Undefined4 = 0x12345678;
  kg.loudPitch = 2032;  // +127 semitones
  kg.loudFilter = 127;
  kg.loudLoudness = 50;
  kg.Undefined5 = 0xFFFF;
  return kg;
}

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
  EXPECT_EQ(kg.flags & kKgTransposeOff, 0);
  EXPECT_EQ(kg.voiceOutput, 255);
  EXPECT_EQ(kg.Undefined2, 50372);
  EXPECT_EQ(NameText(kg.softName), "SoftSamp00");
  EXPECT_EQ(NameText(kg.loudName), "LoudSamp00");
  EXPECT_EQ(kg.loudFilter, 99);
  EXPECT_EQ(kg.lfoBuildUp, 64);
  EXPECT_EQ(kg.lfoRate, 42);
}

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
  EXPECT_EQ(BuildProgramMessage(h, two, 0, std::span(buffer).first(364)), -1)
      << "a buffer too small is refused";
}

TEST(Program, RoundTripCarriesEveryFieldOf32Keygroups) {
  const ProgramHeader h = EveryHeaderFieldSet();
  std::vector<Keygroup> kgs;
  for (int k = 0; k < 32; ++k) {
    kgs.push_back(EveryFieldSet(k));
  }
  std::vector<uint8_t> msg(kMaxProgramMessageLength);
  ASSERT_EQ(BuildProgramMessage(h, kgs, 42, msg), 4565);
  EXPECT_EQ(Slice(msg.data(), 7), Hex("F0 47 00 09 40 2A 00"));
  EXPECT_EQ(msg.back(), EEX);
  EXPECT_EQ(CheckProgramMessage(msg), ProgramMessageCheck::kOk);
  for (std::size_t i = 1; i < msg.size() - 1; ++i) {
    ASSERT_LT(msg[i], 0x80) << "body byte " << i;
  }

  ProgramHeader h2;
  std::vector<Keygroup> kgs2;
  ASSERT_EQ(ReadProgramMessage(msg, h2, kgs2), 0);
  ProgramHeader expected = h;
  expected.keygroupCount = 32;
  EXPECT_EQ(h2, expected);
  EXPECT_EQ(kgs2, kgs);
}

TEST(Program, SignedAndSpecialFieldsOnTheWire) {
  ProgramHeader h;
  HeaderLoadDefaults(h, 1);
  h.keyTilt = -1;
  std::array<uint8_t, kProgramHeaderLength> header{};
  HeaderToArray(h, 5, header);
  EXPECT_EQ(Slice(&header[39], 4), Hex("7F 01 7F 01")) << "keyTilt -1";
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
  EXPECT_EQ(Slice(&block[4], 2), Hex("00 01")) << "velocityThreshold 128";
  EXPECT_EQ(Slice(&block[36], 2), Hex("04 00")) << "flags";
  EXPECT_EQ(Slice(&block[38], 2), Hex("7F 01")) << "voiceOutput 255";
  EXPECT_EQ(Slice(&block[80], 4), Hex("44 01 44 01")) << "Undefined2 50372";
  EXPECT_EQ(Slice(&block[84], 4), Hex("70 01 7F 01")) << "softPitch -16";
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
    EXPECT_EQ(DecodeByte(&header[7 + 18]), ' ') << "the tenth character is a blank";
    ProgramHeader back;
    HeaderFromArray(header, back);
    EXPECT_EQ(NameText(back.name), c.back) << '"' << c.name << '"';
  }
}

TEST(Program, PitchShowsAsCoarseAndFine) {
  struct Case {
    int pitch, coarse, fine;
  } cases[] = {{-11, 0, -11}, {36, 2, 4}, {-16, -1, 0}, {-36, -2, -4}, {2032, 127, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(PitchCoarse(c.pitch), c.coarse) << c.pitch;
    EXPECT_EQ(PitchFine(c.pitch), c.fine) << c.pitch;
  }
}

std::vector<uint8_t> OneKeygroupMessage() {
  ProgramHeader h;
  HeaderLoadDefaults(h, 1);
  Keygroup kg;
  KeygroupLoadDefaults(kg);
  std::vector<uint8_t> msg(kMaxProgramMessageLength);
  msg.resize(static_cast<std::size_t>(BuildProgramMessage(h, {kg}, 3, msg)));
  return msg;
}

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
         m.resize(224);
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

  for (uint8_t count : {0, 2, 33, 255}) {
    auto bad = msg;
    EncodeByte(count, &bad[kKeygroupCountOffset]);
    EXPECT_EQ(ReadProgramMessage(bad, h, kgs), -1) << int(count);
  }
  EXPECT_EQ(ReadProgramMessage(std::span(msg).first(80), h, kgs), -1);
}

}  // namespace
}  // namespace s9
