// The baud rate the computer set on its end of the pseudo-terminal.
//
// A pseudo-terminal does not pace bytes by its rate, but it keeps the rate the
// program on the device side set, and the controlling side reads it back. That
// is the rate the computer sends and listens at.
#pragma once

namespace s9sim {

// The rate set on the pseudo-terminal whose controlling side is `master`, in
// bits per second (also a rate outside the standard list, such as 31250); 0
// when it cannot be read.
int PtyBaud(int master);

// Follows the rate the computer sends at. The pseudo-terminal tells only the
// rate in force now, not the one that bytes waiting to be read were written
// at: a program that closes the device puts the rate it found back at once,
// while the last bytes it wrote may still wait, and a program that opens the
// device sets its rate and writes straight after. The rate is therefore noted
// whenever nothing waits to be read, and bytes found behind a change of rate
// may have been written at either rate.
class ComputerRate {
 public:
  explicit ComputerRate(int master);

  // Nothing has arrived: notes the rate, unless bytes wait after all.
  void Idle();
  // The rate of bytes just read: the one in force if it has not changed
  // since the last bytes or the last idle moment. After a change, the one of
  // the old and the new rate that the sampler runs at (the bytes may have
  // been written before or after the change), else the new one.
  int ForBytesRead(int samplerBaud);
  // The rate in force now, for bytes to the computer; `fallback` when it
  // cannot be read.
  int Now(int fallback) const;

 private:
  int master_;
  int known_;
};

}  // namespace s9sim
