// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal for tests that play the sampler: the code under test opens
// the slave device like a serial port, and the test reads and writes the master
// side as the sampler's end of the cable.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace s9::test {

class Pty {
 public:
  Pty() {
    // Close-on-exec: a program under test that inherited the master would keep
    // the line up after the test hangs it up.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("cannot create a pseudo-terminal");
    }
    slave_ = QString::fromLocal8Bit(::ptsname(master_));
  }
  ~Pty() { CloseMaster(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // The device to open, e.g. /dev/pts/3.
  const QString& SlavePath() const { return slave_; }

  // Sends bytes to the port under test.
  void Write(const std::vector<uint8_t>& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot write to the pseudo-terminal");
    }
  }

  // Reads what the port under test sent: count bytes, or fewer when none
  // comes for limitMs.
  std::vector<uint8_t> Read(std::size_t count, int limitMs = 5000) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
      pollfd readable{master_, POLLIN, 0};
      if (::poll(&readable, 1, limitMs) != 1 || (readable.revents & POLLIN) == 0) {
        break;
      }
      uint8_t chunk[256];
      const std::size_t want = std::min(sizeof chunk, count - bytes.size());
      const ssize_t got = ::read(master_, chunk, want);
      if (got <= 0) {
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }

  // Hangs up the line, as a USB adapter does when it is pulled out.
  void CloseMaster() {
    if (master_ >= 0) {
      ::close(master_);
      master_ = -1;
    }
  }

 private:
  int master_ = -1;
  QString slave_;
};

}  // namespace s9::test
