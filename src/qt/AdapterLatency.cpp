// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/AdapterLatency.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/link/Protocol.h"
#include "core/link/SerialPort.h"

namespace s9 {

namespace {

// One packet of a transfer and the sampler's handshake for it.
constexpr double kExchangeBits =
    static_cast<double>((kDataPacketLength + kHandshakeLength) * kLineBitsPerByte);
constexpr double kMsPerSecond = 1000.0;

// The timer in milliseconds; nothing when the file cannot be read or holds no
// number.
std::optional<int> ReadTimer(const std::filesystem::path& file) {
  std::ifstream in(file);
  int ms = 0;
  if (!(in >> ms) || ms < 0) {
    return std::nullopt;
  }
  return ms;
}

// A normal user may not write the file: the attempt simply fails, and reading
// the timer back tells whether it took.
void WriteTimer(const std::filesystem::path& file, int ms) {
  std::ofstream out(file);
  if (out) {
    out << ms;
  }
}

// The kernel's name of the device: /dev/serial/by-id links and other symlinks
// lead to the real ttyUSBn.
std::string TtyName(const std::string& device) {
  const std::filesystem::path path = device.find('/') == std::string::npos
                                         ? std::filesystem::path("/dev") / device
                                         : std::filesystem::path(device);
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  return (ec ? path : real).filename().string();
}

// The factor with one decimal, as the log shows it.
std::string FactorText(double factor) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", factor);
  return text;
}

}  // namespace

double LatencySlowdown(int timerMs, int baud) {
  if (baud <= 0) {
    return 1.0;
  }
  const double exchangeMs = kExchangeBits * kMsPerSecond / baud;
  return std::round((exchangeMs + timerMs) / exchangeMs * 10.0) / 10.0;
}

AdapterLatency DescribeLatency(const std::string& adapter, int beforeMs, int afterMs, int baud,
                               const std::filesystem::path& timerFile) {
  AdapterLatency result{adapter, beforeMs, afterMs, {}};
  if (afterMs <= kHarmlessLatencyTimerMs) {
    if (result.Lowered()) {
      result.notice = "latency timer of " + adapter + " lowered from " + std::to_string(beforeMs) +
                      " ms to " + std::to_string(afterMs) + " ms for faster transfers";
    }
    return result;
  }
  const double factor = LatencySlowdown(afterMs, baud);
  // At slow rates a short timer costs less than the one decimal shows.
  const std::string cost =
      factor > 1.0 ? "take about " + FactorText(factor) + " times as long" : "take a little longer";
  const std::string wanted = std::to_string(kWantedLatencyTimerMs);
  // The first line fixes the adapter until it is unplugged; the second, for
  // good, with the rule the package leaves for the user to install.
  result.notice = "The USB-serial adapter " + adapter + " holds received bytes for " +
                  std::to_string(afterMs) + " ms (latency timer): transfers at " +
                  std::to_string(baud) + " baud " + cost + ". To fix it: sudo sh -c 'echo " +
                  wanted + " > " + timerFile.string() + "'.\n";
  result.notice +=
      "To make this permanent for every USB-serial adapter (it sets latency_timer to " + wanted +
      " ms when one is plugged in): sudo cp " + kLatencyUdevRule + " " + kLocalUdevRulesDir +
      " && sudo udevadm control --reload";
  return result;
}

AdapterLatency CheckAdapterLatency(const std::string& device, int baud,
                                   const std::filesystem::path& sysfsRoot) {
  const std::string adapter = TtyName(device);
  const std::filesystem::path timerFile =
      sysfsRoot / kUsbSerialDevicesDir / adapter / kLatencyTimerFile;
  const std::optional<int> before = ReadTimer(timerFile);
  if (adapter.empty() || !before) {
    return {};
  }
  int after = *before;
  if (*before > kHarmlessLatencyTimerMs) {
    WriteTimer(timerFile, kWantedLatencyTimerMs);
    after = ReadTimer(timerFile).value_or(*before);
  }
  return DescribeLatency(adapter, *before, after, baud, timerFile);
}

}  // namespace s9
