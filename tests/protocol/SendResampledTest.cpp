// SPDX-License-Identifier: GPL-3.0-or-later
// Files at rates the sampler cannot hold, or sent at a rate asked for, against
// the virtual sampler: the words it receives carry the file's pitch at the
// rate its header announces.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/formats/Import.h"
#include "core/op/SampleOps.h"
#include "core/transfer/SampleSend.h"
#include "support/RecordingFrontend.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "support/WireMessages.h"

namespace s9 {
namespace {

using test::Logged;
using test::SimMachine;
using test::TempDir;

// A mono sine of `hz` at `rate`, 24-bit, at 0.8 of full scale.
std::vector<uint8_t> Sine(double hz, uint32_t rate, uint32_t frames) {
  std::vector<std::vector<int64_t>> samples(frames);
  for (uint32_t f = 0; f < frames; ++f) {
    samples[f] = {std::llround(0.8 * 8388607 * std::sin(2 * std::numbers::pi * hz * f / rate))};
  }
  return test::WavBytes(samples, 24, rate);
}

// The tone's frequency from the upward zero crossings of the sampler's signed
// words (interpolated between words), played at 1e9 / period words a second.
double PlayedFrequency(const VirtualSampler::Sample& sample) {
  const std::vector<int16_t>& words = sample.words;
  std::vector<double> crossings;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const double a = words[i - 1];
    const double b = words[i];
    if (a < 0 && b >= 0) {
      crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
  }
  if (crossings.size() < 2) {
    return 0;
  }
  const double rate = 1e9 / sample.parms.period;
  return (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

struct Sent {
  SimMachine sim{VirtualSampler()};
  const VirtualSampler::Sample* sample = nullptr;
};

void Send(Sent& sent, const std::vector<uint8_t>& file, int sendRate) {
  TempDir dir;
  const auto path = dir / "SINE.wav";
  test::WriteFileBytes(path, file);
  SendOptions options;
  options.sendRate = sendRate;
  // Room for the longest sample a dump header can announce, beyond an S950's.
  sent.sim.sampler.SetMemoryWords(kMaxDumpHeaderValue);
  ASSERT_TRUE(PutSample(sent.sim.machine, path, nullptr, options));
  sent.sample = sent.sim.sampler.FindSample(0);
  ASSERT_NE(sent.sample, nullptr);
}

TEST(SendResampled, A96kHzFileArrivesAt48kHzAtItsOwnPitch) {
  Sent sent;
  ASSERT_NO_FATAL_FAILURE(Send(sent, Sine(1000, 96000, 48000), 0));
  EXPECT_TRUE(Logged(sent.sim.fe.lines, "resampled from 96000 Hz to 48000 Hz"));
  EXPECT_EQ(sent.sample->words.size(), 24000u);
  EXPECT_EQ(sent.sample->parms.frequency, 48000);
  EXPECT_EQ(sent.sample->parms.period, 20833u);
  EXPECT_NEAR(PlayedFrequency(*sent.sample), 1000.0, 1.0);  // 0.1%
}

TEST(SendResampled, HalfTheRateOnRequestHalvesTheWordsAndKeepsThePitch) {
  const std::vector<uint8_t> file = Sine(441, 44100, 22050);
  Sent asRecorded;
  ASSERT_NO_FATAL_FAILURE(Send(asRecorded, file, 0));
  Sent half;
  ASSERT_NO_FATAL_FAILURE(Send(half, file, 22050));
  EXPECT_TRUE(Logged(half.sim.fe.lines, "resampled from 44100 Hz to 22050 Hz"));
  EXPECT_EQ(asRecorded.sample->words.size(), 22050u);
  EXPECT_EQ(half.sample->words.size(), 11025u);
  EXPECT_EQ(asRecorded.sample->parms.frequency, 44100);
  EXPECT_EQ(half.sample->parms.frequency, 22050);
  EXPECT_EQ(half.sample->parms.period, 45351u);
  EXPECT_NEAR(PlayedFrequency(*asRecorded.sample), 441.0, 0.441);
  EXPECT_NEAR(PlayedFrequency(*half.sample), 441.0, 0.441);
}

TEST(SendResampled, ARateTheHeaderCannotCarryIsRefusedBeforeTheDump) {
  Sent sent;
  TempDir dir;
  const auto path = dir / "SINE.wav";
  test::WriteFileBytes(path, Sine(441, 44100, 4410));
  SendOptions options;
  options.sendRate = 100;
  std::string why;
  EXPECT_FALSE(PutSample(sent.sim.machine, path, &why, options));
  EXPECT_EQ(why,
            "the file was not accepted: cannot send at 100 Hz: the sampler takes 477 to "
            "49999 Hz");
  EXPECT_TRUE(sent.sim.sampler.Samples().empty());
}

// The dump header announces the length in 21 bits: a longer sample would be
// announced wrapped round. It is refused before anything but the closing
// request reaches the sampler, the batch names it, and at a lower rate it goes.
TEST(SendResampled, ASampleTheHeaderCannotAnnounceIsRefusedBeforeTheDump) {
  std::vector<uint8_t> data(kMaxDumpHeaderValue + 1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i);
  }
  const std::vector<uint8_t> file = test::WavFromData(data, test::kWavTagPcm, 1, 8, 8000);
  TempDir dir;
  const auto path = dir / "LONG.wav";
  const auto after = dir / "AFTER.wav";
  test::WriteFileBytes(path, file);
  test::WriteFileBytes(after, Sine(441, 44100, 4410));
  Sent sent;
  EXPECT_FALSE(SendFileList(sent.sim.machine, {path, after}));
  EXPECT_EQ(sent.sim.sim.SentBytes(), test::kFunction6);
  EXPECT_TRUE(sent.sim.sampler.Samples().empty());
  const std::string refusal =
      "the sample is too long to send: 2097152 sample words at 8000 Hz, and the dump header can "
      "announce at most 2097151. A lower send rate (put --rate HZ, or \"Send at sample rate\" in "
      "the window) or a shorter file would fit";
  EXPECT_TRUE(Logged(sent.sim.fe.lines, refusal));
  EXPECT_EQ(sent.sim.fe.messages,
            std::vector<std::string>{
                "Could not send \"" + path.string() + "\": the file was not accepted: " + refusal +
                ".\nNot sent:\n\"" + path.string() + "\"\n\"" + after.string() + "\""});

  Sent half;
  ASSERT_NO_FATAL_FAILURE(Send(half, file, 4000));
  EXPECT_EQ(half.sample->words.size(), 1048576u);
  EXPECT_EQ(half.sample->parms.period, 250000u);
}

}  // namespace
}  // namespace s9
