// SPDX-License-Identifier: GPL-3.0-or-later
// The sample-rate converter: a tone keeps its frequency and phase, leaves no
// alias, lengths are exact, integers clip instead of wrapping, and the
// streaming form used by audition gives the very frames of the whole-buffer
// form.
#include "core/sound/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace s9 {
namespace {

using Frames = std::vector<int16_t>;

std::vector<double> Tone(double hz, uint32_t rate, std::size_t frames, double amplitude) {
  std::vector<double> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    out[i] = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
  }
  return out;
}

// The level of one frequency in the frames, Hann-windowed so that a strong
// tone elsewhere does not leak into it; amplitude units.
double LevelAt(const std::vector<double>& frames, double hz, uint32_t rate) {
  const double n = static_cast<double>(frames.size());
  const double w = 2 * std::numbers::pi * hz / rate;
  double re = 0;
  double im = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    re += frames[i] * window * std::cos(w * static_cast<double>(i));
    im -= frames[i] * window * std::sin(w * static_cast<double>(i));
  }
  return 4 * std::hypot(re, im) / n;  // the Hann window's gain is 1/2
}

double Decibels(double level, double reference) {
  return 20 * std::log10(level / reference);
}

TEST(Resample, ToneKeepsItsFrequencyAmplitudeAndPhase) {
  // Output frame k lies at input time k * from / to: the filter's delay is
  // taken out, so the converted tone is the same sine sampled at the new rate.
  const struct {
    uint32_t from, to;
    double hz;
  } cases[] = {{32000, 48000, 1000},
               {96000, 48000, 1234.5},
               {44100, 22050, 440},
               {48000, 44100, 3000},
               {22050, 96000, 5000}};
  for (const auto& c : cases) {
    const auto in = Tone(c.hz, c.from, c.from, 10000);  // one second
    const auto out = Resample(in, c.from, c.to);
    ASSERT_EQ(out.size(), c.to);
    const auto expected = Tone(c.hz, c.to, c.to, 10000);
    double worst = 0;
    for (std::size_t k = c.to / 10; k < c.to * 9 / 10; ++k) {  // away from the edges
      worst = std::max(worst, std::abs(out[k] - expected[k]));
    }
    // The passband ripple is at most 0.01 dB: 0.12% of the amplitude.
    EXPECT_LT(worst, 12.0) << c.from << " -> " << c.to;
  }
}

TEST(Resample, HighToneLeavesNoAlias) {
  // 10 kHz at 32 kHz converted to 48 kHz: its image at 32 - 10 = 22 kHz and
  // 42 kHz must be filtered out; 42 kHz folds to 6 kHz at 48 kHz, which is
  // what interpolating between neighbouring frames lets through.
  const auto in = Tone(10000, 32000, 32000, 1.0);
  const auto out = Resample(in, 32000, 48000);
  const double tone = LevelAt(out, 10000, 48000);
  EXPECT_NEAR(tone, 1.0, 0.002);
  EXPECT_LT(Decibels(LevelAt(out, 6000, 48000), tone), -100);
  EXPECT_LT(Decibels(LevelAt(out, 22000, 48000), tone), -100);

  // The measurement itself sees the alias of a linear interpolation.
  std::vector<double> linear(48000);
  for (std::size_t k = 0; k + 2 < linear.size(); ++k) {
    const double t = static_cast<double>(k) * 32000 / 48000;
    const auto i = static_cast<std::size_t>(t);
    linear[k] = in[i] + (t - static_cast<double>(i)) * (in[i + 1] - in[i]);
  }
  EXPECT_GT(Decibels(LevelAt(linear, 6000, 48000), LevelAt(linear, 10000, 48000)), -25);
}

TEST(Resample, LengthIsTheFramesAtTheNewRateRoundedToNearest) {
  const struct {
    std::size_t frames;
    uint32_t from, to;
    std::size_t length;
  } cases[] = {
      {0, 32000, 48000, 0},      {1, 44100, 48000, 1},       {2, 48000, 44100, 2},
      {3, 2000, 1000, 2},        {5, 2000, 1000, 3},         {100, 32000, 48000, 150},
      {7, 1000, 48000, 336},     {48000, 48000, 1000, 1000}, {44101, 44100, 22050, 22051},
      {1001, 96000, 44100, 460},  // 459.83
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResampledLength(c.frames, c.from, c.to), c.length);
    const std::vector<int16_t> in(c.frames, 1000);
    EXPECT_EQ(Resample(in, c.from, c.to).size(), c.length)
        << c.frames << " frames " << c.from << " -> " << c.to;
  }
  // Ten minutes at 192 kHz and more: no overflow on the way.
  EXPECT_EQ(ResampledLength(std::size_t{1} << 40, 96000, 48000), std::size_t{1} << 39);
}

TEST(Resample, EqualRatesCopyAndRateZeroIsRefused) {
  const Frames words{5, -3, 32767, -32768};
  EXPECT_EQ(Resample(words, 22050, 22050), words);
  EXPECT_THROW(Resample(words, 0, 48000), ResampleError);
  EXPECT_THROW(Resample(words, 48000, 0), ResampleError);
  AuditionRenderer source(words, {{0, 4, 4}, kLoopOneShot, false});
  EXPECT_THROW(StreamResampler(source, 0, 0), ResampleError);
}

TEST(Resample, IntegersClipAtFullScaleInsteadOfWrapping) {
  // A full-scale square wave rings past full scale at each edge: the frames
  // there must stay at the top and bottom, not wrap to the other sign.
  Frames square(4000);
  for (std::size_t i = 0; i < square.size(); ++i) {
    square[i] = (i / 50) % 2 ? int16_t{-32768} : int16_t{32767};
  }
  const Frames out16 = Resample(square, 22050, 48000);
  std::vector<int32_t> square32(square.begin(), square.end());
  for (auto& v : square32) {
    v = v == 32767 ? INT32_MAX : INT32_MIN;
  }
  const std::vector<int32_t> out32 = Resample(square32, 22050, 48000);
  ASSERT_EQ(out16.size(), out32.size());
  int clipped = 0;
  for (std::size_t k = 40; k + 40 < out16.size(); ++k) {
    // Frame k lies at input frame k * 22050 / 48000; away from an edge the
    // output has the input's sign.
    const double t = static_cast<double>(k) * 22050 / 48000;
    const double fromEdge = std::abs(std::remainder(t, 50.0));
    if (fromEdge > 5) {
      const bool high = static_cast<int>(std::floor(t / 50)) % 2 == 0;
      EXPECT_EQ(out16[k] > 0, high) << k;
      EXPECT_EQ(out32[k] > 0, high) << k;
      clipped += out16[k] == 32767 || out16[k] == -32768;
    }
  }
  EXPECT_GT(clipped, 0);
}

TEST(Resample, LeftJustifiedIntegersKeepTheirScale) {
  // A 24-bit sample shifted left by 8 comes out at the same scale as its
  // doubles.
  const auto tone = Tone(700, 44100, 5000, 0x7FFFFF * 0.9);
  std::vector<int32_t> in(tone.size());
  std::transform(tone.begin(), tone.end(), in.begin(),
                 [](double v) { return static_cast<int32_t>(std::lround(v)) * 256; });
  std::vector<double> asDoubles(in.begin(), in.end());
  const auto out = Resample(in, 44100, 32000);
  const auto expected = Resample(asDoubles, 44100, 32000);
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    ASSERT_NEAR(out[k], expected[k], 0.5) << k;
  }
}

// A long conversion lets the window run between blocks and stops when asked;
// when let run to its end it gives the frames of the plain call.
TEST(Resample, LongConversionRunsTheWindowBetweenBlocksAndStopsWhenAsked) {
  const std::vector<double> tone = Tone(1000.0, 96000, 96000, 0.5);
  int calls = 0;
  const std::optional<std::vector<double>> whole = s9::Resample(tone, 96000, 48000, [&] {
    ++calls;
    return true;
  });
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(*whole, s9::Resample(std::span<const double>(tone), 96000, 48000));
  EXPECT_GE(calls, 5);

  int left = 2;
  EXPECT_FALSE(s9::Resample(tone, 96000, 48000, [&] { return --left > 0; }).has_value());
  EXPECT_EQ(left, 0);
}

TEST(StreamResampler, GivesTheWholeBufferFramesInAnyPieces) {
  Frames words(20011);
  uint32_t noise = 12345;
  for (auto& w : words) {
    noise = noise * 1103515245 + 12345;
    w = static_cast<int16_t>(noise >> 16);
  }
  const struct {
    uint32_t from, to;
    std::size_t piece;
  } cases[] = {{32000, 48000, 1},
               {32000, 48000, 777},
               {44100, 48000, 100000},
               {9000, 44100, 4096},
               {48000, 8000, 333}};
  for (const auto& c : cases) {
    const int64_t size = static_cast<int64_t>(words.size());
    AuditionRenderer source(words, {{0, size, size}, kLoopOneShot, false});
    StreamResampler stream(source, c.from, c.to);
    Frames streamed;
    Frames piece(c.piece);
    std::size_t n = 0;
    while ((n = stream.Render(piece.data(), piece.size())) > 0) {
      streamed.insert(streamed.end(), piece.begin(), piece.begin() + static_cast<long>(n));
      if (n < piece.size()) {
        break;  // fewer only at the end
      }
    }
    EXPECT_EQ(streamed, Resample(words, c.from, c.to)) << c.from << " -> " << c.to;
    EXPECT_EQ(stream.Render(piece.data(), piece.size()), 0u);
  }
}

TEST(StreamResampler, LoopingSampleNeverEndsAndEqualRatesPassThrough) {
  const Frames words{0, 1000, 2000, 1000, 0, -1000, -2000, -1000};
  AuditionRenderer looping(words, {{0, 8, 0}, kLoopLooping, false});
  StreamResampler stream(looping, 8000, 48000);
  Frames out(100000);
  EXPECT_EQ(stream.Render(out.data(), out.size()), out.size());
  EXPECT_NEAR(*std::max_element(out.begin() + 1000, out.end()), 2000, 40);

  AuditionRenderer once(words, {{2, 6, 6}, kLoopOneShot, false});
  StreamResampler same(once, 22050, 22050);
  Frames all(10);
  all.resize(same.Render(all.data(), all.size()));
  EXPECT_EQ(all, (Frames{2000, 1000, 0, -1000}));
}

}  // namespace
}  // namespace s9
