// SPDX-License-Identifier: GPL-3.0-or-later
// An S900/S950 program: a header and 1 to 32 keygroups, and the exclusive
// message (function 9) that carries a whole program in either direction.
//
// Message layout: F0 47 00 09 40 <program number> 00, the 76-byte header block
// at offset 7, keygroup k's 140-byte block at 83 + 140k, then a checksum over
// offsets 7 .. end-3 and EEX. Bytes 0..6 lie outside the checksum, so the
// program number can be rewritten in a stored message without recomputing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/S9utils.h"
#include "core/link/Protocol.h"

namespace s9 {

constexpr std::size_t kProgramHeaderLength = 83;  // message offsets 0..82
constexpr std::size_t kKeygroupLength = 140;
constexpr std::size_t kMaxKeygroups = 32;
constexpr std::size_t kProgramNumberOffset = 5;
constexpr std::size_t kKeygroupCountOffset = 53;  // a byte pair
constexpr std::size_t kProgramNameOffset = 7;

constexpr std::size_t ProgramMessageLength(std::size_t keygroups) {
  return kProgramHeaderLength + kKeygroupLength * keygroups + 2;
}
constexpr std::size_t kMinProgramMessageLength = ProgramMessageLength(1);              // 225
constexpr std::size_t kMaxProgramMessageLength = ProgramMessageLength(kMaxKeygroups);  // 4565

// Keygroup `flags` bits.
constexpr uint8_t kKgCrossfadeCurve = 0x20;  // velocity crossfade curve modification
constexpr uint8_t kKgReleaseNoteOn = 0x10;   // velocity release mode: note on (clear: note off)
constexpr uint8_t kKgOneShot = 0x08;         // one-shot trigger
constexpr uint8_t kKgVibratoDesync = 0x04;   // vibrato desynchronised
constexpr uint8_t kKgVelocityCrossfade = 0x02;
constexpr uint8_t kKgTransposeOff = 0x01;  // note: set means transpose OFF

// `midiProgramEnable` and `voiceOutput` special values.
constexpr uint8_t kMidiProgramEnabled = 255;
constexpr uint8_t kVoiceOutputAll = 255;
constexpr uint8_t kVelocityThresholdOff = 128;

struct ProgramHeader {
  NameArea name{};
  uint32_t Undefined1 = 0;
  uint16_t Undefined2 = 0;
  int16_t keyTilt = 0;  // -50..+50
  uint16_t Undefined3 = 0;
  uint8_t Undefined4 = 0;
  uint8_t positionalCrossfade = 0;  // 1 on, 0 off
  uint8_t Reserved1 = 0;
  uint8_t keygroupCount = 0;  // 1..32
  uint16_t Undefined5 = 0;
  uint8_t midiProgramNumber = 0;  // 0..127 (S950 only)
  uint8_t midiProgramEnable = 0;  // 255 enabled, 0 off
  uint16_t Reserved2 = 0;
  uint32_t Reserved3 = 0;
  uint32_t Reserved4 = 0;

  bool operator==(const ProgramHeader&) const = default;
};

struct Keygroup {
  uint8_t lowerKey = 0;
  uint8_t upperKey = 0;
  uint8_t velocityThreshold = 0;  // 0..127, 128 off
  uint8_t attack = 0;
  uint8_t decay = 0;
  uint8_t sustain = 0;
  uint8_t release = 0;
  uint8_t filterVelocity = 0;
  uint8_t filterKeyTracking = 0;
  uint8_t attackVelocity = 0;
  int8_t velocityRelease = 0;
  uint8_t loudnessVelocity = 0;
  uint8_t pitchWarpVelocity = 0;
  int8_t pitchWarpOffset = 0;
  uint8_t pitchWarpRecovery = 0;
  uint8_t lfoBuildUp = 0;
  uint8_t lfoRate = 0;
  uint8_t lfoDepth = 0;
  uint8_t flags = 0;
  uint8_t voiceOutput = 0;  // 0..7 one output, 8 left, 9 right, 255 all
  uint8_t midiOffset = 0;
  uint8_t aftertouchDepth = 0;
  uint8_t modWheelDepth = 0;
  int8_t envelopeToFilter = 0;
  NameArea softName{};
  uint8_t filterAttack = 0;
  uint8_t filterDecay = 0;
  uint8_t filterSustain = 0;
  uint8_t filterRelease = 0;
  uint8_t crossfadePoint = 0;
  uint8_t Undefined1 = 0;
  uint16_t Undefined2 = 0;
  int16_t softPitch = 0;  // coarse * 16 + fine
  uint8_t softFilter = 0;
  int8_t softLoudness = 0;
  NameArea loudName{};
  uint32_t Undefined3 = 0;
  uint32_t Undefined4 = 0;
  int16_t loudPitch = 0;
  uint8_t loudFilter = 0;  // 0..127
  int8_t loudLoudness = 0;
  uint16_t Undefined5 = 0;

  bool operator==(const Keygroup&) const = default;
};

using ProgramHeaderBuffer = std::span<uint8_t, kProgramHeaderLength>;
using KeygroupBuffer = std::span<uint8_t, kKeygroupLength>;

// Each returns 0, or -100 if an unexpected exception ends it.
int HeaderLoadDefaults(ProgramHeader& header, int keygroupCount);
int KeygroupLoadDefaults(Keygroup& kg);
int HeaderToArray(const ProgramHeader& header, int programNumber, ProgramHeaderBuffer out);
int HeaderFromArray(std::span<const uint8_t, kProgramHeaderLength> in, ProgramHeader& header);
int KeygroupToArray(const Keygroup& kg, KeygroupBuffer out);
int KeygroupFromArray(std::span<const uint8_t, kKeygroupLength> in, Keygroup& kg);

// Display split of a soft or loud pitch: division truncating toward zero, so
// the fine part takes the sign of the pitch (36 -> 2, 4; -11 -> 0, -11).
constexpr int PitchCoarse(int pitch) {
  return pitch / 16;
}
constexpr int PitchFine(int pitch) {
  return pitch % 16;
}

// Builds a whole program message into `out` and returns its length, or -1
// when there are no keygroups, more than 32, or `out` is too small.
int BuildProgramMessage(const ProgramHeader& header, const std::vector<Keygroup>& keygroups,
                        int programNumber, std::span<uint8_t> out);

// The first test that a received program message fails, in the order the
// receiver checks them.
enum class ProgramMessageCheck {
  kOk,
  kTooShort,     // fewer than 225 bytes
  kNotProgram,   // byte 3 is not 9 or byte 4 is not 0x40
  kNoEex,        // the last byte is not 0xF7
  kBadChecksum,  // XOR of bytes 7 .. L-3 differs from byte L-2
};
ProgramMessageCheck CheckProgramMessage(std::span<const uint8_t> msg);

// The keygroup count that a message's header claims.
int ProgramKeygroupCount(std::span<const uint8_t> msg);

// Decodes a program message into records. Returns 0; -1 when the header claims
// no keygroups or more than 32, or more keygroups than the message holds.
int ReadProgramMessage(std::span<const uint8_t> msg, ProgramHeader& header,
                       std::vector<Keygroup>& keygroups);

}  // namespace s9
