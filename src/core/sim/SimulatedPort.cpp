// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sim/SimulatedPort.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "core/sim/LineRate.h"

namespace s9 {

namespace {

// Couples a transmit and a receive queue to a sampler object in the same process. No thread moves
// the bytes: calls on the port read the clock and run Service, which hands over what is due by
// then in both directions. In virtual time only WaitForActivity and Delay move the clock on. On a
// paced line, txFreeNs_ and rxFreeNs_ remember when each direction last became free, and the next
// byte is due one byte time after that.
constexpr int64_t kNsPerMs = 1'000'000;

}  // namespace

SimulatedPort::SimulatedPort(VirtualSampler& sampler, Options options)
    : sampler_(sampler), options_(options), realStart_(std::chrono::steady_clock::now()) {}

bool SimulatedPort::Configure(const PortSettings& settings) {
  // Closing comes before the check, so a refused rate also leaves the port closed and its queues
  // empty.
  Close();
  ++configureCount_;
  if (settings.baud <= 0) {
    return false;
  }
  settings_ = settings;
  if (options_.samplerFollowsPort) {
    sampler_.SetBaud(static_cast<uint32_t>(settings.baud));
  }
  return true;
}

void SimulatedPort::Open() {
  if (open_) {
    return;
  }
  open_ = true;
  const int64_t now = NowNs();
  // Time spent closed is no line time: without this, sampler output that waited meanwhile would
  // count as long since due and arrive in one burst.
  txFreeNs_ = std::max(txFreeNs_, now);
  rxFreeNs_ = std::max(rxFreeNs_, now);
}

void SimulatedPort::Close() {
  open_ = false;
  tx_.clear();
  rx_.clear();
}

void SimulatedPort::EnsureOpen() {
  if (!open_) {
    Open();
  }
}

int64_t SimulatedPort::ByteTimeNs() const {
  return LineTimeNs(1, settings_.baud);
}

int64_t SimulatedPort::NowNs() {
  if (!options_.realTime) {
    return virtualNowNs_;
  }
  if (options_.clockNs) {
    return options_.clockNs();
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              realStart_)
      .count();
}

int64_t SimulatedPort::NowMs() {
  return NowNs() / kNsPerMs;
}

int64_t SimulatedPort::NextTxNs() const {
  if (tx_.empty() || stalled_) {
    return kNever;
  }
  return txFreeNs_ + ByteTimeNs();
}

int64_t SimulatedPort::NextRxNs() const {
  if (sampler_.OutputSize() == 0 || rx_.size() >= kPortQueueSize) {
    return kNever;
  }
  // A byte starts when the line is free and the output exists, whichever is later: line free since
  // 5 ms, reply ready at 20 ms and 1 ms per byte give an arrival at 21 ms.
  return std::max(rxFreeNs_, samplerReadyNs_) + ByteTimeNs();
}

void SimulatedPort::Service(int64_t now) {
  if (!open_) {
    return;
  }
  if (!options_.paced) {
    if (!stalled_ && !tx_.empty()) {
      const std::vector<uint8_t> bytes(tx_.begin(), tx_.end());
      tx_.clear();
      NoteToSampler(now);
      SendToSampler(sampler_, bytes, settings_.baud);
      activity_ = true;
    }
    // Runs after the transmit side, so a reply is queued in the same call as its request. It loops
    // because a mismatched rate can yield fewer bytes than were taken, leaving room for more.
    while (rx_.size() < kPortQueueSize && sampler_.OutputSize() > 0) {
      ArriveFromSampler(kPortQueueSize - rx_.size());
      activity_ = true;
    }
    return;
  }
  // Bytes move one at a time in the order they are due, so a reply starts on
  // its way only after the last byte of its request has arrived.
  while (true) {
    const int64_t tx = NextTxNs();
    const int64_t rx = NextRxNs();
    if (std::min(tx, rx) > now) {
      return;
    }
    if (tx <= rx) {
      const uint8_t b = tx_.front();
      tx_.pop_front();
      // The due time, not `now`, keeps the spacing when Service is called late: bytes due at 1, 2
      // and 3 ms keep those times even if all move at 3 ms.
      txFreeNs_ = tx;
      NoteToSampler(tx);
      const bool hadOutput = sampler_.OutputSize() > 0;
      SendToSampler(sampler_, std::span(&b, 1), settings_.baud);
      // Only output that appears on an empty buffer sets the start time; otherwise earlier output
      // is still waiting and keeps its own.
      if (!hadOutput && sampler_.OutputSize() > 0) {
        samplerReadyNs_ = tx;
      }
    } else {
      ArriveFromSampler(1);
      rxFreeNs_ = rx;
    }
    activity_ = true;
  }
}

void SimulatedPort::NoteToSampler(int64_t t) {
  const int64_t byteTime = options_.paced ? ByteTimeNs() : 0;
  // Times are those of arrival, so back-to-back bytes already lie one byte time apart; only what
  // exceeds that counts as silence.
  if (lastToSamplerNs_ >= 0 && t - lastToSamplerNs_ > byteTime + VirtualSampler::kLineQuietNs) {
    sampler_.LineQuiet();
  }
  lastToSamplerNs_ = t;
}

void SimulatedPort::ArriveFromSampler(std::size_t max) {
  // At a mismatched rate one byte sent may be read as two; what does not fit
  // into the receive queue is lost, as in an overrun.
  for (const uint8_t b : TakeFromSampler(sampler_, max, settings_.baud)) {
    if (rx_.size() < kPortQueueSize) {
      rx_.push_back(b);
    }
  }
}

std::size_t SimulatedPort::OutQueueUsed() {
  EnsureOpen();
  Service(NowNs());
  return tx_.size();
}

std::size_t SimulatedPort::OutQueueFree() {
  return kPortQueueSize - OutQueueUsed();
}

std::size_t SimulatedPort::InQueueUsed() {
  EnsureOpen();
  Service(NowNs());
  return rx_.size();
}

void SimulatedPort::FlushIn() {
  EnsureOpen();
  // A full queue held the sampler back; it may send again from now on.
  rxFreeNs_ = std::max(rxFreeNs_, NowNs());
  rx_.clear();
}

void SimulatedPort::FlushOut() {
  EnsureOpen();
  // Service is not run first, so bytes already due but not yet moved are dropped too.
  tx_.clear();
}

void SimulatedPort::Put(const uint8_t* bytes, std::size_t n) {
  EnsureOpen();
  const int64_t now = NowNs();
  Service(now);
  // Checked after Service has made what room it can and before anything is queued, so a refused
  // call adds no bytes.
  if (n > kPortQueueSize - tx_.size()) {
    throw std::length_error("SimulatedPort::Put: more bytes than the transmit queue has room for");
  }
  if (tx_.empty()) {
    // An idle line starts on the first byte now, not when it last fell idle.
    txFreeNs_ = std::max(txFreeNs_, now);
  }
  tx_.insert(tx_.end(), bytes, bytes + n);
  if (options_.keepSentLog) {
    sent_.insert(sent_.end(), bytes, bytes + n);
  }
}

bool SimulatedPort::TakeByte(uint8_t& byte) {
  EnsureOpen();
  const int64_t now = NowNs();
  Service(now);
  if (rx_.empty()) {
    return false;
  }
  // The full queue held the sampler back until now, so its next byte needs a whole byte time from
  // here.
  if (rx_.size() >= kPortQueueSize) {
    rxFreeNs_ = std::max(rxFreeNs_, now);
  }
  byte = rx_.front();
  rx_.pop_front();
  return true;
}

void SimulatedPort::Pump() {
  EnsureOpen();
  Service(NowNs());
}

void SimulatedPort::WaitForActivity(int64_t limitMs) {
  EnsureOpen();
  const int64_t now = NowNs();
  Service(now);
  // An interrupt that came before the wait still ends it, once: the exchange clears the flag.
  if (interrupted_.exchange(false) || activity_) {
    activity_ = false;
    return;
  }
  if (limitMs <= 0) {
    return;
  }
  // Unpaced, Service has left nothing that can move, so both due times are kNever and the limit
  // decides.
  const int64_t target = std::min({NextTxNs(), NextRxNs(), now + limitMs * kNsPerMs});
  if (options_.realTime && options_.sleep) {
    // At least a millisecond, so that a byte due within this one is no busy
    // loop.
    options_.sleep(std::max<int64_t>(1, (target - now + kNsPerMs - 1) / kNsPerMs));
    interrupted_ = false;
  } else if (options_.realTime) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wake_.wait_until(lock, realStart_ + std::chrono::nanoseconds(target),
                     [this] { return interrupted_.load(); });
    interrupted_ = false;
  } else {
    virtualNowNs_ = target;
  }
  Service(NowNs());
  // This wait's return already reports the bytes just moved; left set, the flag would end the next
  // wait at once.
  activity_ = false;
}

void SimulatedPort::Delay(int64_t ms) {
  EnsureOpen();
  if (ms > 0) {
    if (options_.realTime) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
      virtualNowNs_ += ms * kNsPerMs;
    }
  }
  Service(NowNs());
}

void SimulatedPort::Interrupt() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the waiter's check
    // of the flag and its sleep.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

void SimulatedPort::SetTransmitStalled(bool stalled) {
  if (stalled_ && !stalled) {
    txFreeNs_ = std::max(txFreeNs_, NowNs());
  }
  stalled_ = stalled;
}

std::size_t SimulatedPort::InjectReceived(std::span<const uint8_t> bytes) {
  EnsureOpen();
  const std::size_t n = std::min(bytes.size(), kPortQueueSize - rx_.size());
  rx_.insert(rx_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  if (n > 0) {
    activity_ = true;
  }
  return n;
}

int64_t SimulatedPort::NextEventMs() {
  if (!open_) {
    return -1;
  }
  if (!options_.paced) {
    const bool movable =
        (!stalled_ && !tx_.empty()) || (sampler_.OutputSize() > 0 && rx_.size() < kPortQueueSize);
    return movable ? NowMs() : -1;
  }
  const int64_t next = std::min(NextTxNs(), NextRxNs());
  // Rounded up, so a timer does not fire before the byte is due: 2.3 ms gives 3. kNever is tested
  // first because adding to it would overflow.
  return next == kNever ? -1 : (next + kNsPerMs - 1) / kNsPerMs;
}

}  // namespace s9
