// SPDX-License-Identifier: GPL-3.0-or-later
// What a JACK MIDI client hands over once a period, apart from JACK itself:
// the two lock-free rings between the owner's thread and the process
// callback, and what the callback does with one period's buffers. JackMidi
// runs it on JACK's port buffers; tests run it on buffers of their own, so
// that a late or repeated period can be played through exactly.
//
// The callback is real-time code: it takes no lock, allocates nothing and
// makes no system call (the owner's wake-up is JackMidi's business). Each
// byte leaves the send ring only once an event holding it is in the output
// buffer, and each received byte goes into the receive ring once.
#pragma once

#include <jack/ringbuffer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace s9::midi {

// One period's MIDI buffers as the process callback sees them.
class PeriodBuffers {
 public:
  virtual ~PeriodBuffers() = default;
  // The events received this period, in order.
  virtual uint32_t InEventCount() = 0;
  // Empty when the event cannot be had.
  virtual std::span<const uint8_t> InEvent(uint32_t index) = 0;
  // Empties the period's output before it is filled.
  virtual void ClearOut() = 0;
  // Adds an event at `frame` (in frame order); false when there is no room.
  virtual bool WriteOut(uint32_t frame, std::span<const uint8_t> bytes) = 0;
};

class PeriodHandOver {
 public:
  // `framesPerByte`: the frames one byte takes on a MIDI cable, at which
  // output is paced one byte an event; 0 sends all that waits in each period.
  PeriodHandOver(std::size_t receiveBytes, std::size_t sendBytes, double framesPerByte);
  ~PeriodHandOver();
  PeriodHandOver(const PeriodHandOver&) = delete;
  PeriodHandOver& operator=(const PeriodHandOver&) = delete;

  // False when the rings could not be made.
  bool Usable() const { return received_ != nullptr && toSend_ != nullptr; }
  // Keeps the rings in memory, so the callback never waits for a page.
  void LockMemory();

  // The owner's side.
  std::size_t Write(std::span<const uint8_t> bytes);
  std::size_t Unsent() const;
  // Forgets the bytes not sent yet (the callback skips them).
  void DropUnsent();
  std::size_t Read(std::span<uint8_t> buffer);
  // Received bytes for which the receive ring had no room.
  uint64_t LostBytes() const { return lostBytes_.load(); }
  // Periods the callback was not run for (the server ran it late).
  uint64_t MissedPeriods() const { return missedPeriods_.load(); }

  struct Moved {
    bool received = false;
    bool sent = false;
  };
  // The process callback's work for one call. `cycleStart` is the server's
  // frame count at the start of the current cycle (jack_last_frame_time),
  // `frames` the period's length.
  Moved Process(uint32_t cycleStart, uint32_t frames, PeriodBuffers& buffers);
  // Called as the callback returns, with the server's count then: a call
  // that ran into the next cycle hands its buffers over in that one.
  void Finished(uint32_t cycleNow) { handedOverIn_ = cycleNow; }

 private:
  jack_ringbuffer_t* received_ = nullptr;
  jack_ringbuffer_t* toSend_ = nullptr;
  const double framesPerByte_;

  // Bytes written to toSend_ (owner thread), bytes the callback took from
  // it, and the count up to which it skips them (DropUnsent). The ring can
  // only be emptied by its reader, so a drop is a request.
  uint64_t written_ = 0;
  std::atomic<uint64_t> consumed_{0};
  std::atomic<uint64_t> dropTo_{0};
  std::atomic<uint64_t> lostBytes_{0};
  std::atomic<uint64_t> missedPeriods_{0};

  // Callback only: the cycle of its last call that handed buffers over, the
  // cycle in which the peer reads them, the running frame count on the
  // server's clock, and the frame at which the wire is free for the next
  // byte.
  bool started_ = false;
  uint32_t lastCycle_ = 0;
  uint32_t handedOverIn_ = 0;
  double clock_ = 0;
  double wireFree_ = 0;
};

}  // namespace s9::midi
