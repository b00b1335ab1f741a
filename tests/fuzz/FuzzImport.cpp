// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of files to send (WAV, .aki and the sound files libsndfile
// decodes) and the conversion of every file they accept, word by word and
// packet by packet as a send makes them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/formats/Import.h"
#include "core/link/Frontend.h"
#include "core/sound/Conversion.h"
#include "core/sound/PrepareSample.h"
#include "support/QuietFrontend.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void Send(std::span<const uint8_t> file, const s9::SampleSource& source, const s9::SampParms& parms,
          int targetBits, bool useRightChan, s9::Frontend& fe) {
  // What the import accepted lies within the file.
  Check(source.dataOffset <= source.dataEnd && source.dataEnd <= file.size());
  Check(parms.bitsPerWord >= 1 && parms.bitsPerWord <= targetBits);
  if (source.kind == s9::SampleKind::kWav) {
    Check(uint64_t{source.frameCount} * static_cast<uint64_t>(source.bytesPerFrame) ==
          source.dataEnd - source.dataOffset);
  }
  s9::SampleConverter converter(file, source, parms, targetBits);
  converter.ChooseChannel(useRightChan, fe);
  Check(converter.Scan(fe));
  converter.LogScale(fe);
  uint8_t data[s9::kPacketDataBytes];
  uint64_t words = 0;
  while (!converter.AtEnd()) {
    uint8_t checksum = 0;
    for (std::size_t i = 0; i < s9::kWordsPerPacket; ++i) {
      const uint32_t word = converter.NextWord();
      Check(word <= converter.WordMask());
      s9::PackWord(word, converter.Bits(), &data[2 * i], checksum);
      ++words;
    }
  }
  Check(words >= converter.WordCount() && words < converter.WordCount() + s9::kWordsPerPacket);
  converter.LogStatistics(fe);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> file(data, size);
  s9::test::QuietFrontend fe;
  // Both word widths; the other options follow the input's size so that
  // every combination is reached.
  const bool autoRename = size % 2 == 0;
  const bool useRightChan = size % 3 != 0;
  for (const int targetBits : {s9::kReducedTargetBits, s9::kMaxTargetBits}) {
    s9::SampParms parms;
    s9::SampleSource source;
    try {
      if (s9::ImportWav(file, "FUZZ", targetBits, autoRename, parms, source, fe)) {
        Send(file, source, parms, targetBits, useRightChan, fe);
      }
    } catch (const s9::ImportFault&) {
      // Frames of no bytes: the send reports the file as unprocessable.
    }
    if (s9::ImportAki(file, targetBits, parms, source, fe)) {
      Send(file, source, parms, targetBits, useRightChan, fe);
    }
  }
  // The sound files libsndfile decodes (the extension only picks the reader;
  // libsndfile looks at the bytes), and a WAV that falls back to it, then the
  // mix or the conversion of a rate the sampler cannot hold.
  for (const char* name : {"fuzz.aiff", "fuzz.flac", "fuzz.wav"}) {
    s9::ImportedSample sample;
    try {
      if (s9::ImportSampleFile(file, name, "FUZZ", s9::kMaxTargetBits, autoRename, sample, fe) &&
          s9::PrepareSample(sample, file, {size % 5 == 0, useRightChan, 0}, fe)) {
        const std::span<const uint8_t> words = sample.Words(file);
        Check(sample.parms.end < sample.parms.length);
        Send(words, sample.source, sample.parms, s9::kMaxTargetBits, useRightChan, fe);
      }
    } catch (const s9::ImportFault&) {
    }
  }
  return 0;
}
