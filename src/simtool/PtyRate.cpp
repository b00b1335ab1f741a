// Kept apart from the rest of s9link-sim: the kernel's termios2, which carries
// the rate as a plain number, cannot share a file with the C library's
// <termios.h>.
#include "simtool/PtyRate.h"

#include <sys/ioctl.h>

#if defined(__linux__)
#include <asm/termbits.h>
#else
#include <termios.h>
#endif

namespace s9sim {

int PtyBaud(int master) {
#if defined(__linux__)
  termios2 t{};
  if (ioctl(master, TCGETS2, &t) != 0) {
    return 0;
  }
  return static_cast<int>(t.c_ospeed);
#else
  // Elsewhere the speed_t values are the rates themselves.
  termios t{};
  if (tcgetattr(master, &t) != 0) {
    return 0;
  }
  return static_cast<int>(cfgetospeed(&t));
#endif
}

ComputerRate::ComputerRate(int master) : master_(master), known_(PtyBaud(master)) {}

void ComputerRate::Idle() {
  const int baud = PtyBaud(master_);
  // Read after the rate: bytes that came meanwhile may be of the old one.
  int waiting = 0;
  if (baud > 0 && ioctl(master_, FIONREAD, &waiting) == 0 && waiting == 0) {
    known_ = baud;
  }
}

int ComputerRate::ForBytesRead(int samplerBaud) {
  const int baud = PtyBaud(master_);
  if (baud <= 0) {
    return known_ > 0 ? known_ : samplerBaud;
  }
  const int old = known_;
  known_ = baud;
  if (baud == old || baud == samplerBaud) {
    return baud;
  }
  return old == samplerBaud ? old : baud;
}

int ComputerRate::Now(int fallback) const {
  const int baud = PtyBaud(master_);
  return baud > 0 ? baud : fallback;
}

}  // namespace s9sim
