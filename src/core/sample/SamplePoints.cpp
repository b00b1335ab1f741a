// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sample/SamplePoints.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace s9 {

namespace {

// Keeps a sample's points in order when one moves, and turns word counts into playing time.
// MovePosition changes its own copy and returns it. TimeText multiplies in integers, then rounds
// and places the decimal point on the digit string, so no floating-point error enters.
constexpr uint32_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int kFractionDigits = 6;  // nanoseconds shown as milliseconds
constexpr std::size_t kSignificantDigits = 15;

// The digits, at least kFractionDigits + 1 of them, rounded half up to
// kSignificantDigits from the first one that is not 0.
void RoundToSignificant(std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  // All zeros, or at most 15 digits from the first nonzero one: nothing to round.
  if (first == std::string::npos || first + kSignificantDigits >= digits.size()) {
    return;
  }
  const std::size_t cut = first + kSignificantDigits;
  const bool up = digits[cut] >= '5';
  std::fill(digits.begin() + static_cast<std::ptrdiff_t>(cut), digits.end(), '0');
  // The carry runs left through nines; a leading zero can absorb it.
  for (std::size_t i = cut; up && i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  // Only nines stood before the cut, so the number gains a digit: 9999999999999996 becomes
  // 10000000000000000.
  if (up) {
    digits.insert(digits.begin(), '1');
  }
}

}  // namespace

int64_t SamplePositions::Of(Marker marker) const {
  switch (marker) {
    case Marker::kStart:
      return start;
    case Marker::kEnd:
      return end;
    case Marker::kLoop:
      return loop;
  }
  return start;
}

SamplePositions MovePosition(SamplePositions p, Marker marker, int64_t value) {
  switch (marker) {
    case Marker::kStart:
      p.start = value;
      p.end = std::max(p.end, value);
      p.loop = std::max(p.loop, value);
      break;
    case Marker::kEnd:
      p.end = value;
      p.start = std::min(p.start, value);
      p.loop = std::min(p.loop, value);
      break;
    case Marker::kLoop:
      p.loop = value;
      p.start = std::min(p.start, value);
      p.end = std::max(p.end, value);
      break;
  }
  return p;
}

uint32_t PeriodFromFrequency(uint16_t frequency) {
  // 44100 Hz gives 22675, the remainder dropped.
  return frequency == 0 ? 0 : kNanosecondsPerSecond / frequency;
}

std::string TimeText(uint32_t period, int64_t words) {
  if (period == 0) {
    return std::string(kNoTimeText);
  }
  // A period below 2^32 ns times at most 2^32 - 1 words stays below 2^64.
  const uint64_t count =
      static_cast<uint64_t>(std::clamp<int64_t>(words, 0, std::numeric_limits<uint32_t>::max()));
  std::string digits = std::to_string(uint64_t{period} * count);
  // Padding leaves one digit ahead of the six of the fraction: 31250 ns becomes 0031250 and ends
  // as 0.03125.
  if (digits.size() <= kFractionDigits) {
    digits.insert(0, kFractionDigits + 1 - digits.size(), '0');
  }
  RoundToSignificant(digits);
  std::string whole = digits.substr(0, digits.size() - kFractionDigits);
  std::string fraction = digits.substr(digits.size() - kFractionDigits);
  // With only zeros the search gives npos, and the min keeps one zero.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  // For an all-zero fraction npos + 1 wraps to 0, so all of it goes.
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return fraction.empty() ? whole : whole + "." + fraction;
}

}  // namespace s9
