// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sound/Conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/link/Frontend.h"

namespace s9 {

namespace {

constexpr int kMaxStoredBytes = 8;  // 64 bits
// Words sent to the sampler have at most this many bits (the conversion is
// also safe for wider requests up to this bound).
constexpr int kMaxWordBits = 16;
constexpr int kDataBitsPerByte = 7;

uint64_t LittleEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value |= uint64_t{bytes[i]} << (8 * i);
  }
  return value;
}

constexpr int kFloatBytes = 4;
constexpr int kDoubleBytes = 8;

uint64_t Magnitude(int64_t v) {
  // Unsigned negation, so that the most negative 64-bit sample has its
  // magnitude 2^63 too.
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

int64_t FloatSampleValue(double sample) {
  if (!std::isfinite(sample)) {
    return 0;
  }
  // The top of the headroom is 2^63 units, one past the largest int64: the
  // largest double below it is the edge.
  constexpr double kEdge = kFloatUnit * kFloatHeadroom;
  const double scaled = std::clamp(sample * kFloatUnit, -kEdge, std::nextafter(kEdge, 0.0));
  return std::llround(scaled);
}

SampleConverter::SampleConverter(std::span<const uint8_t> buffer, const SampleSource& source,
                                 const SampParms& parms, int targetBits)
    : buffer_(buffer) {
  // The import guarantees consistent sources; clamping here only keeps a
  // hand-made one from reading outside the buffer or stepping by nothing.
  dataEnd_ = std::min<uint64_t>(source.dataEnd, buffer.size());
  dataOffset_ = std::min<uint64_t>(source.dataOffset, dataEnd_);
  bytesPerSample_ = std::clamp(source.bytesPerSample, 1, kMaxStoredBytes);
  storedBits_ = std::clamp<int>(source.bitsPerSample, 1, 8 * bytesPerSample_);
  if (source.kind == SampleKind::kAki) {
    mode_ = Mode::kAki;
  } else {
    mode_ = bytesPerSample_ == 1 ? Mode::kEightBit : Mode::kNormalised;
    float_ = source.format == SampleFormat::kFloat &&
             (bytesPerSample_ == kFloatBytes || bytesPerSample_ == kDoubleBytes);
    frameCount_ = source.frameCount;
    bytesPerFrame_ = static_cast<uint64_t>(std::max<int>(source.bytesPerFrame, 1));
    channels_ = source.channels;
  }
  bits_ = std::clamp(std::min<int>(parms.bitsPerWord, targetBits), 1, kMaxWordBits);
  targetPeak_ = (1u << (bits_ - 1)) - 1;
  wordMask_ = (1u << bits_) - 1;
  position_ = mode_ == Mode::kAki ? dataOffset_ : 0;
  largestWord_ = -static_cast<int64_t>(targetPeak_);
  smallestWord_ = targetPeak_;
}

void SampleConverter::ChooseChannel(bool useRightChan, Frontend& /*fe*/) {
  // With more than two channels the option still chooses between the first
  // and the second.
  channelOffset_ = mode_ != Mode::kAki && channels_ > 1 && useRightChan
                       ? static_cast<uint64_t>(bytesPerSample_)
                       : 0;
}

const uint8_t* SampleConverter::SampleAt(uint64_t frame) const {
  const uint64_t offset = dataOffset_ + frame * bytesPerFrame_ + channelOffset_;
  if (offset + static_cast<uint64_t>(bytesPerSample_) > dataEnd_) {
    return nullptr;
  }
  return buffer_.data() + offset;
}

int64_t SampleConverter::ReadSample(const uint8_t* bytes) const {
  if (float_) {
    const uint64_t raw = LittleEndian(bytes, bytesPerSample_);
    return FloatSampleValue(
        bytesPerSample_ == kFloatBytes
            ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw)))
            : std::bit_cast<double>(raw));
  }
  // Sign-extend from the top bit of the last byte, then drop the zero bits
  // below a left-justified sample (a 20-bit sample in 3 bytes has 4). C++20
  // makes both shifts of the signed value arithmetic.
  const int width = 8 * bytesPerSample_;
  const auto extended =
      static_cast<int64_t>(LittleEndian(bytes, bytesPerSample_) << (64 - width)) >> (64 - width);
  return extended >> (width - storedBits_);
}

uint32_t SampleConverter::Scale(int64_t value) const {
  if (filePeak_ == 0) {
    return targetPeak_;  // a silent file is silence at every word
  }
  // value * TargetPeak / FilePeak, rounded to nearest with halves away from
  // zero. The product of a 64-bit sample needs up to 79 bits, so it is formed
  // in 128 bits and the quotient is exact for every width up to 64.
  const unsigned __int128 product = static_cast<unsigned __int128>(Magnitude(value)) * targetPeak_;
  unsigned __int128 quotient = product / filePeak_;
  const unsigned __int128 remainder = product % filePeak_;
  if (2 * remainder >= filePeak_) {
    ++quotient;
  }
  // Within the peak the quotient cannot pass TargetPeak; a sample louder than
  // the peak (a channel other than the scanned one) is held at full scale.
  const auto magnitude = static_cast<uint32_t>(std::min<unsigned __int128>(quotient, targetPeak_));
  return value < 0 ? targetPeak_ - magnitude : targetPeak_ + magnitude;
}

uint32_t SampleConverter::AkiWord(uint64_t stored) const {
  // The stored word is a signed value of B bits; adding 2^(B-1) modulo 2^B,
  // that is flipping its top bit, gives its offset form.
  const int b = storedBits_;
  const uint64_t mask = b == 64 ? ~uint64_t{0} : (uint64_t{1} << b) - 1;
  const uint64_t offset = (stored ^ (uint64_t{1} << (b - 1))) & mask;
  if (b <= bits_) {
    return static_cast<uint32_t>(offset);
  }
  // Keep the top bits with rounding: halves round up, except where that would
  // run past the top of the range.
  const int r = b - bits_;
  uint64_t v = offset >> (r - 1);
  const bool half = (v & 1) != 0;
  v >>= 1;
  if (half && v != wordMask_) {
    ++v;
  }
  return static_cast<uint32_t>(v);
}

bool SampleConverter::Scan(Frontend& fe, const bool* userAbort) {
  if (mode_ != Mode::kNormalised) {
    return true;
  }
  fe.LogLine("computing largest absolute sample value (wait...)");
  filePeak_ = 0;
  uint64_t frame = 0;
  while (frame < frameCount_) {
    // Groups the size of a packet, with the same chance to stop between them
    // as the sending has, so Escape also ends a long scan.
    const uint64_t groupEnd = std::min<uint64_t>(frame + kWordsPerPacket, frameCount_);
    for (; frame < groupEnd; ++frame) {
      if (const uint8_t* sample = SampleAt(frame)) {
        filePeak_ = std::max(filePeak_, Magnitude(ReadSample(sample)));
      }
    }
    fe.ProcessEvents();
    if (userAbort && *userAbort) {
      fe.LogLine("user aborted transmit!");
      return false;
    }
  }
  return true;
}

void SampleConverter::LogScale(Frontend& fe) const {
  if (mode_ != Mode::kNormalised) {
    return;
  }
  // A float file's peak is shown as the float it is, 1.000000 at full scale.
  const double peak =
      float_ ? static_cast<double>(filePeak_) / kFloatUnit : static_cast<double>(filePeak_);
  char ratio[64] = "inf";  // a silent file: the factor is infinite
  if (filePeak_ != 0) {
    std::snprintf(ratio, sizeof ratio, "%.3f", static_cast<double>(targetPeak_) / peak);
  }
  std::string peakText = std::to_string(filePeak_);
  if (float_) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", peak);
    peakText = text;
  }
  fe.LogDetail(
      "\r\nscale factor (targ max/file max): " + std::to_string(static_cast<int64_t>(targetPeak_)) +
      "/" + peakText + " = " + ratio + "\r\n");
}

void SampleConverter::LogStatistics(Frontend& fe) const {
  if (mode_ != Mode::kNormalised) {
    return;
  }
  fe.LogDetail("target_max: " + std::to_string(static_cast<int64_t>(wordMask_)) + ", scaled-max: " +
               std::to_string(largestWord_) + ", scaled-min: " + std::to_string(smallestWord_));
}

uint32_t SampleConverter::NextWord() {
  if (AtEnd()) {
    return 0;
  }
  if (mode_ == Mode::kAki) {
    // Bytes missing at the very end of the file count as 0.
    const auto available = static_cast<int>(
        std::min<uint64_t>(static_cast<uint64_t>(bytesPerSample_), dataEnd_ - position_));
    const uint64_t stored = LittleEndian(buffer_.data() + position_, available);
    position_ += static_cast<uint64_t>(bytesPerSample_);
    return AkiWord(stored);
  }
  const uint8_t* sample = SampleAt(position_++);
  if (!sample) {
    return 0;
  }
  if (mode_ == Mode::kEightBit) {
    // 8-bit WAV data are unsigned with silence at 128: already the offset
    // form of an 8-bit word.
    return *sample;
  }
  const uint32_t word = Scale(ReadSample(sample));
  largestWord_ = std::max<int64_t>(largestWord_, word);
  smallestWord_ = std::min<int64_t>(smallestWord_, word);
  return word;
}

bool SampleConverter::AtEnd() const {
  return mode_ == Mode::kAki ? position_ >= dataEnd_ : position_ >= frameCount_;
}

uint64_t SampleConverter::WordCount() const {
  if (mode_ == Mode::kAki) {
    const auto width = static_cast<uint64_t>(bytesPerSample_);
    return (dataEnd_ - dataOffset_ + width - 1) / width;
  }
  return frameCount_;
}

void PackWord(uint32_t word, int bits, uint8_t* out, uint8_t& checksum) {
  for (int i = 1; i <= 2; ++i) {
    const int k = bits - kDataBitsPerByte * i;
    uint32_t part = 0;
    if (k >= 0) {
      part = k < 32 ? word >> k : 0;
    } else {
      part = -k < 32 ? word << -k : 0;
    }
    const auto byte = static_cast<uint8_t>(part & 0x7Fu);
    out[i - 1] = byte;
    checksum ^= byte;
  }
}

}  // namespace s9
