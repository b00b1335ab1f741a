// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the sampler's rate against the virtual S950 set to each rate it can
// run at, with the computer starting from its default: the first whole
// catalog wins, the port stays there, and a sampler that answers nowhere is
// reported with every rate tried and the port back where it was.
#include <gtest/gtest.h>

#include "core/backup/RateDetect.h"
#include "core/sim/Fault.h"
#include "support/Bytes.h"
#include "support/SimMachine.h"

namespace s9 {
namespace {

using test::Hex;
using test::SimMachine;

// The sampler keeps its own rate whatever the computer's port is set to.
SimulatedPort::Options FixedSamplerRate() {
  SimulatedPort::Options options;
  options.samplerFollowsPort = false;
  options.paced = true;
  return options;
}

class DetectAtRate : public ::testing::TestWithParam<int> {};

TEST_P(DetectAtRate, FindsTheSamplersRateAndStaysThere) {
  const int rate = GetParam();
  SimMachine sim(VirtualSampler::WithDemoContent(), FixedSamplerRate());
  sim.sampler.SetBaud(static_cast<uint32_t>(rate));

  const RateDetectResult result = DetectRate(sim.machine);

  ASSERT_EQ(result.baud, rate);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(sim.machine.Baud(), rate);
  EXPECT_EQ(sim.port.Baud(), rate);
  // Every rate before it in the order was tried, and none after it.
  const auto at = std::find(kDetectRates.begin(), kDetectRates.end(), rate);
  EXPECT_EQ(result.tried, std::vector<int>(kDetectRates.begin(), at + 1));
  EXPECT_EQ(result.catalog.samples.size(), 3u);
  EXPECT_EQ(result.catalog.programs.size(), 2u);
  EXPECT_TRUE(
      test::Logged(sim.fe.lines, "the sampler answers at " + std::to_string(rate) + " baud."));
  // The link works at the rate found.
  Catalog catalog;
  EXPECT_EQ(sim.machine.GetCatalog(false, false, catalog), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRate, DetectAtRate, ::testing::ValuesIn(kDetectRates));

TEST(DetectRate, NothingFoundTriesEveryRateQuicklyAndGoesBack) {
  SimMachine sim(VirtualSampler::WithDemoContent(), FixedSamplerRate());
  // A rate the sampler cannot be set to stands for a sampler that is off,
  // unplugged or set to MIDI: nothing ever answers.
  sim.sampler.SetBaud(31250);
  sim.machine.ConfigurePort(9600);
  const int64_t start = sim.port.NowMs();

  const RateDetectResult result = DetectRate(sim.machine);

  EXPECT_FALSE(result.baud);
  EXPECT_EQ(result.tried, std::vector<int>(kDetectRates.begin(), kDetectRates.end()));
  EXPECT_EQ(sim.machine.Baud(), 9600);
  // Ten waits scaled to their rates, not ten ordinary 3 to 5 s timeouts.
  EXPECT_LT(sim.port.NowMs() - start, 12'000);
  const auto lines = NoRateFoundLines(result);
  EXPECT_EQ(lines.front(),
            "the sampler did not answer at 38400, 19200, 9600, 57600, 115200, 4800, 2400, 1200, "
            "600 and 300 baud.");
  EXPECT_NE(lines.back().find("MIDI, menu 5"), std::string::npos);
}

TEST(DetectRate, AReplyWithABadChecksumIsNoAnswer) {
  const auto good = Hex("F0 47 00 0B 40 00 00 53 00 4B 49 43 4B 20 20 20 20 20 20 59 F7");
  // 53 ^ 00 ^ 'KICK' ^ six blanks, cut to seven bits.
  EXPECT_TRUE(IsCompleteCatalogReply(good));
  for (const std::size_t at : {3u, 8u, 19u}) {
    auto bad = good;
    bad[at] ^= 0x01;
    EXPECT_FALSE(IsCompleteCatalogReply(bad)) << "byte " << at;
  }
  EXPECT_FALSE(IsCompleteCatalogReply({good.begin(), good.end() - 1}));
  EXPECT_TRUE(IsCompleteCatalogReply(Hex("F0 47 00 0B 40 00 00 00 F7")));
}

TEST(DetectRate, StoppedByTheUserGoesBackToTheRateItHad) {
  SimMachine sim(VirtualSampler::WithDemoContent(), FixedSamplerRate());
  sim.sampler.SetBaud(300);
  int waits = 0;
  sim.port.onWait = [&] {
    if (++waits == 3) {
      sim.machine.RequestAbort();
    }
  };

  const RateDetectResult result = DetectRate(sim.machine);

  EXPECT_FALSE(result.baud);
  EXPECT_TRUE(result.stopped);
  EXPECT_LT(result.tried.size(), kDetectRates.size());
  EXPECT_EQ(sim.machine.Baud(), 38400);
}

}  // namespace
}  // namespace s9
