// SPDX-License-Identifier: GPL-3.0-or-later
// Records the tests build again and again: sample headers with every field
// set, a looping sample as the WAV export sees it, and valid program messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/codec/S9utils.h"
#include "core/program/Program.h"
#include "core/sample/SampParms.h"
#include "core/sim/VirtualSampler.h"

namespace s9::test {

// A record with a distinct value in every field, undefined and reserved ones
// too: an 8000-word looping sample. Period and bits per word stay 0, as only
// a dump header supplies them.
inline SampParms SampParmsWithEveryField(std::string_view name = "LOOP ME") {
  SampParms rec;
  CopyName(name, rec.name);
  rec.start = 12;
  rec.end = 7999;
  rec.loopLength = 3000;
  rec.frequency = 22050;
  rec.reservedDW_87 = 0xBEEF;
  rec.pitch = 965;
  rec.undefinedDW_35 = 0x1234;
  rec.length = 8000;
  rec.undefinedDD_95 = 0xDEADBEEF;
  rec.undefinedDD_27 = 0x89ABCDEF;
  rec.undefinedDD_103 = 0x80000001;
  rec.undefinedDD_111 = 0x7FFFFFFF;
  rec.undefinedDD_119 = 0xFFFFFFFE;
  rec.loudnessOffset = -5;
  rec.reservedDB_61 = 0xA5;
  rec.flags = kFlagVelocityCrossfade | kFlagReverse;
  rec.loopingMode = kLoopLooping;
  return rec;
}

// A received 12-bit sample of 1000 words at 22050 Hz that loops over its
// last 500 words, reversed, without a name.
inline SampParms Looping1000() {
  SampParms rec;
  rec.bitsPerWord = 12;
  rec.length = 1000;
  rec.frequency = 22050;
  rec.period = 45351;
  rec.start = 0;
  rec.end = 999;
  rec.loopLength = 500;
  rec.loopingMode = kLoopLooping;
  rec.pitch = 965;
  rec.loudnessOffset = -5;
  rec.flags = kFlagReverse;
  return rec;
}

// A valid program message: the new program's header named `name`, with
// `keygroups` default keygroups, for program number `number`.
inline std::vector<uint8_t> ProgramMessage(std::string_view name, std::size_t keygroups = 1,
                                           int number = 0) {
  ProgramHeader h;
  HeaderLoadDefaults(h, static_cast<int>(keygroups));
  CopyName(name, h.name);
  Keygroup kg;
  KeygroupLoadDefaults(kg);
  std::vector<uint8_t> msg(kMaxProgramMessageLength);
  msg.resize(static_cast<std::size_t>(
      BuildProgramMessage(h, std::vector<Keygroup>(keygroups, kg), number, msg)));
  return msg;
}

// Puts program `number` on the virtual sampler: `keygroups` keygroups at their
// defaults under `name`. False when the sampler refused it.
inline bool AddProgram(VirtualSampler& sampler, int number, std::string_view name,
                       std::size_t keygroups) {
  ProgramHeader h;
  HeaderLoadDefaults(h, static_cast<int>(keygroups));
  CopyName(name, h.name);
  Keygroup kg;
  KeygroupLoadDefaults(kg);
  return sampler.SetProgram(number, h, std::vector<Keygroup>(keygroups, kg));
}

}  // namespace s9::test
