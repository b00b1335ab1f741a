// SPDX-License-Identifier: GPL-3.0-or-later
// The latency timer of a USB-serial adapter (FTDI and the like, Linux).
//
// Such an adapter holds the bytes it has received until its buffer fills or
// its latency timer runs out (16 ms by default) before it passes them on. The
// sampler answers every data packet with a short handshake that never fills
// the buffer, so every packet waits for the timer: at 38400 baud an exchange
// takes about half as long again, at 115200 about two and a half times as long.
// When the device just opened is such an adapter, the timer is lowered to 1 ms
// where the driver lets us; otherwise the log says how to lower it, now and
// for good with a udev rule. The rule is not installed by the package: it
// changes every USB-serial adapter on the computer, so it is the user's choice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace s9 {

// Timers up to this are fast enough not to mention.
inline constexpr int kHarmlessLatencyTimerMs = 2;
// What the timer is set to when the driver lets us.
inline constexpr int kWantedLatencyTimerMs = 1;
// Where the kernel publishes the timer, under the sysfs root.
inline constexpr const char* kSysfsRoot = "/sys";
inline constexpr const char* kUsbSerialDevicesDir = "bus/usb-serial/devices";
inline constexpr const char* kLatencyTimerFile = "latency_timer";
// The udev rule that sets the timer whenever such an adapter is plugged in, as
// the package installs it (from packaging/), and where udev reads a rule the
// administrator adds.
inline constexpr const char* kLatencyUdevRule =
    "/usr/share/s9link/60-s9link-usb-serial-latency.rules";
inline constexpr const char* kLocalUdevRulesDir = "/etc/udev/rules.d/";

struct AdapterLatency {
  // The adapter's tty name (ttyUSB0); empty when the device is no USB-serial
  // adapter with a latency timer.
  std::string adapter;
  // The timer when the device opened, and after the attempt to lower it.
  int beforeMs = 0;
  int afterMs = 0;
  // The lines for the log, with '\n' between them; empty when there is
  // nothing worth saying.
  std::string notice;

  bool Lowered() const { return afterMs < beforeMs; }
};

// How many times as long a transfer takes at this rate when every packet's
// handshake waits for the timer, rounded to one decimal.
double LatencySlowdown(int timerMs, int baud);

// The decision for an adapter whose timer was beforeMs and is afterMs after
// the attempt to lower it; timerFile is the file a user would write to fix it.
AdapterLatency DescribeLatency(const std::string& adapter, int beforeMs, int afterMs, int baud,
                               const std::filesystem::path& timerFile);

// Looks up the device (a path such as /dev/ttyUSB0 or a /dev/serial/by-id link,
// or a bare name under /dev) in sysfs; lowers its latency timer when it
// is above kHarmlessLatencyTimerMs and says what came of it.
AdapterLatency CheckAdapterLatency(const std::string& device, int baud,
                                   const std::filesystem::path& sysfsRoot = kSysfsRoot);

}  // namespace s9
