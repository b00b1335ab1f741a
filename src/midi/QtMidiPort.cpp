// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/QtMidiPort.h"

#include <QObject>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/link/LineDescription.h"
#include "core/link/Machine.h"

namespace s9::midi {

namespace {

// How long closing waits for the line to take more of the bytes still queued
// before it gives them up: the link's inactivity limit at the MIDI rate.
constexpr int64_t kCloseSilenceMs = kFastLinkTimeoutSeconds * 1000LL;
// Bytes read from the backend at a time.
constexpr std::size_t kReadChunk = 1024;
// How late a backend may hand on bytes that have crossed the wire: JACK hands
// MIDI over once a period, which is a few milliseconds at most.
constexpr int64_t kDeliveryMs = 3;
// The longest time the line goes unwatched while a block arrives.
constexpr int64_t kLongestUnwatchedMs = 50;

}  // namespace

QtMidiPort::QtMidiPort(std::unique_ptr<MidiTransport> transport)
    : transport_(std::move(transport)) {
  clock_.start();
}

QtMidiPort::~QtMidiPort() {
  Close();
}

bool QtMidiPort::Configure(const PortSettings& settings) {
  if (settings.baud != kMidiBaud) {
    return false;
  }
  Close();
  return true;
}

void QtMidiPort::Open() {
  if (transport_->IsOpen()) {
    if (std::optional<std::string> failure = transport_->Failure()) {
      notifiers_.clear();
      transport_->Close();
      in_.clear();
      inBegin_ = 0;
      queued_.clear();
      endedBy_ = *failure;
      throw PortError(*failure);
    }
    return;
  }
  try {
    transport_->Open();
  } catch (const PortError&) {
    // What the command does after the failure (the stop of a dump, say)
    // opens the line again; a server that died cannot be reached then, and
    // the user is told what happened, not only that none runs now.
    if (endedBy_) {
      throw PortError(*endedBy_);
    }
    throw;
  }
  endedBy_.reset();
  filter_.Reset();
  for (const int fd : transport_->WakeDescriptors()) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { OnWake(); });
    notifiers_.push_back(std::move(notifier));
  }
}

void QtMidiPort::OnWake() {
  transport_->Acknowledge();
  // What arrived is read now, so that a descriptor that stays readable until
  // it is read does not keep firing through a fixed delay.
  PullArrived();
  // An unplugged interface leaves its descriptor readable for good: watching
  // it would wake the window over and over until the next command, which
  // reports the failure when it opens the line.
  if (transport_->Failure()) {
    for (const auto& notifier : notifiers_) {
      notifier->setEnabled(false);
    }
  }
  sleeper_.Wake();
}

void QtMidiPort::Close() {
  if (!transport_->IsOpen()) {
    return;
  }
  // The link empties the transmit queue at the end of every command; bytes
  // are left only when the port closes in the middle of an exchange. They
  // go out while the line keeps taking them.
  if (!transport_->Failure()) {
    int64_t lastProgress = NowMs();
    std::size_t left = queued_.size() + transport_->Unsent();
    while (left > 0 && NowMs() - lastProgress < kCloseSilenceMs) {
      PushQueued();
      const int64_t pollMs = transport_->UnsentPollMs().value_or(kCloseSilenceMs);
      sleeper_.Sleep(std::min(pollMs, kCloseSilenceMs), true);
      const std::size_t now = queued_.size() + transport_->Unsent();
      if (now < left) {
        lastProgress = NowMs();
      }
      left = now;
      if (transport_->Failure()) {
        break;
      }
    }
  }
  notifiers_.clear();
  transport_->Close();
  in_.clear();
  inBegin_ = 0;
  queued_.clear();
}

bool QtMidiPort::IsOpen() const {
  return transport_->IsOpen();
}

int QtMidiPort::Baud() const {
  return kMidiBaud;
}

void QtMidiPort::PushQueued() {
  while (!queued_.empty()) {
    // The deque's front run is contiguous up to its first block's end; one
    // byte at a time is fine for the few that ever wait here.
    const uint8_t byte = queued_.front();
    if (transport_->Write(std::span<const uint8_t>(&byte, 1)) == 0) {
      return;
    }
    queued_.pop_front();
  }
}

void QtMidiPort::PullArrived() {
  if (!transport_->IsOpen()) {
    return;
  }
  if (inBegin_ == in_.size()) {
    in_.clear();
    inBegin_ = 0;
  }
  for (;;) {
    const std::size_t old = in_.size();
    in_.resize(old + kReadChunk);
    const std::size_t n = transport_->Read(std::span<uint8_t>(in_.data() + old, kReadChunk));
    const std::size_t kept = filter_.Filter(std::span<uint8_t>(in_.data() + old, n));
    in_.resize(old + kept);
    // A short read says nothing: a backend hands over what it has in pieces
    // of its own (one event, one ring buffer segment). Only nothing is the end.
    if (n == 0) {
      return;
    }
  }
}

std::size_t QtMidiPort::OutQueueUsed() {
  Open();
  PushQueued();
  return queued_.size() + transport_->Unsent();
}

std::size_t QtMidiPort::OutQueueFree() {
  const std::size_t used = OutQueueUsed();
  return used >= kPortQueueSize ? 0 : kPortQueueSize - used;
}

std::size_t QtMidiPort::InQueueUsed() {
  Open();
  if (Received() == 0) {
    PullArrived();
  }
  return Received();
}

void QtMidiPort::FlushIn() {
  Open();
  // Through the filter all the same: it must know whether the line is inside
  // an exclusive message when the next bytes come.
  PullArrived();
  in_.clear();
  inBegin_ = 0;
}

void QtMidiPort::FlushOut() {
  Open();
  queued_.clear();
  transport_->DropUnsent();
}

void QtMidiPort::Put(const uint8_t* bytes, std::size_t n) {
  if (n > OutQueueFree()) {
    throw std::length_error("more bytes than the transmit queue has room for");
  }
  std::size_t written = 0;
  if (queued_.empty()) {
    written = transport_->Write(std::span<const uint8_t>(bytes, n));
  }
  queued_.insert(queued_.end(), bytes + written, bytes + n);
}

bool QtMidiPort::TakeByte(uint8_t& byte) {
  Open();
  if (Received() == 0) {
    PullArrived();
    if (Received() == 0) {
      return false;
    }
  }
  byte = in_[inBegin_++];
  return true;
}

void QtMidiPort::Pump() {
  Open();
  PushQueued();
}

int64_t QtMidiPort::NowMs() {
  return clock_.elapsed();
}

void QtMidiPort::WaitForActivity(int64_t limitMs) {
  Open();
  PushQueued();
  if (Received() == 0) {
    PullArrived();
  }
  if (Received() > 0) {
    return;
  }
  // A backend that cannot say when its bytes have gone is looked at again
  // while some wait, so that a wait for the queue to drain ends in time.
  if (!queued_.empty() || transport_->Unsent() > 0) {
    if (const std::optional<int64_t> pollMs = transport_->UnsentPollMs()) {
      limitMs = std::min(limitMs, *pollMs);
    }
  }
  sleeper_.Sleep(limitMs, true);
}

void QtMidiPort::WaitForBytes(std::size_t count, int64_t limitMs) {
  Open();
  // A block trickles in a few bytes a period (JACK) or a byte at a time
  // (ALSA), and waking for each piece costs more than the rest of the work on
  // it. Bytes cannot come faster than the wire carries them: while the rest of
  // the block is still on the wire, the line is left unwatched (timers and
  // Interrupt() still end the sleep) and what arrived meanwhile is read after.
  // The last few milliseconds are watched as usual, so the block is taken as
  // soon as it is whole.
  const int64_t wireMs = static_cast<int64_t>(count) * kLineBitsPerByte * 1000 / kMidiBaud;
  const int64_t quietMs = std::min({wireMs - kDeliveryMs, limitMs, kLongestUnwatchedMs});
  if (quietMs <= 0 || notifiers_.empty()) {
    WaitForActivity(limitMs);
    return;
  }
  for (const auto& notifier : notifiers_) {
    notifier->setEnabled(false);
  }
  sleeper_.Sleep(quietMs, true);
  // A failure met meanwhile may have closed the line and its notifiers.
  for (const auto& notifier : notifiers_) {
    notifier->setEnabled(true);
  }
}

void QtMidiPort::Delay(int64_t ms) {
  sleeper_.Sleep(ms, false);
}

void QtMidiPort::Interrupt() {
  sleeper_.Wake();
}

}  // namespace s9::midi
