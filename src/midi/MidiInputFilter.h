// SPDX-License-Identifier: GPL-3.0-or-later
// What the link reads of a MIDI line: the sampler's bytes, without what other
// gear on the line adds.
//
// A MIDI interface, a merge box or a sequencer on the same line inserts
// real-time bytes (0xF8 clock, 0xFE active sensing, ...) anywhere, even in
// the middle of a system exclusive message, and channel messages between
// messages. The sampler's own bytes are system exclusive: its messages, and
// its sample dump, which to a MIDI parser is one long exclusive message from
// the dump header to the final EEX. So real-time bytes are dropped wherever
// they are, and channel and system common messages outside an exclusive
// message are dropped whole (with running status); every other byte passes,
// in order and unframed. Chunks may split anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace s9::midi {

class MidiInputFilter {
 public:
  // Filters the bytes in place; returns how many of them are kept (at the front).
  std::size_t Filter(std::span<uint8_t> bytes);
  // Forgets what it knows of the line, as when a line is opened afresh.
  void Reset() { *this = MidiInputFilter(); }

 private:
  bool Keep(uint8_t b);

  bool inExclusive_ = false;
  // Status of the running channel message outside an exclusive message (0
  // when none).
  uint8_t runningStatus_ = 0;
  // Data bytes still owed to a system common message.
  int commonDataLeft_ = 0;
};

}  // namespace s9::midi
