// SPDX-License-Identifier: GPL-3.0-or-later
// What happens to a sound before it is scanned: rates the sampler cannot hold
// are converted down, a send rate converts on request, channels are mixed,
// and the start, end and loop move with the rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/formats/Import.h"
#include "core/sound/Conversion.h"
#include "core/sound/PrepareSample.h"
#include "support/RecordingFrontend.h"
#include "support/WavWriter.h"

namespace s9 {
namespace {

using test::RecordingFrontend;

bool Logged(const RecordingFrontend& fe, const std::string& line) {
  return std::find(fe.lines.begin(), fe.lines.end(), line) != fe.lines.end();
}

// Frames of sines: channel c holds the tones of tones[c] (none: silence).
std::vector<std::vector<int64_t>> Tones(const std::vector<std::vector<double>>& tones,
                                        uint32_t rate, uint32_t frames, int bits) {
  const double peak = 0.4 * std::ldexp(1.0, bits - 1);
  std::vector<std::vector<int64_t>> out(frames, std::vector<int64_t>(tones.size()));
  for (uint32_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < tones.size(); ++c) {
      double v = 0;
      for (const double hz : tones[c]) {
        v += std::sin(2 * std::numbers::pi * hz * f / rate);
      }
      out[f][c] = std::llround(peak * v);
    }
  }
  return out;
}

struct Prepared {
  bool ok = false;
  std::vector<uint8_t> file;
  ImportedSample sample;
  RecordingFrontend fe;
  std::vector<uint32_t> words;
};

// Imports a WAV file, prepares it as a send with `shape` would, and converts
// every word at 14 bits.
std::unique_ptr<Prepared> Prepare(std::vector<uint8_t> file, const SendShape& shape,
                                  const char* name = "tone.wav") {
  auto p = std::make_unique<Prepared>();
  p->file = std::move(file);
  if (!ImportSampleFile(p->file, name, "TONE", kMaxTargetBits, true, p->sample, p->fe) ||
      !PrepareSample(p->sample, p->file, shape, p->fe)) {
    return p;
  }
  p->ok = true;
  SampleConverter converter(p->sample.Words(p->file), p->sample.source, p->sample.parms,
                            kMaxTargetBits);
  converter.ChooseChannel(shape.useRightChan, p->fe);
  EXPECT_TRUE(converter.Scan(p->fe));
  while (!converter.AtEnd()) {
    p->words.push_back(converter.NextWord());
  }
  return p;
}

// The tone's frequency from its zero crossings (upward, interpolated between
// words), at `rate` words per second.
double CrossingFrequency(const std::vector<uint32_t>& words, double silence, uint32_t rate) {
  std::vector<double> crossings;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const double a = words[i - 1] - silence;
    const double b = words[i] - silence;
    if (a < 0 && b >= 0) {
      crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
  }
  if (crossings.size() < 2) {
    return 0;
  }
  return (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

// The strength of one tone in the words (the magnitude of one DFT bin).
double ToneLevel(const std::vector<uint32_t>& words, double silence, double hz, uint32_t rate) {
  double re = 0;
  double im = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += (words[i] - silence) * std::cos(phase);
    im += (words[i] - silence) * std::sin(phase);
  }
  return std::hypot(re, im) / static_cast<double>(words.size());
}

constexpr double kSilence = 8191;  // the middle word at 14 bits

TEST(HeldRate, RatesAboveTheSamplerGoToTheirFamilysRate) {
  const struct {
    uint32_t file, held;
  } cases[] = {{8000, 8000},   {44100, 44100},  {49999, 49999},  {50000, 48000},  {88200, 44100},
               {96000, 48000}, {176400, 44100}, {192000, 48000}, {352800, 44100}, {64000, 48000}};
  for (const auto& c : cases) {
    EXPECT_EQ(HeldRate(c.file), c.held) << c.file;
  }
}

TEST(SendRate, OnlyRatesTheDumpHeaderAndTheSamplerHold) {
  for (const int64_t good : {477, 8000, 22050, 49999}) {
    EXPECT_EQ(SendRateProblem(good), "") << good;
  }
  for (const int64_t bad : {-1, 0, 476, 50000, 96000}) {
    EXPECT_EQ(SendRateProblem(bad), "the sampler takes 477 to 49999 Hz") << bad;
  }
  auto p = Prepare(test::MonoRamp(1000, 16, 1000), {false, true, 50000});
  EXPECT_FALSE(p->ok);
  EXPECT_EQ(p->fe.lines.back(), "cannot send at 50000 Hz: the sampler takes 477 to 49999 Hz");
}

TEST(Resampling, AFileAboveTheSamplersRatesKeepsItsPitch) {
  // A 1 kHz tone at 96 kHz and 88.2 kHz: the words arrive at 48 or 44.1 kHz,
  // announced at that rate, so the tone is still 1 kHz.
  for (const uint32_t rate : {96000u, 88200u, 192000u}) {
    const uint32_t frames = rate / 2;
    auto p = Prepare(test::WavBytes(Tones({{1000}}, rate, frames, 24), 24, rate), {});
    ASSERT_TRUE(p->ok) << rate;
    const uint32_t held = HeldRate(rate);
    EXPECT_TRUE(Logged(p->fe, "resampled from " + std::to_string(rate) + " Hz to " +
                                  std::to_string(held) + " Hz"));
    const SampParms& parms = p->sample.parms;
    EXPECT_EQ(parms.frequency, held);
    EXPECT_EQ(parms.period, 1'000'000'000u / held);
    EXPECT_EQ(parms.length, held / 2);
    EXPECT_EQ(p->words.size(), held / 2);
    EXPECT_NEAR(CrossingFrequency(p->words, kSilence, held), 1000.0, 1.0) << rate;
    // Normalised after the conversion: the words reach the full range.
    EXPECT_GE(*std::max_element(p->words.begin(), p->words.end()), 16380u);
  }
}

TEST(Resampling, ASendRateHalvesTheWordsAndKeepsThePitch) {
  auto p =
      Prepare(test::WavBytes(Tones({{441}}, 44100, 44100, 16), 16, 44100), {false, true, 22050});
  ASSERT_TRUE(p->ok);
  EXPECT_EQ(p->words.size(), 22050u);
  EXPECT_EQ(p->sample.parms.frequency, 22050);
  EXPECT_EQ(p->sample.parms.period, 45351u);
  EXPECT_NEAR(CrossingFrequency(p->words, kSilence, 22050), 441.0, 0.441);
  // The file's own rate asked for: nothing to convert.
  auto same =
      Prepare(test::WavBytes(Tones({{441}}, 44100, 4410, 16), 16, 44100), {false, true, 44100});
  ASSERT_TRUE(same->ok);
  EXPECT_TRUE(same->sample.prepared.empty());
  EXPECT_FALSE(Logged(same->fe, "resampled from 44100 Hz to 44100 Hz"));
}

TEST(Resampling, StartEndAndLoopMoveWithTheRate) {
  const struct {
    const char* name;
    uint32_t frames, from, to;
    uint32_t start, end, loopLength;
    uint32_t newStart, newEnd, newLoopLength;
  } cases[] = {
      // The last frame stays the last; the loop start (499) becomes 250.
      {"half", 1000, 96000, 48000, 100, 999, 500, 50, 499, 249},
      // A loop longer than the end point still spans the whole sample.
      {"whole loop", 1000, 96000, 48000, 0, 999, 999, 0, 499, 499},
      {"loop past the end", 1000, 96000, 48000, 10, 600, 800, 5, 300, 300},
      // 88.2 to 44.1 kHz, an end point before the last frame.
      {"inner end", 882, 88200, 44100, 3, 800, 100, 2, 400, 50},
      // Up: 22,050 to 32,000 Hz (ratio 1.4512).
      {"up", 1000, 22050, 32000, 100, 999, 200, 145, 1450, 290},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> file = test::MonoRamp(c.frames, 16, 20000, c.from);
    RecordingFrontend fe;
    ImportedSample sample;
    ASSERT_TRUE(ImportSampleFile(file, "ramp.wav", "RAMP", 14, true, sample, fe)) << c.name;
    sample.parms.start = c.start;
    sample.parms.end = c.end;
    sample.parms.loopLength = c.loopLength;
    ASSERT_TRUE(
        PrepareSample(sample, file, {false, true, c.to == 48000 || c.to == 44100 ? 0 : c.to}, fe))
        << c.name;
    const SampParms& parms = sample.parms;
    EXPECT_EQ(parms.start, c.newStart) << c.name;
    EXPECT_EQ(parms.end, c.newEnd) << c.name;
    EXPECT_EQ(parms.loopLength, c.newLoopLength) << c.name;
    EXPECT_LE(parms.end, parms.length - 1) << c.name;
    EXPECT_LE(parms.loopLength, parms.end) << c.name;
  }
}

TEST(Mixing, BothChannelsReachTheSampler) {
  // Left: 1 kHz only; right: 1.5 kHz only.
  const auto file = test::WavBytes(Tones({{1000}, {1500}}, 44100, 8820, 16), 16, 44100);
  const auto level = [](const Prepared& p, double hz) {
    return ToneLevel(p.words, kSilence, hz, 44100);
  };
  auto mixed = Prepare(file, {true, true, 0});
  ASSERT_TRUE(mixed->ok);
  EXPECT_TRUE(Logged(mixed->fe, "mixed 2 channels into one (their average)"));
  EXPECT_GT(level(*mixed, 1000), 1000);
  EXPECT_GT(level(*mixed, 1500), 1000);
  EXPECT_NEAR(level(*mixed, 1000) / level(*mixed, 1500), 1.0, 0.02);
  auto right = Prepare(file, {false, true, 0});
  ASSERT_TRUE(right->ok);
  EXPECT_LT(level(*right, 1000), 10);
  EXPECT_GT(level(*right, 1500), 1000);
  auto left = Prepare(file, {false, false, 0});
  EXPECT_GT(level(*left, 1000), 1000);
  EXPECT_LT(level(*left, 1500), 10);
}

TEST(Mixing, TheAverageIsExact) {
  // Two equal channels mix to the very words of the mono file; a mono file
  // is not touched by the option.
  const auto tone = Tones({{700}}, 32000, 3200, 16);
  std::vector<std::vector<int64_t>> stereo;
  for (const auto& frame : tone) {
    stereo.push_back({frame[0], frame[0]});
  }
  auto mono = Prepare(test::WavBytes(tone, 16, 32000), {true, true, 0});
  auto mixed = Prepare(test::WavBytes(stereo, 16, 32000), {true, true, 0});
  ASSERT_TRUE(mono->ok);
  ASSERT_TRUE(mixed->ok);
  EXPECT_TRUE(mono->sample.prepared.empty());
  EXPECT_EQ(mixed->words, mono->words);
  EXPECT_EQ(mixed->sample.parms, mono->sample.parms);
  // More than two channels: the average of all of them.
  const auto three = test::WavBytes(Tones({{1000}, {}, {1500}}, 44100, 4410, 24), 24, 44100);
  auto all = Prepare(three, {true, true, 0});
  ASSERT_TRUE(all->ok);
  EXPECT_TRUE(Logged(all->fe, "mixed 3 channels into one (their average)"));
  EXPECT_GT(ToneLevel(all->words, kSilence, 1000, 44100), 1000);
  EXPECT_GT(ToneLevel(all->words, kSilence, 1500, 44100), 1000);
}

TEST(Resampling, AnAkiFileKeepsItsWords) {
  std::vector<uint8_t> aki(kAkiHeaderLength + 2 * 100);
  PutLE32(AkiMagic, aki.data());
  SampParms parms;
  CopyName("AKI", parms.name);
  parms.length = 100;
  parms.end = 99;
  parms.bitsPerWord = 12;
  parms.frequency = 32000;
  parms.period = 31250;
  SampParmsToBytes(parms, std::span<uint8_t, kSampParmsSize>(aki.data() + 4, kSampParmsSize));
  RecordingFrontend fe;
  ImportedSample sample;
  ASSERT_TRUE(ImportSampleFile(aki, "x.aki", "X", 14, true, sample, fe));
  const SampParms before = sample.parms;
  ASSERT_TRUE(PrepareSample(sample, aki, {true, true, 16000}, fe));
  EXPECT_EQ(sample.parms, before);
  EXPECT_TRUE(sample.prepared.empty());
  EXPECT_EQ(fe.lines.back(),
            "the sample rate of a .aki file is not changed: it holds the sampler's own words");
}

// The dump header announces the length in 21 bits: a longer sample is
// refused before any conversion, at the rate it would go at, and a .aki file
// (which keeps its rate) is told only that a shorter file would fit.
TEST(SendLength, WhatTheDumpHeaderCannotAnnounceIsRefused) {
  const std::string most = ", and the dump header can announce at most 2097151. ";
  const std::string hint = std::string(kSmallerSampleHint);
  const struct {
    const char* name;
    uint32_t frames, rate;
    int64_t sendRate;
    uint32_t words;       // the length once prepared
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"the most the header announces", 2097151, 8000, 0, 2097151, nullptr},
      {"one word more", 2097152, 8000, 0, 0, "2097152 sample words at 8000 Hz"},
      // Resampling makes a short file long: 50 s at 8 kHz sent at 48 kHz.
      {"made long by the send rate", 400000, 8000, 48000, 0, "2400000 sample words at 48000 Hz"},
      {"a lower send rate fits", 2097152, 8000, 4000, 1048576, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data(c.frames);
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<uint8_t>(i);
    }
    const std::vector<uint8_t> file = test::WavFromData(data, test::kWavTagPcm, 1, 8, c.rate);
    RecordingFrontend fe;
    ImportedSample sample;
    ASSERT_TRUE(ImportSampleFile(file, "long.wav", "LONG", 14, true, sample, fe)) << c.name;
    const bool prepared = PrepareSample(sample, file, {false, true, c.sendRate}, fe);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(prepared) << c.name;
      EXPECT_EQ(sample.parms.length, c.words) << c.name;
      continue;
    }
    EXPECT_FALSE(prepared) << c.name;
    EXPECT_EQ(fe.lines.back(),
              "the sample is too long to send: " + std::string(c.refusal) + most + hint)
        << c.name;
    EXPECT_FALSE(Logged(fe, "resampled from 8000 Hz to 48000 Hz")) << c.name;
  }

  SampParms parms;
  CopyName("AKI", parms.name);
  parms.length = kMaxDumpHeaderValue + 1;
  parms.end = parms.length - 1;
  parms.bitsPerWord = 8;
  parms.period = 125000;
  std::vector<uint8_t> aki(kAkiHeaderLength + parms.length);
  PutLE32(AkiMagic, aki.data());
  SampParmsToBytes(parms, std::span<uint8_t, kSampParmsSize>(aki.data() + 4, kSampParmsSize));
  RecordingFrontend fe;
  ImportedSample sample;
  ASSERT_TRUE(ImportSampleFile(aki, "long.aki", "LONG", 14, true, sample, fe));
  EXPECT_FALSE(PrepareSample(sample, aki, {}, fe));
  EXPECT_EQ(fe.lines.back(), "the sample is too long to send: 2097152 sample words" + most +
                                 "A shorter file would fit");
}

}  // namespace
}  // namespace s9
