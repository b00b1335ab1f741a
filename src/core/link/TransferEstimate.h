// SPDX-License-Identifier: GPL-3.0-or-later
// How long a transfer has left, judged from the pace of its packets so far.
// Time is passed in (the port's clock), so the estimate runs on virtual time
// in tests as it does on the wall clock in the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace s9 {

class TransferEstimate {
 public:
  // `done` of `total` packets have gone through at `nowMs`.
  void Progress(std::size_t done, std::size_t total, int64_t nowMs);
  // Milliseconds left at the pace since the first report; nothing until there
  // is a pace to go by, and nothing once the transfer is through.
  std::optional<int64_t> LeftMs() const;
  // Packets a second at the same pace; nothing until there is one.
  std::optional<double> PacketsPerSecond() const;
  // Whether a transfer is being followed.
  bool Started() const { return started_; }
  // The transfer ended; the next Progress starts a new one.
  void Reset() { *this = TransferEstimate(); }

 private:
  bool started_ = false;
  // The first report: its packet waited for the sampler to start answering,
  // which would skew the pace, so the pace is measured from here.
  int64_t startMs_ = 0;
  std::size_t startDone_ = 0;
  int64_t nowMs_ = 0;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
};

// A sample's progress reaches the log as a dot once per this many packets:
// more often for samples of up to kProgressWordLimit words, less for longer
// ones. Receive and send count alike.
constexpr uint64_t kProgressWordLimit = 19200;
constexpr int kProgressEveryShort = 8;
constexpr int kProgressEveryLong = 32;
// Packets between two dots for a sample of `words` words.
constexpr int PacketsPerProgressDot(uint64_t words) {
  return words <= kProgressWordLimit ? kProgressEveryShort : kProgressEveryLong;
}

// "1:05": minutes and seconds, the seconds rounded up.
std::string MinutesSeconds(int64_t ms);

}  // namespace s9
