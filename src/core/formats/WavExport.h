// SPDX-License-Identifier: GPL-3.0-or-later
// A received sample as a mono PCM WAV file at the sampler's word width, with
// the start and end points as cue points, the loop and pitch in a sampler
// chunk, and at the end of that chunk a 24-byte S900/S950 block with the
// crossfade and reverse flags and the loudness offset.
//
// Other programs do not all read 12 bits in 2-byte words (sox refuses them),
// so on request (the option Write16BitWavs) the words are written as 16-bit
// samples instead: each word shifted left by 16 - bitsPerWord, bits per sample
// 16, the same cue points and loop, and the short S900/S950 block, which also
// names the sampler's width (kS9BlockWordBits) for the way back. Its sampler
// data size is the block's length alone, as the sampler chunk's definition has
// it (the bytes after the loop records). The default file counts the loop
// records too, as readers of it expect; libsndfile reports its 24-byte block
// as a second loop record, and its sampler data size as wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/io/File.h"

#include "core/formats/WavFormat.h"
#include "core/sample/SampParms.h"
#include "core/sample/SampleWords.h"

namespace s9 {

class Frontend;
class OutputFile;

// The RIFF header, the plain `fmt ` chunk and the `data` chunk's header: 44 bytes.
constexpr std::size_t kWavHeaderLength =
    kRiffHeaderBytes + kChunkHeaderBytes + kFmtBodyBytes + kChunkHeaderBytes;
// Two cue points, start and end: 60 bytes.
constexpr std::size_t kCuePoints = 2;
constexpr std::size_t kCueChunkLength = kChunkHeaderBytes + 4 + kCuePoints * kCuePointBytes;
// The sampler chunk up to its loop records: 44 bytes.
constexpr std::size_t kSamplerChunkHeadLength = kChunkHeaderBytes + kSmplFixedBytes;

// The parts of the file other than the sample data, built from the record.
struct WavParts {
  std::vector<uint8_t> header;       // RIFF, fmt and data headers; RIFF size 0
  std::vector<uint8_t> cue;          // two cue points: start and end
  std::vector<uint8_t> samplerHead;  // smpl chunk up to its loop records
  std::vector<uint8_t> loop;         // one loop record, or empty
  std::vector<uint8_t> s9Block;      // the S900/S950 block
  uint32_t dataSize = 0;             // length * t, without the pad byte
  uint32_t fileSize = 0;
};
// `sixteenBits`: the file for other programs, when the words have 16 bits or
// fewer (wider words keep their own width).
WavParts BuildWavParts(const SampParms& rec, bool sixteenBits = false);

// The WAV file that a receive would have written, made from the bytes of a
// .aki file (its record and words) instead of a dump: what a backup saves
// beside each sample's .aki file for other programs. Empty when the .aki file
// is not whole (its magic, record and every word it announces).
std::vector<uint8_t> WavFromAki(std::span<const uint8_t> aki, bool sixteenBits);

// Writes WavFromAki of the .aki file at `aki` to `wav` (refused or replaced
// as `existing` says). Empty when written; otherwise one line for the user.
std::string WriteWavFromAki(const std::filesystem::path& aki, const std::filesystem::path& wav,
                            bool sixteenBits, ExistingFile existing);

// Writes a WAV file from the words a receive puts: the RIFF, fmt and data
// headers first, each word as it arrives, then the cue points, the sampler
// chunk and the S900/S950 block, and last the RIFF size. A dump that ended
// early makes no file: its sizes would lie. `sixteenBits`: 16-bit words for
// other programs (wider words keep their own width).
class WavFileWriter : public SampleFileWriter {
 public:
  WavFileWriter(OutputFile& file, const SampParms& rec, Frontend& fe, bool sixteenBits);

  bool WavWords() const override { return true; }
  bool Begin() override;
  int Finish(int wordBytes) override;

 private:
  // The cue points, the sampler chunk, the S900/S950 block and the RIFF size.
  int WriteTail(int wordBytes);

  bool sixteenBits_;
  WavParts parts_;
};

}  // namespace s9
