// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI line through a JACK server: a client with one MIDI input and one MIDI
// output port, optionally connected to another client's first MIDI ports.
//
// JACK moves MIDI in its own real-time thread, once per period. The process
// callback hands bytes over through lock-free rings (PeriodHandOver) and
// wakes the owning thread through an event descriptor, its one system call,
// so the owner sleeps in poll() (or its event loop) and never spins. Each
// event's bytes are passed on as they are, never re-framed.
//
// Output is paced like a MIDI cable: each byte is written as its own event at
// the frame where the wire would start it (3,125 bytes a second), so the bytes
// waiting in the transmit queue drain at the rate the link's estimates assume,
// and the queue fill levels behave as a serial port's.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "midi/MidiTransport.h"
#include "midi/PeriodHandOver.h"

namespace s9::midi {

struct JackMidiOptions {
  std::string clientName = "s9link";
  // Fail rather than take another name when clientName is in use (a server
  // such as the simulator must be found under its name).
  bool exactName = false;
  std::string inPort = "in";
  std::string outPort = "out";
  // The client whose first MIDI output feeds our input and whose first MIDI
  // input our output feeds; none leaves the ports for others to connect.
  std::optional<std::string> peer;
  // Pace output at the MIDI rate; off, every byte goes out at the next period.
  bool pace = true;
};

class JackMidi final : public MidiTransport {
 public:
  explicit JackMidi(JackMidiOptions options);
  ~JackMidi() override;
  JackMidi(const JackMidi&) = delete;
  JackMidi& operator=(const JackMidi&) = delete;

  void Open() override;
  void Close() override;
  bool IsOpen() const override { return client_ != nullptr; }
  std::string Name() const override;

  std::size_t Write(std::span<const uint8_t> bytes) override;
  std::size_t Unsent() override;
  void DropUnsent() override;
  std::size_t Read(std::span<uint8_t> buffer) override;

  std::vector<int> WakeDescriptors() override;
  void Acknowledge() override;
  std::optional<std::string> Failure() override;

  // The client's period in frames and its sample rate, once open.
  uint32_t PeriodFrames() const;
  uint32_t SampleRate() const;

 private:
  static int OnProcess(jack_nframes_t frames, void* self);
  static void OnShutdown(jack_status_t code, const char* reason, void* self);
  void Process(jack_nframes_t frames);
  void Signal();
  void ConnectPeer();
  // Sleeps until the process callback has run `period` periods, the server
  // went away, or a second has passed.
  void WaitForPeriod(uint64_t period);

  JackMidiOptions options_;
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  std::unique_ptr<PeriodHandOver> handOver_;
  int wakeFd_ = -1;

  std::atomic<bool> shutdown_{false};
  // Periods processed, and whether each should wake the owner (while it
  // waits for a new connection to take effect).
  std::atomic<uint64_t> periods_{0};
  std::atomic<bool> signalPeriods_{false};
  // The count periods_ reached in the last period that sent bytes.
  std::atomic<uint64_t> lastSendPeriod_{0};
};

// The JACK clients with both a MIDI output and a MIDI input port, by name,
// leaving out s9link's own. Empty when no server runs.
std::vector<std::string> ListJackMidiClients();

// Keeps libjack from printing its complaints (a missing server) on stderr:
// the program says what went wrong in its own words.
void SilenceJackMessages();

}  // namespace s9::midi
