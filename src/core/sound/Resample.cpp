// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sound/Resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace s9 {

namespace {

// Frames handed to the converter at a time: small enough that the whole-
// buffer use never holds a second copy of a long file as doubles, large
// enough that the per-call cost does not show.
constexpr std::size_t kBlockFrames = 8192;
// Calls in a row that neither take input nor give output before the converter
// is taken to have stopped; it never does, but a loop must not depend on it.
constexpr int kMaxIdleCalls = 64;

struct SoxrDeleter {
  void operator()(soxr_t converter) const { soxr_delete(converter); }
};
using SoxrPtr = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

void CheckRates(uint32_t fromRate, uint32_t toRate) {
  if (fromRate == 0 || toRate == 0) {
    throw ResampleError("cannot convert from or to a rate of 0 Hz");
  }
}

SoxrPtr CreateConverter(uint32_t fromRate, uint32_t toRate) {
  CheckRates(fromRate, toRate);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  SoxrPtr converter(soxr_create(fromRate, toRate, 1, &error, &io, &quality, &runtime));
  if (error != nullptr || !converter) {
    throw ResampleError(std::string("cannot set up the rate converter: ") + soxr_strerror(error));
  }
  return converter;
}

// One call of the converter; `in` null says the input has ended.
void Process(soxr_t converter, const double* in, std::size_t inFrames, std::size_t& taken,
             double* out, std::size_t room, std::size_t& given) {
  taken = 0;
  given = 0;
  const soxr_error_t error =
      soxr_process(converter, in, inFrames, in ? &taken : nullptr, out, room, &given);
  if (error != nullptr) {
    throw ResampleError(std::string("the rate converter failed: ") + soxr_strerror(error));
  }
}

template <typename T>
T ToFrame(double value) {
  if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else {
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(std::round(value), kLow, kHigh));
  }
}

// The conversion behind every Resample overload: input a block at a time
// as doubles, output cut or padded to the exact length. `between`, when given,
// runs after each block of input; false from it ends the conversion early and
// the result is then incomplete (the caller drops it).
template <typename T>
std::vector<T> ResampleAll(std::span<const T> frames, uint32_t fromRate, uint32_t toRate,
                           const std::function<bool()>* between = nullptr) {
  CheckRates(fromRate, toRate);
  if (fromRate == toRate) {
    return std::vector<T>(frames.begin(), frames.end());
  }
  const std::size_t length = ResampledLength(frames.size(), fromRate, toRate);
  std::vector<T> result(length, T{});
  SoxrPtr converter = CreateConverter(fromRate, toRate);
  std::vector<double> in(kBlockFrames);
  std::vector<double> out(kBlockFrames);
  std::size_t inPos = 0;  // frames of `frames` given to the converter
  std::size_t outPos = 0;
  std::size_t blockFrames = 0;
  std::size_t blockPos = 0;
  int idleCalls = 0;
  while (outPos < length) {
    if (blockPos == blockFrames && inPos < frames.size()) {
      blockFrames = std::min(kBlockFrames, frames.size() - inPos);
      std::transform(frames.begin() + static_cast<std::ptrdiff_t>(inPos),
                     frames.begin() + static_cast<std::ptrdiff_t>(inPos + blockFrames), in.begin(),
                     [](T v) { return static_cast<double>(v); });
      inPos += blockFrames;
      blockPos = 0;
      if (between != nullptr && inPos > blockFrames && !(*between)()) {
        return result;
      }
    }
    const bool ended = blockPos == blockFrames;
    const std::size_t room = std::min(kBlockFrames, length - outPos);
    std::size_t taken = 0;
    std::size_t given = 0;
    Process(converter.get(), ended ? nullptr : in.data() + blockPos, blockFrames - blockPos, taken,
            out.data(), room, given);
    blockPos += taken;
    std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(given),
                   result.begin() + static_cast<std::ptrdiff_t>(outPos), ToFrame<T>);
    outPos += given;
    if (taken == 0 && given == 0) {
      if (ended) {
        break;  // drained a frame short: the rest stays silent
      }
      if (++idleCalls > kMaxIdleCalls) {
        throw ResampleError("the rate converter stopped taking input");
      }
    } else {
      idleCalls = 0;
    }
  }
  return result;
}

}  // namespace

std::size_t ResampledLength(std::size_t frames, uint32_t fromRate, uint32_t toRate) {
  CheckRates(fromRate, toRate);
  // 128-bit so that no file length can overflow the product.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(frames) * toRate * 2 + fromRate;
  return static_cast<std::size_t>(scaled / (uint64_t{fromRate} * 2));
}

std::vector<double> Resample(std::span<const double> frames, uint32_t fromRate, uint32_t toRate) {
  return ResampleAll(frames, fromRate, toRate);
}

std::optional<std::vector<double>> Resample(std::span<const double> frames, uint32_t fromRate,
                                            uint32_t toRate, const std::function<bool()>& between) {
  bool stopped = false;
  const std::function<bool()> watch = [&] {
    stopped = !between();
    return !stopped;
  };
  std::vector<double> result = ResampleAll(frames, fromRate, toRate, &watch);
  if (stopped) {
    return std::nullopt;
  }
  return result;
}

std::vector<int32_t> Resample(std::span<const int32_t> frames, uint32_t fromRate, uint32_t toRate) {
  return ResampleAll(frames, fromRate, toRate);
}

std::vector<int16_t> Resample(std::span<const int16_t> frames, uint32_t fromRate, uint32_t toRate) {
  return ResampleAll(frames, fromRate, toRate);
}

struct StreamResampler::State {
  FrameSource& input;
  uint32_t fromRate;
  uint32_t toRate;
  SoxrPtr converter;
  std::vector<int16_t> raw = std::vector<int16_t>(kBlockFrames);
  std::vector<double> in = std::vector<double>(kBlockFrames);
  std::vector<double> out = std::vector<double>(kBlockFrames);
  std::size_t blockFrames = 0;
  std::size_t blockPos = 0;
  uint64_t inputFrames = 0;
  uint64_t outputFrames = 0;
  bool inputEnded = false;
  uint64_t outputLength = 0;  // known once the input has ended
  bool drained = false;       // the converter gave its last frame
};

StreamResampler::StreamResampler(FrameSource& input, uint32_t fromRate, uint32_t toRate)
    : state_(new State{input, fromRate, toRate, SoxrPtr()}) {
  CheckRates(fromRate, toRate);
  if (fromRate != toRate) {
    state_->converter = CreateConverter(fromRate, toRate);
  }
}

StreamResampler::~StreamResampler() = default;

std::size_t StreamResampler::Render(int16_t* out, std::size_t count) {
  State& s = *state_;
  if (!s.converter) {
    return s.input.Render(out, count);  // equal rates: the frames as they are, as Resample does
  }
  std::size_t written = 0;
  int idleCalls = 0;
  while (written < count) {
    if (s.blockPos == s.blockFrames && !s.inputEnded) {
      s.blockFrames = s.input.Render(s.raw.data(), kBlockFrames);
      std::transform(s.raw.begin(), s.raw.begin() + static_cast<std::ptrdiff_t>(s.blockFrames),
                     s.in.begin(), [](int16_t v) { return static_cast<double>(v); });
      s.blockPos = 0;
      s.inputFrames += s.blockFrames;
      if (s.blockFrames < kBlockFrames) {  // a source gives fewer only at its end
        s.inputEnded = true;
        s.outputLength = ResampledLength(s.inputFrames, s.fromRate, s.toRate);
      }
    }
    std::size_t room = std::min(kBlockFrames, count - written);
    if (s.inputEnded) {
      if (s.outputFrames >= s.outputLength) {
        break;
      }
      room = static_cast<std::size_t>(std::min<uint64_t>(room, s.outputLength - s.outputFrames));
    }
    const bool flushing = s.inputEnded && s.blockPos == s.blockFrames;
    std::size_t taken = 0;
    std::size_t given = 0;
    if (flushing && s.drained) {
      given = room;  // a frame short at the very end: silence, as in Resample
      std::fill_n(s.out.begin(), given, 0.0);
    } else {
      Process(s.converter.get(), flushing ? nullptr : s.in.data() + s.blockPos,
              s.blockFrames - s.blockPos, taken, s.out.data(), room, given);
      s.drained = flushing && given == 0;
    }
    s.blockPos += taken;
    std::transform(s.out.begin(), s.out.begin() + static_cast<std::ptrdiff_t>(given), out + written,
                   ToFrame<int16_t>);
    written += given;
    s.outputFrames += given;
    if (taken == 0 && given == 0 && !flushing) {
      if (++idleCalls > kMaxIdleCalls) {
        throw ResampleError("the rate converter stopped taking input");
      }
    } else {
      idleCalls = 0;
    }
  }
  return written;
}

}  // namespace s9
