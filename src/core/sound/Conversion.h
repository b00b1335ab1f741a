// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the words of an imported file into the sampler's words, one at a time,
// just before each is packed into a data packet.
//
// The sampler takes words of up to 14 bits in offset form (0 the most negative
// level, silence near the middle), each carried in two 7-bit data bytes. A WAV
// file of 9 to 64 bits, or of 32- or 64-bit floating point, is normalised: one
// channel is scanned for its loudest sample, and every sample is then scaled so
// that this one reaches the full range of the word. Float samples are first
// made integers of a fixed unit (kFloatUnit per 1.0), so both kinds share one
// scan and one rounding. 8-bit WAV data are already offset words and pass
// through.
// A .aki file holds the sampler's own signed words; they are moved to offset
// form and, when the file has more bits than are sent, reduced with rounding.
//
// The words are read straight from the file buffer; no converted copy of the
// sample is ever built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/formats/Import.h"
#include "core/sample/SampParms.h"

namespace s9 {

class Frontend;

// Every word takes two data bytes, whatever its width, so a packet holds 60.
constexpr std::size_t kBytesPerSentWord = 2;
constexpr std::size_t kWordsPerPacket = kPacketDataBytes / kBytesPerSentWord;

// Float samples are read as integers counting 2^-52 of full scale. A float
// that holds a 16- or 24-bit sample (the integer over 2^15 or 2^23) becomes
// that integer times a power of two, exactly, so such a file gives the same
// words as its integer form; a quiet file keeps over 30 bits of detail below
// its peak; and samples louder than full scale, which float files may hold,
// keep their shape up to kFloatHeadroom times full scale and are held there.
constexpr double kFloatUnit = 4503599627370496.0;  // 2^52
constexpr double kFloatHeadroom = 2048.0;          // 2^11: 2^63 units, the range of int64
// One float sample in those units. NaN and infinity are no sound at all and
// count as silence; finite values beyond the headroom are held at its edge.
int64_t FloatSampleValue(double sample);

class SampleConverter {
 public:
  // `buffer` is the file buffer the import read `source` from; it must outlive
  // the converter. The words get parms.bitsPerWord bits, at most `targetBits`.
  SampleConverter(std::span<const uint8_t> buffer, const SampleSource& source,
                  const SampParms& parms, int targetBits);

  // Picks the channel of a WAV file with more than one: the second when
  // `useRightChan`, else the first. There is nothing to log.
  void ChooseChannel(bool useRightChan, Frontend& fe);

  // True for WAV files of 9 to 64 bits and float files, which are scanned and
  // scaled.
  bool Normalised() const { return mode_ == Mode::kNormalised; }

  // The peak scan of a normalised source (for others it does nothing and
  // returns true). It reads in groups of one packet's worth of frames, lets the
  // front-end run after each, and when `*userAbort` is then set logs "user
  // aborted transmit!" and returns false.
  bool Scan(Frontend& fe, const bool* userAbort = nullptr);

  // The line before the first packet of a normalised send, and the one after
  // its last; both log nothing for other sources.
  void LogScale(Frontend& fe) const;
  void LogStatistics(Frontend& fe) const;

  // The next word in offset form, 0 to WordMask(); 0 past the end of the data,
  // which fills the rest of the last packet.
  uint32_t NextWord();
  // No sample data remain: every frame (WAV) or stored word (.aki) was read.
  bool AtEnd() const;
  // The number of words the file holds (frames of a WAV file, stored words of
  // a .aki file, the last one maybe incomplete).
  uint64_t WordCount() const;

  int Bits() const { return bits_; }
  uint32_t TargetPeak() const { return targetPeak_; }  // 2^(bits-1) - 1
  uint32_t WordMask() const { return wordMask_; }      // 2^bits - 1
  uint64_t FilePeak() const { return filePeak_; }
  int64_t LargestWord() const { return largestWord_; }
  int64_t SmallestWord() const { return smallestWord_; }

 private:
  enum class Mode { kNormalised, kEightBit, kAki };

  // The first byte of the chosen sample of a frame, or nullptr when it does
  // not lie within the data.
  const uint8_t* SampleAt(uint64_t frame) const;
  int64_t ReadSample(const uint8_t* bytes) const;
  uint32_t Scale(int64_t value) const;
  uint32_t AkiWord(uint64_t stored) const;

  std::span<const uint8_t> buffer_;
  Mode mode_ = Mode::kNormalised;
  uint64_t dataOffset_ = 0;
  uint64_t dataEnd_ = 0;
  uint64_t frameCount_ = 0;
  uint64_t bytesPerFrame_ = 1;
  int channels_ = 0;
  int bytesPerSample_ = 1;
  int storedBits_ = 8;
  bool float_ = false;  // IEEE float samples of 4 or 8 bytes
  int bits_ = 8;
  uint32_t targetPeak_ = 0;
  uint32_t wordMask_ = 0;
  uint64_t channelOffset_ = 0;
  uint64_t position_ = 0;  // frame index (WAV) or buffer offset (.aki)
  uint64_t filePeak_ = 0;
  int64_t largestWord_ = 0;
  int64_t smallestWord_ = 0;
};

// Writes the word as 2 data bytes (its top 7 bits, then the rest left-justified)
// and folds them into the packet checksum.
void PackWord(uint32_t word, int bits, uint8_t* out, uint8_t& checksum);

}  // namespace s9
