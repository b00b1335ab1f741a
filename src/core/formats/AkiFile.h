// SPDX-License-Identifier: GPL-3.0-or-later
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

class ByteSource;
class Frontend;
class OutputFile;

constexpr uint32_t AkiMagic = 0x1B0C2A5C;
constexpr std::size_t kAkiRecordStart = 4;
constexpr std::size_t kAkiHeaderLength = kAkiRecordStart + kSampParmsSize;

// What the start of a file says about it as a .aki file. The numbers are
// the ones the sample editor's read and save results are built on.
enum class AkiHeaderStatus : int {
  kOk = 0,
  kNoMagic = 1,   // fewer than the magic's four bytes
  kNotAki = 2,    // another magic: some other kind of file
  kNoRecord = 3,  // the magic, but the record is cut short
};

// The one reader of a .aki file's magic and record, for every command that
// opens one (import and send, the sample editor, the waveform, the WAV copy
// of a backup, the simulator's saved samples). `rec` is a fresh record
// decoded from the file (undefined and reserved fields as stored) when the
// result is kOk, and untouched otherwise. The words are not looked at: each
// caller has its own limits for them.
AkiHeaderStatus ReadAkiHeader(ByteSource& source, SampParms& rec);
AkiHeaderStatus ParseAkiHeader(std::span<const uint8_t> file, SampParms& rec);

// Bytes per stored word, t = ceil(bits / 8).
constexpr int AkiBytesPerWord(int bits) {
  return (bits + 7) / 8;
}
// The whole words a file of `fileSize` bytes holds after its record at
// `bits` per word; 0 for a width of no bits or a file without its record.
uint64_t AkiWordsHeld(uint64_t fileSize, int bits);
// A stored word (signed, least significant byte first) of t bytes.
int64_t AkiWordAt(const uint8_t* at, int bytesPerWord);

// Writes a .aki file from the words a receive puts: the magic and the record
// first, then each word as it arrives. A dump that ended early leaves fewer
// words than the record's length: the file is kept (it holds all that
// arrived), but it cannot be sent back as it is, since the importer refuses a
// file shorter than its record.
class AkiFileWriter : public SampleFileWriter {
 public:
  AkiFileWriter(OutputFile& file, const SampParms& rec, Frontend& fe);

  bool WavWords() const override { return false; }
  bool Begin() override;
  int Finish(int wordBytes) override;
};

}  // namespace s9
