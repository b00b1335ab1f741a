// SPDX-License-Identifier: GPL-3.0-or-later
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

bool ReadPtyFields(int master, PtyFields& fields, int& baud) {
#if defined(__linux__)
  termios2 t{};
  if (ioctl(master, TCGETS2, &t) != 0) {
    return false;
  }
  baud = static_cast<int>(t.c_ospeed);
#else
  termios t{};
  if (tcgetattr(master, &t) != 0) {
    return false;
  }
  // Elsewhere the speed_t values are the rates themselves.
  baud = static_cast<int>(cfgetospeed(&t));
#endif
  fields = {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_ispeed, t.c_ospeed};
  return true;
}

ComputerRate::ComputerRate(int master) : master_(master) {
  int baud = 0;
  if (ReadPtyFields(master_, resting_, baud)) {
    now_ = {baud, true};
  }
  bytesRead_ = now_.baud;
}

PtySettings ComputerRate::Read() const {
  PtyFields fields{};
  int baud = 0;
  if (!ReadPtyFields(master_, fields, baud)) {
    return {};
  }
  return {baud, fields == resting_};
}

bool ComputerRate::Look(bool evenIfWaiting) {
  const PtySettings seen = Read();
  int waiting = 0;
  if (!evenIfWaiting && ioctl(master_, FIONREAD, &waiting) == 0 && waiting > 0) {
    return false;
  }
  if (seen.baud <= 0) {
    // Nothing to go by: the rate last known stands.
    bytesRead_ = now_.baud;
    return true;
  }
  const bool closed = seen.resting && !now_.resting && now_.baud > 0;
  bytesRead_ = closed ? now_.baud : seen.baud;
  now_ = seen;
  return true;
}

}  // namespace s9sim
