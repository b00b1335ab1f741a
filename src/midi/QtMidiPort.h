// SPDX-License-Identifier: GPL-3.0-or-later
// The link's port on a MIDI line, for the window and the command line: a
// MidiTransport (ALSA raw MIDI, JACK MIDI) behind the SerialPort seam.
//
// Received bytes pass the MIDI input filter (real-time bytes and other gear's
// channel messages dropped) and are otherwise handed on as they came: never
// framed, never held for a whole message. Waits run on the thread's event
// loop and wake when the backend's descriptors report activity, so they cost
// no CPU and window events keep running, as with QtSerialPort.
#pragma once

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/link/SerialPort.h"
#include "midi/MidiInputFilter.h"
#include "midi/MidiTransport.h"
#include "qt/EventLoopSleeper.h"

namespace s9::midi {

class QtMidiPort final : public SerialPort {
 public:
  explicit QtMidiPort(std::unique_ptr<MidiTransport> transport);
  ~QtMidiPort() override;
  QtMidiPort(const QtMidiPort&) = delete;
  QtMidiPort& operator=(const QtMidiPort&) = delete;

  // Only the MIDI rate; flow control and RTS are ignored (a MIDI cable has
  // neither).
  bool Configure(const PortSettings& settings) override;
  // Also throws, once, the failure of a line that stopped working while it
  // was open; the use after that opens the line again, and while that fails
  // it throws the failure that ended the line.
  void Open() override;
  // Lets the bytes still queued go out first, while the line takes them.
  void Close() override;
  bool IsOpen() const override;
  int Baud() const override;

  std::size_t OutQueueUsed() override;
  std::size_t OutQueueFree() override;
  std::size_t InQueueUsed() override;
  void FlushIn() override;
  void FlushOut() override;
  void Put(const uint8_t* bytes, std::size_t n) override;
  bool TakeByte(uint8_t& byte) override;
  void Pump() override;

  int64_t NowMs() override;
  void WaitForActivity(int64_t limitMs) override;
  void WaitForBytes(std::size_t count, int64_t limitMs) override;
  void Delay(int64_t ms) override;
  void Interrupt() override;

 private:
  // Moves what the backend received, filtered, into the receive queue.
  void PullArrived();
  // Hands the backend what it had no room for before.
  void PushQueued();
  void OnWake();
  std::size_t Received() const { return in_.size() - inBegin_; }

  std::unique_ptr<MidiTransport> transport_;
  MidiInputFilter filter_;
  std::vector<uint8_t> in_;
  std::size_t inBegin_ = 0;
  std::deque<uint8_t> queued_;
  EventLoopSleeper sleeper_;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
  QElapsedTimer clock_;
  // The failure that ended the line, until it opens again.
  std::optional<std::string> endedBy_;
};

}  // namespace s9::midi
