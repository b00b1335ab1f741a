// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted serial port on virtual time, for the link's edge cases that a
// well-behaved sampler never shows (garbage, overlong messages, a stuck line).
//
// Each step of the script names the bytes the computer must send next and the
// bytes the "sampler" answers with. Bytes sent that the script does not expect
// fail the test. Virtual time passes only while the link waits, so a 5-second
// timeout takes no real time. The number of waits is capped, so a link that
// waits forever fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "core/link/SerialPort.h"

namespace s9::test {

class ScriptedPort : public SerialPort {
 public:
  struct Step {
    std::vector<uint8_t> expect;  // what the computer sends
    std::vector<uint8_t> reply;   // what the sampler answers, at once
  };

  void Script(std::vector<uint8_t> expect, std::vector<uint8_t> reply = {}) {
    steps_.push_back({std::move(expect), std::move(reply)});
  }
  // Bytes that are waiting when the link next looks.
  void Incoming(const std::vector<uint8_t>& bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }
  bool ScriptDone() const { return steps_.empty() && pending_.empty(); }

  // --- knobs -------------------------------------------------------------------
  // Bytes leave the transmit queue at this rate (0: at once); a stalled queue
  // never drains.
  int64_t drainBytesPerSecond = 0;
  bool stalled = false;
  // Called at each wait, with the virtual time: a test presses Escape here.
  std::function<void(int64_t)> onWait;
  bool failConfigure = false;
  bool failOpen = false;

  // --- what happened -------------------------------------------------------------
  std::vector<uint8_t> sent;      // every byte the computer queued, in order
  std::vector<int64_t> putTimes;  // the virtual time of each Put
  std::deque<uint8_t> incoming;
  PortSettings settings;
  int configureCount = 0;
  int interrupts = 0;
  int64_t now = 0;

  // --- SerialPort ------------------------------------------------------------------
  bool Configure(const PortSettings& s) override {
    ++configureCount;
    if (failConfigure) {
      return false;
    }
    settings = s;
    open_ = false;
    return true;
  }
  void Open() override {
    if (failOpen) {
      throw PortError("no port selected");
    }
    open_ = true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  int Baud() const override { return settings.baud; }
  std::size_t OutQueueUsed() override { return outQueue_; }
  std::size_t OutQueueFree() override { return kPortQueueSize - outQueue_; }
  std::size_t InQueueUsed() override { return incoming.size(); }
  void FlushIn() override { incoming.clear(); }
  void FlushOut() override { outQueue_ = 0; }
  void Put(const uint8_t* bytes, std::size_t n) override {
    EXPECT_LE(n, OutQueueFree()) << "Put beyond the queue's room";
    putTimes.push_back(now);
    sent.insert(sent.end(), bytes, bytes + n);
    pending_.insert(pending_.end(), bytes, bytes + n);
    outQueue_ += n;
    if (drainBytesPerSecond == 0 && !stalled) {
      outQueue_ = 0;
    }
    MatchScript();
  }
  bool TakeByte(uint8_t& byte) override {
    if (incoming.empty()) {
      return false;
    }
    byte = incoming.front();
    incoming.pop_front();
    return true;
  }
  void Pump() override {}
  int64_t NowMs() override { return now; }
  void WaitForActivity(int64_t limitMs) override {
    if (++waits_ > kMaxWaits) {
      ADD_FAILURE() << "the link waited more than " << kMaxWaits << " times";
      throw PortError("too many waits");
    }
    if (onWait) {
      onWait(now);
    }
    if (interrupted_) {
      interrupted_ = false;
      return;
    }
    if (!incoming.empty()) {
      return;
    }
    if (outQueue_ > 0 && !stalled && drainBytesPerSecond > 0) {
      // Time for one byte to leave, at most the limit.
      const int64_t step = std::max<int64_t>(1, 1000 / drainBytesPerSecond);
      const int64_t advance = std::min(std::max<int64_t>(limitMs, 0), step);
      now += advance;
      drainCredit_ += advance * drainBytesPerSecond;
      const std::size_t drained = static_cast<std::size_t>(drainCredit_ / 1000);
      drainCredit_ %= 1000;
      outQueue_ -= std::min(outQueue_, drained);
      return;
    }
    // Time passes in small steps, so that what onWait does in between (a
    // byte arriving, Escape) lands where the test put it.
    now += std::clamp<int64_t>(limitMs, 0, kWaitStepMs);
  }
  void Delay(int64_t ms) override { now += ms; }
  void Interrupt() override {
    ++interrupts;
    interrupted_ = true;
  }

 private:
  static constexpr int kMaxWaits = 200000;
  static constexpr int64_t kWaitStepMs = 100;

  void MatchScript() {
    while (!steps_.empty() && pending_.size() >= steps_.front().expect.size()) {
      const Step step = steps_.front();
      steps_.pop_front();
      const std::vector<uint8_t> got(pending_.begin(),
                                     pending_.begin() + static_cast<long>(step.expect.size()));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(step.expect.size()));
      EXPECT_EQ(got, step.expect) << "the computer sent other bytes than expected";
      incoming.insert(incoming.end(), step.reply.begin(), step.reply.end());
    }
  }

  std::deque<Step> steps_;
  std::deque<uint8_t> pending_;  // sent bytes not yet matched with a step
  std::size_t outQueue_ = 0;
  int64_t drainCredit_ = 0;
  int waits_ = 0;
  bool open_ = false;
  bool interrupted_ = false;
};

}  // namespace s9::test
