// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiInputFilter.h"

namespace s9::midi {

namespace {

constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kFirstRealTime = 0xF8;
constexpr uint8_t kExclusiveStart = 0xF0;
constexpr uint8_t kExclusiveEnd = 0xF7;
constexpr uint8_t kFirstSystem = 0xF0;

// Data bytes after a system common status (0xF1..0xF6).
int CommonDataLength(uint8_t status) {
  switch (status) {
    case 0xF1:  // MIDI time code quarter frame
    case 0xF3:  // song select
      return 1;
    case 0xF2:  // song position
      return 2;
    default:  // tune request and the undefined F4, F5
      return 0;
  }
}

}  // namespace

std::size_t MidiInputFilter::Filter(std::span<uint8_t> bytes) {
  std::size_t kept = 0;
  for (const uint8_t b : bytes) {
    if (Keep(b)) {
      bytes[kept++] = b;
    }
  }
  return kept;
}

bool MidiInputFilter::Keep(uint8_t b) {
  if (b >= kFirstRealTime) {
    return false;  // a single byte that may come anywhere and belongs to nothing
  }
  if (inExclusive_) {
    // Inside an exclusive message (the sampler's messages, its whole dump)
    // every other byte is the sampler's; a status byte there is damage that
    // the link's checks see, not a message of other gear.
    if (b == kExclusiveEnd) {
      inExclusive_ = false;
    }
    return true;
  }
  if (b == kExclusiveStart || b == kExclusiveEnd) {
    // An exclusive message starts (a stray EEX passes too: the link judges it).
    // Either ends running status.
    inExclusive_ = b == kExclusiveStart;
    runningStatus_ = 0;
    commonDataLeft_ = 0;
    return true;
  }
  if ((b & kStatusBit) != 0) {
    if (b < kFirstSystem) {
      runningStatus_ = b;
      commonDataLeft_ = 0;
    } else {
      runningStatus_ = 0;  // system common ends running status
      commonDataLeft_ = CommonDataLength(b);
    }
    return false;
  }
  // A data byte outside an exclusive message.
  if (commonDataLeft_ > 0) {
    --commonDataLeft_;
    return false;
  }
  if (runningStatus_ != 0) {
    // Under running status every data byte belongs to a channel message
    // until the next status byte, however many messages they make.
    return false;
  }
  return true;
}

}  // namespace s9::midi
