// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/TransferEstimate.h"

namespace s9 {

// Extrapolates from the average pace since the first report, which Progress keeps as the baseline;
// a single report therefore gives neither a time left nor a rate.
void TransferEstimate::Progress(std::size_t done, std::size_t total, int64_t nowMs) {
  if (!started_) {
    started_ = true;
    startMs_ = nowMs;
    startDone_ = done;
  }
  nowMs_ = nowMs;
  done_ = done;
  total_ = total;
}

std::optional<int64_t> TransferEstimate::LeftMs() const {
  if (!started_ || done_ <= startDone_ || total_ <= done_) {
    return std::nullopt;
  }
  const double elapsed = static_cast<double>(nowMs_ - startMs_);
  // From 2 to 10 of 50 packets in 4000 ms: 4000 * 40 / 8 = 20000 ms left.
  return static_cast<int64_t>(elapsed * static_cast<double>(total_ - done_) /
                              static_cast<double>(done_ - startDone_));
}

std::optional<double> TransferEstimate::PacketsPerSecond() const {
  if (!started_ || done_ <= startDone_ || nowMs_ <= startMs_) {
    return std::nullopt;
  }
  return static_cast<double>(done_ - startDone_) * 1000.0 / static_cast<double>(nowMs_ - startMs_);
}

std::string MinutesSeconds(int64_t ms) {
  // Adding 999 rounds a started second up: 64001 ms becomes 65 seconds, "1:05".
  const int64_t seconds = (ms + 999) / 1000;
  const int64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace s9
