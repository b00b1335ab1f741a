// SPDX-License-Identifier: GPL-3.0-or-later
// A Machine wired to the in-process virtual S950 on virtual time, with hooks
// that let a test act in the middle of a transfer: at a wait of the link (a
// user pressing Escape) or at each packet's progress report.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/link/Machine.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "support/RecordingFrontend.h"

namespace s9::test {

// Forwards to a SimulatedPort and calls onWait at every wait. Once `vanished`
// is set, every operation on the line throws PortError, as a real port does
// when its USB adapter is pulled out.
class HookedPort : public SerialPort {
 public:
  explicit HookedPort(SimulatedPort& inner) : inner_(inner) {}
  std::function<void()> onWait;
  bool vanished = false;
  // How often the link waited for the rest of a block (WaitForBytes), and
  // for how many bytes each time.
  int blockWaits = 0;
  std::vector<std::size_t> blockWaitCounts;
  // When set, WaitForBytes sleeps as a real port does: it does not wake for
  // the bytes that arrive until their line time, less a millisecond (to the
  // nearest millisecond), is over, and then this many milliseconds late (a
  // busy computer).
  std::optional<int64_t> sleepThroughBlocksWakingLateMs;

  bool Configure(const PortSettings& s) override { return inner_.Configure(s); }
  void Open() override {
    Check();
    inner_.Open();
  }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  int Baud() const override { return inner_.Baud(); }
  std::size_t OutQueueUsed() override { return Check(), inner_.OutQueueUsed(); }
  std::size_t OutQueueFree() override { return Check(), inner_.OutQueueFree(); }
  std::size_t InQueueUsed() override { return Check(), inner_.InQueueUsed(); }
  void FlushIn() override { Check(), inner_.FlushIn(); }
  void FlushOut() override { Check(), inner_.FlushOut(); }
  void Put(const uint8_t* b, std::size_t n) override { Check(), inner_.Put(b, n); }
  bool TakeByte(uint8_t& b) override { return Check(), inner_.TakeByte(b); }
  void Pump() override { Check(), inner_.Pump(); }
  int64_t NowMs() override { return inner_.NowMs(); }
  void WaitForActivity(int64_t limitMs) override {
    if (onWait) {
      onWait();
    }
    Check();
    inner_.WaitForActivity(limitMs);
  }
  void WaitForBytes(std::size_t count, int64_t limitMs) override {
    ++blockWaits;
    blockWaitCounts.push_back(count);
    if (onWait) {
      onWait();
    }
    Check();
    if (!sleepThroughBlocksWakingLateMs) {
      inner_.WaitForBytes(count, limitMs);
      return;
    }
    const int64_t lineUs = LineTimeUs(static_cast<int64_t>(count), inner_.Baud());
    const int64_t quietMs = std::min((lineUs - 1000 + 500) / 1000, limitMs);
    if (quietMs > 0) {
      inner_.Delay(quietMs + *sleepThroughBlocksWakingLateMs);
    } else {
      inner_.WaitForActivity(limitMs);
    }
  }
  void Delay(int64_t ms) override { inner_.Delay(ms); }
  void Interrupt() override { inner_.Interrupt(); }

 private:
  void Check() const {
    if (vanished) {
      throw PortError("Serial port /dev/ttyUSB0 stopped working.");
    }
  }

  SimulatedPort& inner_;
};

// Records like RecordingFrontend and calls onProgress for each packet.
class ProgressFrontend : public RecordingFrontend {
 public:
  std::function<void(std::size_t done, std::size_t total)> onProgress;
  // Each transfer's item and the bytes of its packets.
  std::vector<std::pair<std::string, std::size_t>> started;
  // The last progress: packets done of total.
  std::pair<std::size_t, std::size_t> progress;
  int transfersEnded = 0;
  void TransferStarted(std::string_view item, std::size_t packetBytes) override {
    started.emplace_back(item, packetBytes);
  }
  void TransferProgress(std::size_t done, std::size_t total) override {
    progress = {done, total};
    if (onProgress) {
      onProgress(done, total);
    }
  }
  void TransferEnded() override { ++transfersEnded; }
};

struct SimMachine {
  explicit SimMachine(VirtualSampler s = VirtualSampler::WithDemoContent(),
                      SimulatedPort::Options options = {})
      : sampler(std::move(s)), sim(sampler, options) {
    machine.ConfigurePort(38400);
  }

  // How often the computer sent these bytes.
  int CountSent(const std::vector<uint8_t>& bytes) const {
    const auto& sent = sim.SentBytes();
    int count = 0;
    for (auto it = sent.begin();
         (it = std::search(it, sent.end(), bytes.begin(), bytes.end())) != sent.end(); ++it) {
      ++count;
    }
    return count;
  }

  VirtualSampler sampler;
  SimulatedPort sim;
  HookedPort port{sim};
  ProgressFrontend fe;
  Machine machine{port, fe};
};

}  // namespace s9::test
