// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/PeriodHandOver.h"

#include <algorithm>

namespace s9::midi {

namespace {

// Unpaced output goes in events of at most this many bytes.
constexpr std::size_t kUnpacedChunk = 256;

// The callback's counters must be lock-free: a lock there could make it wait
// for the owner's thread.
static_assert(std::atomic<uint64_t>::is_always_lock_free);

}  // namespace

PeriodHandOver::PeriodHandOver(std::size_t receiveBytes, std::size_t sendBytes,
                               double framesPerByte)
    : received_(jack_ringbuffer_create(receiveBytes)),
      toSend_(jack_ringbuffer_create(sendBytes)),
      framesPerByte_(framesPerByte) {}

PeriodHandOver::~PeriodHandOver() {
  if (received_ != nullptr) {
    jack_ringbuffer_free(received_);
  }
  if (toSend_ != nullptr) {
    jack_ringbuffer_free(toSend_);
  }
}

void PeriodHandOver::LockMemory() {
  jack_ringbuffer_mlock(received_);
  jack_ringbuffer_mlock(toSend_);
}

std::size_t PeriodHandOver::Write(std::span<const uint8_t> bytes) {
  const std::size_t n =
      jack_ringbuffer_write(toSend_, reinterpret_cast<const char*>(bytes.data()),
                            std::min(bytes.size(), jack_ringbuffer_write_space(toSend_)));
  written_ += n;
  return n;
}

std::size_t PeriodHandOver::Unsent() const {
  const uint64_t gone = std::max(consumed_.load(), dropTo_.load());
  return written_ > gone ? static_cast<std::size_t>(written_ - gone) : 0;
}

void PeriodHandOver::DropUnsent() {
  dropTo_ = written_;
}

std::size_t PeriodHandOver::Read(std::span<uint8_t> buffer) {
  return jack_ringbuffer_read(received_, reinterpret_cast<char*>(buffer.data()), buffer.size());
}

PeriodHandOver::Moved PeriodHandOver::Process(uint32_t cycleStart, uint32_t frames,
                                              PeriodBuffers& buffers) {
  Moved moved;
  if (started_) {
    if (cycleStart == handedOverIn_) {
      // The last call ran late, into this cycle, and the server runs the
      // client again at once: the peer reads, in this cycle, what the last
      // call left, and its output is what the last call read. Reading again
      // would deliver a period twice, and emptying and refilling the output
      // could take bytes away before the peer had them. Both buffers stay
      // as they are, and the bytes waiting go out in the next cycle.
      return moved;
    }
    // The server's frame count wraps; the difference does not.
    const uint32_t elapsed = cycleStart - lastCycle_;
    if (frames > 0 && elapsed > frames) {
      missedPeriods_ += elapsed / frames - 1;
    }
    clock_ += elapsed;
  }
  started_ = true;
  lastCycle_ = cycleStart;

  // Received events go on byte for byte, whatever message boundaries the
  // sender's events had.
  const uint32_t events = buffers.InEventCount();
  for (uint32_t i = 0; i < events; ++i) {
    const std::span<const uint8_t> event = buffers.InEvent(i);
    const std::size_t n =
        jack_ringbuffer_write(received_, reinterpret_cast<const char*>(event.data()), event.size());
    lostBytes_ += event.size() - n;
    moved.received = moved.received || n > 0;
  }

  buffers.ClearOut();
  uint64_t consumed = consumed_.load(std::memory_order_relaxed);
  const uint64_t dropTo = dropTo_.load();
  if (consumed < dropTo) {
    const std::size_t skip = static_cast<std::size_t>(
        std::min<uint64_t>(dropTo - consumed, jack_ringbuffer_read_space(toSend_)));
    jack_ringbuffer_read_advance(toSend_, skip);
    consumed += skip;
  }
  const double cycleEnd = clock_ + frames;
  if (framesPerByte_ > 0) {
    // Each byte starts when the wire is free; a wire that was idle is free
    // from the start of this period.
    uint8_t byte = 0;
    while (jack_ringbuffer_peek(toSend_, reinterpret_cast<char*>(&byte), 1) == 1) {
      const double start = std::max(wireFree_, clock_);
      if (start >= cycleEnd) {
        break;
      }
      if (!buffers.WriteOut(static_cast<uint32_t>(start - clock_), std::span(&byte, 1))) {
        break;  // the period's buffer is full: the byte waits for the next
      }
      jack_ringbuffer_read_advance(toSend_, 1);
      ++consumed;
      wireFree_ = start + framesPerByte_;
    }
  } else {
    uint8_t chunk[kUnpacedChunk];
    for (;;) {
      const std::size_t n =
          jack_ringbuffer_peek(toSend_, reinterpret_cast<char*>(chunk), sizeof chunk);
      if (n == 0 || !buffers.WriteOut(0, std::span(chunk, n))) {
        break;
      }
      jack_ringbuffer_read_advance(toSend_, n);
      consumed += n;
    }
  }
  if (consumed != consumed_.load(std::memory_order_relaxed)) {
    consumed_.store(consumed);
    moved.sent = true;
  }
  return moved;
}

}  // namespace s9::midi
