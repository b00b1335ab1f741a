// SPDX-License-Identifier: GPL-3.0-or-later
// A SerialPort whose far end is a VirtualSampler in the same process.
//
// By default the line is instant and time is virtual: bytes reach the sampler
// and its replies come back as soon as the port is used, NowMs() reads a
// virtual clock, and a wait with nothing to wait for moves that clock on by
// its limit at once, so a 5-second timeout costs no real time.
//
// With pacing, every byte spends 10 bit times (start, 8 data, stop) of the
// configured baud rate on the line, in each direction, on the same virtual
// clock: 4096 bytes at 300 baud take 136.5 s of virtual time. With real time
// on as well, the clock is the steady clock and waits really sleep until the
// next byte is due (for demonstrations, benchmarks and the window's built-in
// sampler, which sleeps on its event loop through Options::sleep).
//
// Either way a wait returns at once when bytes have moved since the last wait
// returned, also those the wait's own look at the line brought in: the caller
// may have looked at its queue just before they arrived, and would otherwise
// sleep through them until its limit.
//
// The port is always available: Open never fails, and a closed port opens by
// itself at its next use. Closing it drops what its queues hold.
//
// The sampler's port has a rate of its own (VirtualSampler::Baud), which a
// function 8 message from the computer changes. Bytes pass unchanged only
// while the two rates agree; otherwise the line garbles them (LineRate.h) and
// the computer sees timeouts. By default each Configure also sets the sampler
// to the port's new rate, as a user who sets the rate on the sampler's front
// panel to match the computer's; the built-in demo sampler works that way.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "core/link/SerialPort.h"
#include "core/sim/VirtualSampler.h"

namespace s9 {

class SimulatedPort : public SerialPort {
 public:
  struct Options {
    bool paced = false;       // bytes take line time at the configured baud rate
    bool realTime = false;    // the clock is the steady clock; waits sleep
    bool keepSentLog = true;  // remember every byte the computer put
    // Configure sets the sampler to the port's rate too. When false the
    // sampler keeps its rate until a function 8 message (or SetBaud) changes
    // it, and a port configured for another rate meets a garbled line.
    bool samplerFollowsPort = true;
    // In real time: how a wait sleeps for up to `ms` milliseconds. Unset, the
    // thread sleeps until Interrupt; a window sleeps on its event loop
    // instead, and its Interrupt ends that sleep.
    std::function<void(int64_t ms)> sleep = nullptr;
    // In real time: the clock, in nanoseconds; the steady clock unless set.
    std::function<int64_t()> clockNs = nullptr;
  };

  explicit SimulatedPort(VirtualSampler& sampler) : SimulatedPort(sampler, Options{}) {}
  SimulatedPort(VirtualSampler& sampler, Options options);

  VirtualSampler& sampler() { return sampler_; }

  // --- SerialPort ---------------------------------------------------------------
  bool Configure(const PortSettings& settings) override;
  void Open() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  int Baud() const override { return settings_.baud; }
  std::size_t OutQueueUsed() override;
  std::size_t OutQueueFree() override;
  std::size_t InQueueUsed() override;
  void FlushIn() override;
  void FlushOut() override;
  // Throws std::length_error when n exceeds OutQueueFree().
  void Put(const uint8_t* bytes, std::size_t n) override;
  bool TakeByte(uint8_t& byte) override;
  void Pump() override;
  int64_t NowMs() override;
  void WaitForActivity(int64_t limitMs) override;
  void Delay(int64_t ms) override;
  // May be called from another thread in real-time mode.
  void Interrupt() override;

  // --- For tests and front-ends -------------------------------------------
  // The settings of the last Configure, and how often it was called.
  const PortSettings& LastSettings() const { return settings_; }
  int ConfigureCount() const { return configureCount_; }
  // Every byte the computer put, in order (also those flushed before sending).
  const std::vector<uint8_t>& SentBytes() const { return sent_; }
  void ClearSentBytes() { sent_.clear(); }
  // While stalled, no byte leaves the transmit queue (as with CTS held low).
  void SetTransmitStalled(bool stalled);
  // Puts bytes straight into the receive queue, as if they had come down the
  // line; returns how many fitted.
  std::size_t InjectReceived(std::span<const uint8_t> bytes);
  // When the next byte is due to leave or arrive, in ms on the port's clock;
  // -1 when nothing is on its way. A front-end can set a timer for it.
  int64_t NextEventMs();
  // Nanoseconds one byte spends on the line at the configured rate.
  int64_t ByteTimeNs() const;

 private:
  static constexpr int64_t kNever = INT64_MAX;

  int64_t NowNs();
  // Moves bytes between the queues and the sampler up to the time `now`.
  void Service(int64_t now);
  // Moves up to `max` bytes of the sampler's output into the receive queue.
  void ArriveFromSampler(std::size_t max);
  int64_t NextTxNs() const;
  int64_t NextRxNs() const;
  void EnsureOpen();

  VirtualSampler& sampler_;
  Options options_;
  PortSettings settings_;
  int configureCount_ = 0;
  bool open_ = false;
  bool stalled_ = false;

  std::deque<uint8_t> tx_;
  std::deque<uint8_t> rx_;
  std::vector<uint8_t> sent_;

  // Virtual clock, and the start of the real one.
  int64_t virtualNowNs_ = 0;
  std::chrono::steady_clock::time_point realStart_;

  // Paced line: when each direction finishes the byte on it, and since when
  // the sampler has had output waiting.
  int64_t txFreeNs_ = 0;
  int64_t rxFreeNs_ = 0;
  int64_t samplerReadyNs_ = 0;
  // When the last byte from the computer reached the sampler; -1 for never.
  int64_t lastToSamplerNs_ = -1;
  // Tells the sampler when the line was quiet before a byte that arrives at `t`.
  void NoteToSampler(int64_t t);

  // A byte moved since the last wait returned.
  bool activity_ = false;
  std::atomic<bool> interrupted_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};

}  // namespace s9
