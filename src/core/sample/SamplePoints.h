// SPDX-License-Identifier: GPL-3.0-or-later
// The three points of a sample (start, end, loop) as the sample editor, the
// waveform view and the audition move and show them, and the time a number of
// words lasts at the sample's rate. Kept apart from the editor so that what
// only draws or plays a sample needs none of the editor's rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace s9 {

// The three points of a sample, in words. The loop point is end - loopLength:
// the loop plays from it up to the end point.
enum class Marker { kStart, kEnd, kLoop };

struct SamplePositions {
  int64_t start = 0;
  int64_t end = 0;
  int64_t loop = 0;

  int64_t Of(Marker marker) const;
  bool operator==(const SamplePositions&) const = default;
};

// Moves one point to `value` and drags the others along so that the loop point
// never lies before the start point and the end point never before either:
// start pushes end and loop up; end pulls start and loop down; loop pulls the
// start down and pushes the end up.
SamplePositions MovePosition(SamplePositions positions, Marker marker, int64_t value);

// The sample period in whole nanoseconds, 10^9 / frequency truncated; 0 for a
// frequency of 0, which has no period.
uint32_t PeriodFromFrequency(uint16_t frequency);
// How long `words` words last at that period, in milliseconds: period * words
// / 10^6, exact in 64 bits, in its shortest decimal form rounded to 15
// significant digits ("60000", "0.03125"). A period of 0 (a sample rate of 0)
// gives kNoTimeText: there is no time to show.
std::string TimeText(uint32_t period, int64_t words);
constexpr std::string_view kNoTimeText = "n/a";

}  // namespace s9
