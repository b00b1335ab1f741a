// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/Program.h"

#include <algorithm>

#include "core/codec/FieldIo.h"

namespace s9 {

namespace {

// Header fields with their offsets in the program message.
template <class Header, class Io>
void VisitHeader(Header& h, const Io& io) {
  // The offsets count message bytes, and a stored byte takes two of them: the 10-character name
  // fills 7 to 26, a 16-bit field takes 4 and a 32-bit field 8. The fields adjoin without gaps, so
  // Reserved4 at 75 ends at 82, the header's last byte. Encoder and decoder both walk this one
  // list, so a changed offset moves reading and writing together.
  io(7, h.name);
  io(27, h.Undefined1);
  io(35, h.Undefined2);
  io(39, h.keyTilt);
  io(43, h.Undefined3);
  io(47, h.Undefined4);
  io(49, h.positionalCrossfade);
  io(51, h.Reserved1);
  io(kKeygroupCountOffset, h.keygroupCount);
  io(55, h.Undefined5);
  io(59, h.midiProgramNumber);
  io(61, h.midiProgramEnable);
  io(63, h.Reserved2);
  io(67, h.Reserved3);
  io(75, h.Reserved4);
}

// Keygroup fields with their offsets in the 140-byte keygroup block. The block
// carries the upper key before the lower key.
template <class Kg, class Io>
void VisitKeygroup(Kg& k, const Io& io) {
  // Offsets here start at 0 within the block, not within the message; the callers pass a span
  // already cut to one keygroup. The last field, at 136, takes 4 bytes and so closes the 140.
  io(0, k.upperKey);
  io(2, k.lowerKey);
  io(4, k.velocityThreshold);
  io(6, k.attack);
  io(8, k.decay);
  io(10, k.sustain);
  io(12, k.release);
  io(14, k.filterVelocity);
  io(16, k.filterKeyTracking);
  io(18, k.attackVelocity);
  io(20, k.velocityRelease);
  io(22, k.loudnessVelocity);
  io(24, k.pitchWarpVelocity);
  io(26, k.pitchWarpOffset);
  io(28, k.pitchWarpRecovery);
  io(30, k.lfoBuildUp);
  io(32, k.lfoRate);
  io(34, k.lfoDepth);
  io(36, k.flags);
  io(38, k.voiceOutput);
  io(40, k.midiOffset);
  io(42, k.aftertouchDepth);
  io(44, k.modWheelDepth);
  io(46, k.envelopeToFilter);
  io(48, k.softName);
  io(68, k.filterAttack);
  io(70, k.filterDecay);
  io(72, k.filterSustain);
  io(74, k.filterRelease);
  io(76, k.crossfadePoint);
  io(78, k.Undefined1);
  io(80, k.Undefined2);
  io(84, k.softPitch);
  io(88, k.softFilter);
  io(90, k.softLoudness);
  io(92, k.loudName);
  io(112, k.Undefined3);
  io(120, k.Undefined4);
  io(128, k.loudPitch);
  io(132, k.loudFilter);
  io(134, k.loudLoudness);
  io(136, k.Undefined5);
}

constexpr uint16_t kHeaderUndefined3Default = 50302;  // 0xC47E
constexpr uint8_t kHeaderReserved1Default = 255;
constexpr uint16_t kKeygroupUndefined2Default = 50372;  // 0xC4C4

}  // namespace

int HeaderLoadDefaults(ProgramHeader& header, int keygroupCount) {
  // Resetting the whole record first leaves each field not named below at zero, whatever the
  // caller's record held before.
  header = ProgramHeader{};
  CopyName("NewProg 00", header.name);
  header.Undefined3 = kHeaderUndefined3Default;
  header.Reserved1 = kHeaderReserved1Default;
  header.keygroupCount = static_cast<uint8_t>(keygroupCount);
  return 0;
}

int KeygroupLoadDefaults(Keygroup& kg) {
  kg = Keygroup{};
  kg.lowerKey = 24;   // +0C
  kg.upperKey = 127;  // +8G
  kg.velocityThreshold = kVelocityThresholdOff;
  kg.decay = 80;
  kg.sustain = 99;
  kg.release = 30;
  kg.filterVelocity = 10;
  kg.filterKeyTracking = 50;
  kg.loudnessVelocity = 30;
  kg.pitchWarpRecovery = 99;
  kg.lfoBuildUp = 64;
  kg.lfoRate = 42;
  kg.flags = kKgVibratoDesync;
  kg.voiceOutput = kVoiceOutputAll;
  kg.modWheelDepth = 50;
  CopyName("SoftSamp00", kg.softName);
  kg.filterAttack = 20;
  kg.filterDecay = 20;
  kg.filterSustain = 20;
  kg.filterRelease = 20;
  kg.crossfadePoint = 64;
  kg.Undefined2 = kKeygroupUndefined2Default;
  kg.softFilter = 99;
  CopyName("LoudSamp00", kg.loudName);
  kg.loudFilter = 99;
  return 0;
}

int HeaderToArray(const ProgramHeader& header, int programNumber, ProgramHeaderBuffer out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  PutExclusiveHeader(kFuncProgram, out.data());
  out[kProgramNumberOffset] = static_cast<uint8_t>(programNumber);
  out[6] = 0x00;
  // The visitor writes from offset 7 on, so it leaves the seven bytes set above alone.
  VisitHeader(header, FieldEncoder{out.data()});
  return 0;
}

int HeaderFromArray(std::span<const uint8_t, kProgramHeaderLength> in, ProgramHeader& header) {
  // Nothing before offset 7 is read, so the program number in the message does not reach the
  // record.
  VisitHeader(header, FieldDecoder{in.data()});
  return 0;
}

int KeygroupToArray(const Keygroup& kg, KeygroupBuffer out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  VisitKeygroup(kg, FieldEncoder{out.data()});
  return 0;
}

int KeygroupFromArray(std::span<const uint8_t, kKeygroupLength> in, Keygroup& kg) {
  VisitKeygroup(kg, FieldDecoder{in.data()});
  return 0;
}

int BuildProgramMessage(const ProgramHeader& header, const std::vector<Keygroup>& keygroups,
                        int programNumber, std::span<uint8_t> out) {
  const std::size_t count = keygroups.size();
  const std::size_t length = ProgramMessageLength(count);
  // This test has to come before any write: the fixed-size first and subspan calls below do no
  // checking of their own and rely on out holding the full length.
  if (count == 0 || count > kMaxKeygroups || out.size() < length) {
    return -1;
  }
  // The vector's size decides the count, not the caller's header, which stays unchanged; the copy
  // carries the corrected value.
  ProgramHeader h = header;
  h.keygroupCount = static_cast<uint8_t>(count);
  HeaderToArray(h, programNumber, out.first<kProgramHeaderLength>());
  for (std::size_t k = 0; k < count; ++k) {
    KeygroupToArray(
        keygroups[k],
        out.subspan(kProgramHeaderLength + kKeygroupLength * k).first<kKeygroupLength>());
  }
  // The checksum covers the finished header and keygroups, so it comes after them. With one
  // keygroup the length is 225: bytes 7 to 222 are summed, the checksum sits at 223 and EEX at
  // 224.
  SetXorChecksum(kChecksumStart, length - 2, out.data());
  out[length - 1] = EEX;
  return static_cast<int>(length);
}

ProgramMessageCheck CheckProgramMessage(std::span<const uint8_t> msg) {
  const std::size_t length = msg.size();
  // The length test goes first because the later ones index bytes 3 and 4 and count back from the
  // end. A result of kOk does not compare the length with the keygroup count in the header;
  // ReadProgramMessage does that.
  if (length < kMinProgramMessageLength) {
    return ProgramMessageCheck::kTooShort;
  }
  if (msg[3] != kFuncProgram || msg[4] != kModelS900) {
    return ProgramMessageCheck::kNotProgram;
  }
  if (msg[length - 1] != EEX) {
    return ProgramMessageCheck::kNoEex;
  }
  if (XorChecksum(msg.data(), kChecksumStart, length - 2) != msg[length - 2]) {
    return ProgramMessageCheck::kBadChecksum;
  }
  return ProgramMessageCheck::kOk;
}

int ProgramKeygroupCount(std::span<const uint8_t> msg) {
  // The count is a byte pair at 53 and 54, so 55 bytes are needed. A shorter message gives 0,
  // which ReadProgramMessage rejects.
  if (msg.size() < kKeygroupCountOffset + 2) {
    return 0;
  }
  return DecodeByte(msg.data() + kKeygroupCountOffset);
}

int ReadProgramMessage(std::span<const uint8_t> msg, ProgramHeader& header,
                       std::vector<Keygroup>& keygroups) {
  if (msg.size() < kProgramHeaderLength) {
    return -1;
  }
  const std::size_t count = static_cast<std::size_t>(ProgramKeygroupCount(msg));
  // A header claiming 2 keygroups needs 83 + 280 = 363 bytes, so a 225-byte message fails here.
  // The checksum and EEX are neither required nor tested, and on -1 both outputs are still
  // untouched.
  if (count == 0 || count > kMaxKeygroups ||
      msg.size() < kProgramHeaderLength + kKeygroupLength * count) {
    return -1;
  }
  HeaderFromArray(msg.first<kProgramHeaderLength>(), header);
  // Replaces whatever the vector held, so no keygroups of an earlier program remain.
  keygroups.assign(count, Keygroup{});
  for (std::size_t k = 0; k < count; ++k) {
    KeygroupFromArray(
        msg.subspan(kProgramHeaderLength + kKeygroupLength * k).first<kKeygroupLength>(),
        keygroups[k]);
  }
  return 0;
}

}  // namespace s9
