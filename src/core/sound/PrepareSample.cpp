// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sound/PrepareSample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/link/Frontend.h"
#include "core/sound/Resample.h"

namespace s9 {

namespace {

// The converter reads the prepared doubles as the little-endian bytes a WAV
// file of 64-bit floats would hold.
static_assert(std::endian::native == std::endian::little);

// Rates of the 44.1 kHz family are multiples of this; they go down to 44,100.
constexpr uint32_t kCdFamilyBase = 11025;
constexpr uint32_t kCdRate = 44100;
constexpr uint32_t kStudioRate = 48000;
constexpr int kDoubleBytes = 8;

bool Stopped(Frontend& fe, const bool* userAbort) {
  fe.ProcessEvents();
  if (userAbort != nullptr && *userAbort) {
    fe.LogLine("user aborted transmit!");
    return true;
  }
  return false;
}

// One stored sample at full scale +-1.0: integers over 2^(bits-1), exactly
// for up to 53 bits; 8-bit samples unsigned with silence at 128; floats as
// they are, with what is no number taken as silence.
class SampleReader {
 public:
  SampleReader(std::span<const uint8_t> words, const SampleSource& source)
      : words_(words), source_(source) {
    const int bits = std::clamp<int>(source.bitsPerSample, 1, 8 * source.bytesPerSample);
    unit_ = std::ldexp(1.0, -(bits - 1));
    shift_ = 8 * source.bytesPerSample - bits;
  }

  double At(uint64_t frame, int channel) const {
    const uint64_t offset = uint64_t{source_.dataOffset} +
                            frame * static_cast<uint64_t>(source_.bytesPerFrame) +
                            static_cast<uint64_t>(channel) * source_.bytesPerSample;
    const auto width = static_cast<uint64_t>(source_.bytesPerSample);
    if (offset + width > std::min<uint64_t>(source_.dataEnd, words_.size())) {
      return 0.0;
    }
    const uint8_t* bytes = words_.data() + offset;
    uint64_t raw = 0;
    for (uint64_t i = 0; i < width; ++i) {
      raw |= uint64_t{bytes[i]} << (8 * i);
    }
    if (source_.format == SampleFormat::kFloat && (width == 4 || width == 8)) {
      const double value =
          width == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw)))
                     : std::bit_cast<double>(raw);
      return std::isfinite(value) ? value : 0.0;
    }
    if (width == 1) {
      return (static_cast<double>(raw) - 128.0) / 128.0;
    }
    const int w = static_cast<int>(8 * width);
    const auto extended = static_cast<int64_t>(raw << (64 - w)) >> (64 - w);
    return static_cast<double>(extended >> shift_) * unit_;
  }

 private:
  std::span<const uint8_t> words_;
  SampleSource source_;
  double unit_ = 1.0;
  int shift_ = 0;
};

// A point of the sample at the new rate: scaled and rounded to the nearest
// frame, the last frame staying the last, and never past it.
uint32_t ScalePoint(uint32_t point, uint32_t oldLength, uint32_t newLength, uint32_t fromRate,
                    uint32_t toRate) {
  if (point + 1 >= oldLength) {
    return newLength - 1;
  }
  const std::size_t scaled = ResampledLength(point, fromRate, toRate);
  return static_cast<uint32_t>(std::min<std::size_t>(scaled, newLength - 1));
}

void ScaleRecord(SampParms& parms, uint32_t oldLength, uint32_t newLength, uint32_t fromRate,
                 uint32_t toRate) {
  const auto scale = [&](uint32_t point) {
    return ScalePoint(point, oldLength, newLength, fromRate, toRate);
  };
  // The loop ends at the end point and begins loopLength words before it;
  // both ends move with the rate, so the loop keeps its place in the sound.
  const bool loopFits = parms.loopLength <= parms.end;
  const uint32_t loopStart = loopFits ? parms.end - parms.loopLength : 0;
  parms.start = scale(parms.start);
  parms.end = scale(parms.end);
  const uint32_t newLoopStart = std::min(scale(loopStart), parms.end);
  parms.loopLength = loopFits ? parms.end - newLoopStart : parms.end;
  parms.length = newLength;
  parms.frequency = static_cast<uint16_t>(toRate);
  parms.period = kNanosecondsPerSecond / toRate;
}

// The dump header announces the length in a 21-bit group: a longer sample
// would be announced wrapped round, and the sampler would take only what the
// wrapped length says.
bool LengthFits(uint64_t words, bool aki, uint32_t rate, Frontend& fe, std::string* why) {
  if (words <= kMaxDumpHeaderValue) {
    return true;
  }
  // A .aki file goes at its own rate: only a shorter one would do.
  const std::string at = aki ? "" : " at " + std::to_string(rate) + " Hz";
  return RefuseFile(
      fe, why,
      "the sample is too long to send: " + std::to_string(words) + " sample words" + at +
          ", and the dump header can announce at most " + std::to_string(kMaxDumpHeaderValue) +
          ". " + (aki ? std::string("A shorter file would fit") : std::string(kSmallerSampleHint)));
}

}  // namespace

uint32_t HeldRate(uint32_t fileRate) {
  if (fileRate <= kMaxSampleRate) {
    return fileRate;
  }
  return fileRate % kCdFamilyBase == 0 ? kCdRate : kStudioRate;
}

std::string SendRateProblem(int64_t rate) {
  if (rate >= kMinSampleRate && rate <= kMaxSampleRate) {
    return {};
  }
  // Below the lowest rate the period does not fit the dump header; above the
  // highest the sampler's rate field and its converters end.
  return "the sampler takes " + std::to_string(kMinSampleRate) + " to " +
         std::to_string(kMaxSampleRate) + " Hz";
}

bool PrepareSample(ImportedSample& sample, std::span<const uint8_t> fileBuffer,
                   const SendShape& shape, Frontend& fe, const bool* userAbort, std::string* why) {
  const SampleSource source = sample.source;
  if (source.kind == SampleKind::kAki) {
    if (shape.sendRate != 0) {
      fe.LogLine("the sample rate of a .aki file is not changed: it holds the sampler's own words");
    }
    return LengthFits(sample.parms.length, true, 0, fe, why);
  }
  if (shape.sendRate != 0) {
    if (const std::string problem = SendRateProblem(shape.sendRate); !problem.empty()) {
      return RefuseFile(fe, why,
                        "cannot send at " + std::to_string(shape.sendRate) + " Hz: " + problem);
    }
  }
  const uint32_t fromRate = source.sampleRate;
  const uint32_t toRate =
      shape.sendRate != 0 ? static_cast<uint32_t>(shape.sendRate) : HeldRate(fromRate);
  const bool resample = fromRate != 0 && toRate != fromRate;
  const bool mix = shape.mixChannels && source.channels > 1;
  // Told before the conversion, which takes a while for a long sound.
  const uint64_t words =
      resample ? ResampledLength(source.frameCount, fromRate, toRate) : sample.parms.length;
  if (!LengthFits(words, false, resample ? toRate : fromRate, fe, why)) {
    return false;
  }
  if (!resample && !mix) {
    return true;
  }

  // One channel of doubles: the average of all, or the chosen one.
  const SampleReader reader(sample.Words(fileBuffer), source);
  const uint32_t frames = source.frameCount;
  std::vector<double> mono(frames);
  if (mix) {
    const double share = 1.0 / source.channels;
    for (uint32_t f = 0; f < frames; ++f) {
      double sum = 0.0;
      for (int c = 0; c < source.channels; ++c) {
        sum += reader.At(f, c);
      }
      // A sum of two is exact, and halving it too: the average of two
      // integer channels keeps every bit.
      mono[f] = source.channels == 2 ? sum / 2 : sum * share;
    }
    fe.LogLine("mixed " + std::to_string(source.channels) + " channels into one (their average)");
  } else {
    const int channel = source.channels > 1 && shape.useRightChan ? 1 : 0;
    for (uint32_t f = 0; f < frames; ++f) {
      mono[f] = reader.At(f, channel);
    }
  }
  // The words in the file (or the decoded ones) are no longer needed.
  sample.decoded.clear();
  sample.decoded.shrink_to_fit();
  if (Stopped(fe, userAbort)) {
    return false;
  }

  if (resample) {
    // Ten minutes at 96 kHz take a few seconds to convert: the window keeps
    // running between blocks, and the user's stop ends the conversion.
    std::optional<std::vector<double>> result =
        Resample(mono, fromRate, toRate, [&] { return !Stopped(fe, userAbort); });
    if (!result) {
      // Stopped, which is said, or a failure of the converter, which is not.
      if ((userAbort == nullptr || !*userAbort) && why != nullptr) {
        *why = "the sound could not be converted from " + std::to_string(fromRate) + " Hz to " +
               std::to_string(toRate) + " Hz";
      }
      return false;
    }
    std::vector<double> converted = std::move(*result);
    mono.clear();
    mono.shrink_to_fit();
    if (converted.empty()) {
      return RefuseFile(fe, why, "no audio frames at " + std::to_string(toRate) + " Hz");
    }
    if (converted.size() > kMaxSampleFileBytes / kDoubleBytes) {
      return RefuseFile(fe, why, "the sound is too long at " + std::to_string(toRate) + " Hz");
    }
    fe.LogLine("resampled from " + std::to_string(fromRate) + " Hz to " + std::to_string(toRate) +
               " Hz");
    const auto newLength = static_cast<uint32_t>(converted.size());
    ScaleRecord(sample.parms, frames, newLength, fromRate, toRate);
    fe.LogDetail(
        "start, end and loop length at the new rate: " + std::to_string(sample.parms.start) + ", " +
        std::to_string(sample.parms.end) + ", " + std::to_string(sample.parms.loopLength));
    mono = std::move(converted);
    if (Stopped(fe, userAbort)) {
      return false;
    }
  }

  sample.prepared = std::move(mono);
  SampleSource& prepared = sample.source;
  prepared = SampleSource{};
  prepared.kind = SampleKind::kWav;
  prepared.dataOffset = 0;
  prepared.dataEnd = static_cast<uint32_t>(sample.prepared.size() * kDoubleBytes);
  prepared.frameCount = static_cast<uint32_t>(sample.prepared.size());
  prepared.channels = 1;
  prepared.bytesPerFrame = kDoubleBytes;
  prepared.bitsPerSample = 64;
  prepared.bytesPerSample = kDoubleBytes;
  prepared.format = SampleFormat::kFloat;
  prepared.sampleRate = resample ? toRate : fromRate;
  return true;
}

}  // namespace s9
