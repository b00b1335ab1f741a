// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/TransferEstimate.h"

#include <gtest/gtest.h>

namespace s9 {
namespace {

TEST(TransferEstimate, PaceIsMeasuredFromTheFirstReport) {
  TransferEstimate estimate;
  EXPECT_FALSE(estimate.LeftMs()) << "nothing to go by yet";
  // The first packet took long: the sampler was getting ready.
  estimate.Progress(1, 101, 5000);
  EXPECT_TRUE(estimate.Started());
  EXPECT_FALSE(estimate.LeftMs()) << "one report gives no pace";
  EXPECT_FALSE(estimate.PacketsPerSecond());
  // Then 10 packets in 1 s: 90 left take 9 s.
  estimate.Progress(11, 101, 6000);
  EXPECT_EQ(estimate.LeftMs(), 9000);
  EXPECT_EQ(estimate.PacketsPerSecond(), 10.0);
  estimate.Progress(101, 101, 15000);
  EXPECT_FALSE(estimate.LeftMs()) << "through";
  EXPECT_EQ(estimate.PacketsPerSecond(), 10.0) << "the pace stays known at the end";
  estimate.Reset();
  EXPECT_FALSE(estimate.Started());
}

// Packets that all came in the same millisecond (an in-process sampler)
// give no pace to divide by.
TEST(TransferEstimate, NoPaceWithoutTimePassing) {
  TransferEstimate estimate;
  estimate.Progress(1, 10, 700);
  estimate.Progress(5, 10, 700);
  EXPECT_FALSE(estimate.PacketsPerSecond());
}

TEST(TransferEstimate, MinutesAndSecondsRoundUp) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {{0, "0:00"},     {1, "0:01"},     {59000, "0:59"},
               {59001, "1:00"}, {65000, "1:05"}, {3600000, "60:00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MinutesSeconds(c.ms), c.text) << c.ms;
  }
}

}  // namespace
}  // namespace s9
