// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a backup or a restore as a whole: one log line as each
// item starts, with the time left for everything that remains.
//
// Every item is weighed by the bytes it puts on the line. Until the first
// item is through, the time left is what those bytes take at the line's rate;
// from then on it follows the pace the items have really gone at, which
// includes the sampler's pauses and the handshakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/link/TransferEstimate.h"

namespace s9 {

class Machine;

// What the window shows in its status bar as an item starts.
struct ItemProgress {
  std::size_t item = 0;  // counted from 1
  std::size_t items = 0;
  std::string what;  // "sample 1 \"SAW LOOP\""
  std::optional<int64_t> leftMs;
};

using ItemProgressObserver = std::function<void(const ItemProgress&)>;

class ItemProgressLog {
 public:
  // `verb` starts each line: "backing up", "restoring".
  ItemProgressLog(Machine& machine, std::string verb, ItemProgressObserver observer);

  // The bytes each item puts on the line, in the order they will go.
  void Plan(std::vector<uint64_t> lineBytes);
  // Item `index` (from 0) starts: logs
  // "backing up 2 of 6: sample 1 "SAW LOOP" (about 0:42 left)".
  void Begin(std::size_t index, const std::string& what);

 private:
  Machine& machine_;
  std::string verb_;
  ItemProgressObserver observer_;
  std::vector<uint64_t> lineBytes_;
  TransferEstimate estimate_;
};

// The bytes a sample of `words` words puts on the line: one packet of 60
// words and its handshake at a time, and the header messages around them.
uint64_t SampleLineBytes(uint64_t words);

// "a, b and c".
std::string JoinList(const std::vector<std::string>& items);

}  // namespace s9
