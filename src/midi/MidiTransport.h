// SPDX-License-Identifier: GPL-3.0-or-later
// One MIDI backend as the port sees it: raw bytes in and out, as they come.
// Backends never frame: the sampler's dump is one long exclusive message to a
// MIDI parser while the handshakes go the other way between its blocks, so a
// backend that waited for whole messages would stall the first dump.
//
// Everything here runs on the thread that owns the port; a backend that has a
// thread of its own (JACK's process callback) hands bytes over through
// lock-free queues and wakes the owner through a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace s9::midi {

class MidiTransport {
 public:
  virtual ~MidiTransport() = default;

  // Opens the line; throws PortError with a text that names the problem.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The line's name, as the user gives it ("hw:1,0,0", "jack:s9link-sim").
  virtual std::string Name() const = 0;

  // Takes as many of the bytes as it has room for now; returns how many.
  virtual std::size_t Write(std::span<const uint8_t> bytes) = 0;
  // Bytes taken by Write that have not gone out on the wire yet, as far as
  // the backend can tell.
  virtual std::size_t Unsent() = 0;
  // Forgets the bytes not sent yet.
  virtual void DropUnsent() = 0;
  // Up to buffer.size() received bytes, in order; 0 when none wait.
  virtual std::size_t Read(std::span<uint8_t> buffer) = 0;

  // Descriptors that become readable when bytes arrive or unsent bytes go out
  // (the port watches them while it waits). After one became readable the
  // port calls Acknowledge before it reads, so that a later event shows again.
  virtual std::vector<int> WakeDescriptors() = 0;
  virtual void Acknowledge() {}
  // Milliseconds after which the port should look again while bytes are
  // unsent, for a backend whose descriptors do not tell when they went out;
  // nothing when they do.
  virtual std::optional<int64_t> UnsentPollMs() { return std::nullopt; }

  // The text of a failure of the line while it was open (the JACK server
  // went away, the device was unplugged); nothing while it works.
  virtual std::optional<std::string> Failure() = 0;
};

}  // namespace s9::midi
