// The .aki sample file: the 32-bit magic, the 72-byte SampParms record exactly
// as the sampler described the sample (undefined and reserved fields too), then
// the words, signed and right-aligned in ceil(bits / 8) bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/sample/SampParms.h"
#include "core/sample/SampleWords.h"

namespace s9 {

class Frontend;
class OutputFile;

constexpr uint32_t AkiMagic = 0x1B0C2A5C;
constexpr std::size_t kAkiRecordStart = 4;
constexpr std::size_t kAkiHeaderLength = kAkiRecordStart + kSampParmsSize;

// Writes a .aki file from the words a receive puts: the magic and the record
// first, then each word as it arrives. A dump that ended early leaves fewer
// words than the record's length: the file is kept (it holds all that
// arrived), but it cannot be sent back as it is, since the importer refuses a
// file shorter than its record.
class AkiFileWriter : public SampleSink {
 public:
  AkiFileWriter(OutputFile& file, const SampParms& rec, Frontend& fe);

  const WordLayout& Layout() const override { return layout_; }
  bool WavWords() const override { return false; }
  bool Begin() override;
  bool Put(std::span<const uint8_t> bytes) override;
  int Finish(int wordBytes) override;

 private:
  OutputFile& file_;
  const SampParms& rec_;
  Frontend& fe_;
  WordLayout layout_;
};

}  // namespace s9
