// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/backup/ItemProgress.h"

#include <algorithm>
#include <numeric>

#include "core/link/Frontend.h"
#include "core/link/LineTiming.h"
#include "core/link/Machine.h"
#include "core/link/Protocol.h"
#include "core/sound/Conversion.h"

namespace s9 {

namespace {

// The messages around every sample: its header, the dump request and the
// dump header, the requests that open and close the dump.
constexpr uint64_t kSampleFramingBytes =
    kSampleHeaderLength + kDumpRequestLength + kDumpHeaderLength + 2 * kRequestLength;

}  // namespace

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      // Only the last item is joined with "and": two items give "a and b", one stands alone, and
      // an empty list gives an empty text.
      text += i + 1 == items.size() ? " and " : ", ";
    }
    text += items[i];
  }
  return text;
}

uint64_t SampleLineBytes(uint64_t words) {
  // Rounds up, as a partly filled last packet counts at full length: at 60 words a packet, 61
  // words give (61 + 59) / 60 = 2 packets. No words give no packets, which leaves the framing
  // bytes.
  const uint64_t packets = (words + kWordsPerPacket - 1) / kWordsPerPacket;
  return packets * (kDataPacketLength + kHandshakeLength) + kSampleFramingBytes;
}

ItemProgressLog::ItemProgressLog(Machine& machine, std::string verb, ItemProgressObserver observer)
    : machine_(machine), verb_(std::move(verb)), observer_(std::move(observer)) {}

void ItemProgressLog::Plan(std::vector<uint64_t> lineBytes) {
  lineBytes_ = std::move(lineBytes);
  estimate_.Reset();
}

void ItemProgressLog::Begin(std::size_t index, const std::string& what) {
  const auto begin = lineBytes_.begin();
  // Clamped, so an index past the plan stays within the list: all bytes then count as done.
  const auto at = begin + static_cast<std::ptrdiff_t>(std::min(index, lineBytes_.size()));
  // The starting item still counts as left: with 100, 300 and 600 planned, index 1 gives 100 done
  // and 900 left.
  const uint64_t done = std::accumulate(begin, at, uint64_t{0});
  const uint64_t left = std::accumulate(at, lineBytes_.end(), uint64_t{0});
  estimate_.Progress(static_cast<std::size_t>(done), static_cast<std::size_t>(done + left),
                     machine_.port().NowMs());
  std::optional<int64_t> leftMs = estimate_.LeftMs();
  // Without a measured pace the line's rate gives the time, so `leftMs` holds a value when the log
  // line reads it.
  if (!leftMs) {
    leftMs = LineTimeMs(static_cast<int64_t>(left), machine_.Baud());
  }
  ItemProgress progress{index + 1, lineBytes_.size(), what, leftMs};
  machine_.frontend().LogLine(verb_ + " " + std::to_string(progress.item) + " of " +
                              std::to_string(progress.items) + ": " + what + " (about " +
                              MinutesSeconds(*leftMs) + " left)");
  // The observer is optional, and calling an empty std::function throws.
  if (observer_) {
    observer_(progress);
  }
}

}  // namespace s9
