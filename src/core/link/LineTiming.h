// SPDX-License-Identifier: GPL-3.0-or-later
// The link's timing in one place: how long bytes take on the line, how long a
// wait allows for silence, and the pauses the sampler needs between messages.
#pragma once

#include <algorithm>
#include <cstdint>

namespace s9 {

// Bits a byte takes on the line: a start bit, eight data bits and a stop bit,
// on the RS-232 port (8N1) and on a MIDI cable alike.
constexpr int kLineBitsPerByte = 10;

constexpr int64_t kMsPerSecondOnLine = 1'000;
constexpr int64_t kUsPerSecondOnLine = 1'000'000;
constexpr int64_t kNsPerSecondOnLine = 1'000'000'000;

// How long `bytes` take on a line at `baud`, in units of which `unitsPerSecond`
// make a second, rounded down. A rate of 0 or less counts as 1 baud, so that a
// line not yet set never divides by zero.
constexpr int64_t LineTime(int64_t bytes, int baud, int64_t unitsPerSecond) {
  return bytes * kLineBitsPerByte * unitsPerSecond / std::max(baud, 1);
}
// The same in milliseconds.
constexpr int64_t LineTimeMs(int64_t bytes, int baud) {
  return LineTime(bytes, baud, kMsPerSecondOnLine);
}
// The same in microseconds.
constexpr int64_t LineTimeUs(int64_t bytes, int baud) {
  return LineTime(bytes, baud, kUsPerSecondOnLine);
}
// The same in nanoseconds.
constexpr int64_t LineTimeNs(int64_t bytes, int baud) {
  return LineTime(bytes, baud, kNsPerSecondOnLine);
}
// Whole bytes that cross a line at `baud` in `ms` milliseconds.
constexpr int64_t BytesInMs(int64_t ms, int baud) {
  return ms * std::max(baud, 1) / (kLineBitsPerByte * kMsPerSecondOnLine);
}

// Waits allow this much silence on the line: 3 s from 19200 baud up, else 5 s.
constexpr int kFastLinkBaud = 19200;
constexpr int kFastLinkTimeoutSeconds = 3;
constexpr int kSlowLinkTimeoutSeconds = 5;
// The silence a wait allows at `baud`, in seconds.
constexpr int LinkTimeoutSeconds(int baud) {
  return baud >= kFastLinkBaud ? kFastLinkTimeoutSeconds : kSlowLinkTimeoutSeconds;
}

// The sampler needs a moment between messages.
constexpr int kLeadDelayMs = 25;
// The sampler answers neither a sample header nor a program: it needs this
// long to store one before it can take the next request.
constexpr int kStoreDelayMs = 125;
// The sampler needs a moment to set its port to a new rate before it can hear
// at it.
constexpr int kBaudChangeSettleMs = 100;

}  // namespace s9
