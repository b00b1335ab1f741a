// The .aki sample file: the 32-bit magic, the 72-byte SampParms record exactly
// as the sampler described the sample (undefined and reserved fields too), then
// the words, signed and right-aligned in ceil(bits / 8) bytes each.
#pragma once

#include <cstdint>

#include "core/sample/SampParms.h"

namespace s9 {

class Machine;
class OutputFile;

constexpr uint32_t AkiMagic = 0x1B0C2A5C;
constexpr std::size_t kAkiHeaderLength = 4 + kSampParmsSize;

// Writes a complete .aki file for the dump under way. Returns the file size, or -1.
int GetAsAkiFile(Machine& machine, OutputFile& file, int index, const SampParms& rec);

}  // namespace s9
