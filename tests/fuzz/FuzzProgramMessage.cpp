// SPDX-License-Identifier: GPL-3.0-or-later
// A program message as the sampler or a file hands it over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/program/Program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> msg(data, size);
  s9::CheckProgramMessage(msg);
  s9::ProgramHeader header;
  std::vector<s9::Keygroup> keygroups;
  if (s9::ReadProgramMessage(msg, header, keygroups) == 0) {
    // What was read must build again.
    std::vector<uint8_t> out(s9::kMaxProgramMessageLength);
    s9::BuildProgramMessage(header, keygroups, 0, out);
  }
  return 0;
}
