// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV file a backup makes of a .aki file: any bytes give a whole WAV file
// (its RIFF size right) or none, and the file made reads back without fault.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/LittleEndian.h"
#include "core/formats/Import.h"
#include "core/formats/WavExport.h"
#include "support/RecordingFrontend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (const bool sixteenBits : {false, true}) {
    const std::vector<uint8_t> wav = s9::WavFromAki(std::span(data, size), sixteenBits);
    if (wav.empty()) {
      continue;
    }
    if (wav.size() < s9::kWavHeaderLength || s9::GetLE32(wav.data() + 4) + 8u != wav.size()) {
      __builtin_trap();
    }
    s9::test::RecordingFrontend frontend;
    s9::SampParms parms;
    s9::SampleSource source;
    s9::ImportWav(wav, "FUZZ", s9::kMaxTargetBits, true, parms, source, frontend);
  }
  return 0;
}
