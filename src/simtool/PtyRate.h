// SPDX-License-Identifier: GPL-3.0-or-later
// The baud rate the computer set on its end of the pseudo-terminal.
//
// A pseudo-terminal does not pace bytes by its rate, but it keeps the rate the
// program on the device side set, and the controlling side reads it back. That
// is the rate the computer sends and listens at.
#pragma once

#include <array>
#include <cstdint>

namespace s9sim {

// What the pseudo-terminal shows of the computer's end at one moment.
struct PtySettings {
  // In bits per second (also a rate outside the standard list, such as
  // 31250); 0 when it cannot be read.
  int baud = 0;
  // The settings the simulator itself gave the device: no program has it open
  // with settings of its own. A program that closes the device puts back the
  // settings it found, and the serial toolkits do so.
  bool resting = false;
};

// The device's settings that a program sets: the four groups of flags and the
// two rates.
using PtyFields = std::array<uint64_t, 6>;

// The settings of the pseudo-terminal whose controlling side is `master`, and
// its rate in them; false when they cannot be read.
bool ReadPtyFields(int master, PtyFields& fields, int& baud);

// Follows the rate the computer sends at. The pseudo-terminal tells only the
// settings in force now, not the ones that bytes waiting to be read were
// written at, so the settings are looked at every time the simulator wakes,
// and bytes read are judged by what changed since the look before:
//  - nothing changed: the rate of now;
//  - a program set its own settings (it opened the device, or moved it to
//    another rate): it writes after setting them, so the new rate;
//  - the device went back to rest: the program that had it wrote its last
//    bytes and closed it, so the rate it had.
// A request is thus taken at the rate it was sent at, never at the one that
// suits the sampler better: a computer at another rate is not heard, from the
// first byte on, as on a real line.
class ComputerRate {
 public:
  // The settings the device has now are its resting ones.
  explicit ComputerRate(int master);

  // Looks at the device once the bytes waiting have been read. Bytes that
  // came meanwhile were written before the look, so the look then closes no
  // span: false, and the caller reads them too and looks again (unless
  // `evenIfWaiting`, for a computer that never pauses). True when the look
  // counts; RateOfBytesRead then gives the rate of every byte read since the
  // last look that counted.
  bool Look(bool evenIfWaiting = false);
  int RateOfBytesRead() const { return bytesRead_; }
  // The rate the computer listens at, as of the last look; `fallback` when it
  // cannot be read.
  int Listening(int fallback) const { return now_.baud > 0 ? now_.baud : fallback; }

 private:
  PtySettings Read() const;

  int master_;
  // The resting settings, kept whole so that a program's own settings at the
  // same rate are told apart from them.
  PtyFields resting_{};
  PtySettings now_;
  int bytesRead_ = 0;
};

}  // namespace s9sim
