// SPDX-License-Identifier: GPL-3.0-or-later
// The operations the link needs of a serial port. Implementations: QtSerialPort
// (a real device or a pseudo-terminal) and SimulatedPort (the in-process
// VirtualSampler, on virtual time); tests add scripted fakes.
//
// A port also provides the link's clock. The core never reads the wall clock and
// never sleeps: every wait goes through WaitForActivity or Delay, which keep the
// front-end running (window events in the GUI) and cost no CPU while they wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/link/LineTiming.h"

namespace s9 {

// Transmit and receive queues hold this many bytes.
constexpr std::size_t kPortQueueSize = 4096;

// What ConfigurePort asks of a port. Always 8 data bits, no parity, 1 stop bit.
struct PortSettings {
  int baud = 38400;
  bool hardwareFlowControl = false;  // RTS/CTS
  bool rts = true;                   // the RTS line

  bool operator==(const PortSettings&) const = default;
};

// The port itself failed: it cannot be opened, the user chose no port, the
// adapter went away. The text says what happened and what to try.
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Closes the port and sets it up for the settings. The port opens again at
  // its next use; a port that lets the user choose the device asks again then.
  // Returns false when the settings are refused.
  virtual bool Configure(const PortSettings& settings) = 0;
  // Opens the port now if it is closed. Throws PortError when it cannot.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The rate the port is set to.
  virtual int Baud() const = 0;

  // The following open the port first when it is closed, and throw PortError
  // when the port fails.

  // Bytes still waiting in the transmit queue, and the room left in it.
  virtual std::size_t OutQueueUsed() = 0;
  virtual std::size_t OutQueueFree() = 0;
  // Bytes received and not yet taken. A port may count only those it holds
  // at hand, so the number can be lower than what has arrived; it is 0 only
  // when nothing is waiting.
  virtual std::size_t InQueueUsed() = 0;
  virtual void FlushIn() = 0;
  virtual void FlushOut() = 0;
  // Queues bytes for sending; n must not exceed OutQueueFree().
  virtual void Put(const uint8_t* bytes, std::size_t n) = 0;
  // Takes one received byte; false when none is waiting.
  virtual bool TakeByte(uint8_t& byte) = 0;
  // Lets the port move bytes between its queues and the line now.
  virtual void Pump() = 0;

  // Milliseconds on the port's monotonic clock (virtual time for simulations).
  virtual int64_t NowMs() = 0;
  // Sleeps until a byte arrives, bytes leave the transmit queue, Interrupt()
  // is called, or limitMs passes. May return early; callers check again.
  virtual void WaitForActivity(int64_t limitMs) = 0;
  // Sleeps until `count` more bytes may have arrived, Interrupt() is called,
  // or limitMs passes. The bytes cannot cross the line faster than its rate,
  // so a port may sleep through their arrival instead of waking for every
  // few of them; by default it wakes as WaitForActivity does. May return
  // early; callers check again.
  virtual void WaitForBytes(std::size_t /*count*/, int64_t limitMs) { WaitForActivity(limitMs); }
  // Waits ms whatever the port does.
  virtual void Delay(int64_t ms) = 0;
  // Ends a running WaitForActivity at once (the user pressed Escape).
  virtual void Interrupt() = 0;
};

}  // namespace s9
