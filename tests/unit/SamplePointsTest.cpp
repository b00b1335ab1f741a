// SPDX-License-Identifier: GPL-3.0-or-later
// The three points of a sample and how they drag each other along, and the
// time labels, exact in 64 bits.
#include <gtest/gtest.h>

#include "core/sample/SamplePoints.h"

namespace s9 {
namespace {

TEST(SampParmsPositions, EndDraggedBelowLoopAndStartPullsBothDown) {
  const SamplePositions before{100, 900, 500};
  EXPECT_EQ(MovePosition(before, Marker::kEnd, 600), (SamplePositions{100, 600, 500}));
  EXPECT_EQ(MovePosition(before, Marker::kEnd, 400), (SamplePositions{100, 400, 400}));
  EXPECT_EQ(MovePosition(before, Marker::kEnd, 50), (SamplePositions{50, 50, 50}));
}

TEST(SampParmsPositions, StartDraggedAboveEndPushesEndAndLoopUp) {
  const SamplePositions before{100, 900, 500};
  EXPECT_EQ(MovePosition(before, Marker::kStart, 600), (SamplePositions{600, 900, 600}));
  EXPECT_EQ(MovePosition(before, Marker::kStart, 950), (SamplePositions{950, 950, 950}));
}

TEST(SampParmsPositions, LoopMovesTheStartDownAndTheEndUp) {
  const SamplePositions before{100, 900, 500};
  EXPECT_EQ(MovePosition(before, Marker::kLoop, 50), (SamplePositions{50, 900, 50}));
  EXPECT_EQ(MovePosition(before, Marker::kLoop, 990), (SamplePositions{100, 990, 990}));
}

TEST(SampParmsTimes, ExactInSixtyFourBitsAndShortest) {
  const struct {
    uint16_t frequency;
    int64_t words;
    const char* text;
  } cases[] = {
      {10000, 600000, "60000"},          // would wrap at 32 bits
      {32000, 1, "0.03125"},             // period 31250 ns
      {22050, 1, "0.045351"},            // period 45351 ns
      {22050, 8000, "362.808"},          //
      {1, 4294967295, "4294967295000"},  // the largest of each
      {0, 1000, "n/a"},                  // no rate, no time: never a division by 0
      {44100, 0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeText(PeriodFromFrequency(c.frequency), c.words), c.text)
        << c.frequency << " Hz, " << c.words << " words";
  }
}

TEST(SampParmsTimes, RoundedToFifteenSignificantDigits) {
  EXPECT_EQ(TimeText(999999999, 4294967295), "4294967290705.03");  // .032705
  EXPECT_EQ(TimeText(123456789, 4294967294), "530242870977.259");  // .258966
  EXPECT_EQ(TimeText(999999999, 3999999999), "3999999995000");     // .000001
}

}  // namespace
}  // namespace s9
