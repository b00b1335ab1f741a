// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one sample-rate converter, over libsoxr at its very-high-
// quality setting (28-bit precision, linear phase, a passband to 91% of the
// lower Nyquist frequency and no aliasing above the stop band). It serves two
// uses: a file whose rate the sampler cannot hold, or that the user wants at a
// lower rate, is converted whole before it is scanned and reduced to words;
// and audition converts the sampler's words on the fly when the sound card
// refuses the sample's rate.
//
// Both uses run the same converter with the same settings on double-precision
// values, so the streaming form gives the very frames of the whole-buffer one.
// The filter's delay is taken out: output frame k lies at input time
// k * from / to, the first output frame at the first input frame.
//
// Length: converting n frames gives exactly ResampledLength(n, from, to)
// frames, n * to / from rounded to the nearest frame (halves up). The
// converter's own tail is cut to that length, or padded with silence in the
// rare case that it ends a frame short, so a loop point scaled by the same
// ratio keeps its place against the end of the sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/sound/Audition.h"

namespace s9 {

// Raised for a rate of 0 and when libsoxr reports a failure (it allocates its
// filters and buffers on the heap; a failure there is the only one expected).
class ResampleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// n * toRate / fromRate rounded to the nearest whole number, halves up.
// Both rates must be above 0.
std::size_t ResampledLength(std::size_t frames, uint32_t fromRate, uint32_t toRate);

// Mono frames converted from `fromRate` to `toRate` (any pair of rates above
// 0; equal rates return a copy). Returns ResampledLength(frames.size(), ...)
// frames. Throws ResampleError.
//
// Doubles are converted as they are, at any scale, and may overshoot the
// input's peak (a filter rings at sharp edges): normalise afterwards. Integer
// frames come out rounded to the nearest value and clipped to the type's
// range; int32_t frames may hold any left-justified width (a 24-bit sample
// shifted left by 8 comes out shifted left by 8, its low bits then carrying
// the finer result).
std::vector<double> Resample(std::span<const double> frames, uint32_t fromRate, uint32_t toRate);
// The same for a long sound converted while a window waits: `between` runs
// after every block of input (it lets the window's events run and looks for
// the user's stop); when it returns false the conversion ends and nothing is
// returned.
std::optional<std::vector<double>> Resample(std::span<const double> frames, uint32_t fromRate,
                                            uint32_t toRate, const std::function<bool()>& between);
std::vector<int32_t> Resample(std::span<const int32_t> frames, uint32_t fromRate, uint32_t toRate);
std::vector<int16_t> Resample(std::span<const int16_t> frames, uint32_t fromRate, uint32_t toRate);

// Converts the frames of another source on the fly, for audition: the
// streaming twin of Resample for int16_t frames, giving the same frames for
// the same input. It reads its input a block at a time, so frames come out a
// little after they go in (the filter's length), and ends
// ResampledLength(input frames, ...) frames after the start once the input
// has ended. An endless input (a looping sample) never ends. Throws
// ResampleError from the constructor and from Render.
class StreamResampler : public FrameSource {
 public:
  StreamResampler(FrameSource& input, uint32_t fromRate, uint32_t toRate);
  ~StreamResampler() override;
  StreamResampler(const StreamResampler&) = delete;
  StreamResampler& operator=(const StreamResampler&) = delete;

  std::size_t Render(int16_t* out, std::size_t count) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace s9
