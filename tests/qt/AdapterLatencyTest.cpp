// SPDX-License-Identifier: GPL-3.0-or-later
// The latency timer check of USB-serial adapters, against a sysfs folder made
// in a temporary directory.
#include "qt/AdapterLatency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TempDir.h"

namespace s9 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTimerFile = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";

struct WordingCase {
  int beforeMs;
  int afterMs;
  int baud;
  std::string notice;
};

std::string SlowLine(int timerMs, int baud, const std::string& cost) {
  return "The USB-serial adapter ttyUSB0 holds received bytes for " + std::to_string(timerMs) +
         " ms (latency timer): transfers at " + std::to_string(baud) + " baud " + cost +
         ". To fix it: sudo sh -c 'echo 1 > " + kTimerFile +
         "'.\n"
         "To make this permanent for every USB-serial adapter (it sets latency_timer to 1 ms when "
         "one is plugged in): sudo cp /usr/share/s9link/60-s9link-usb-serial-latency.rules "
         "/etc/udev/rules.d/ && sudo udevadm control --reload";
}

class LatencyWording : public ::testing::TestWithParam<WordingCase> {};

TEST_P(LatencyWording, SaysWhatTheTimerCosts) {
  const WordingCase& c = GetParam();
  const AdapterLatency result =
      DescribeLatency("ttyUSB0", c.beforeMs, c.afterMs, c.baud, kTimerFile);
  EXPECT_EQ(result.notice, c.notice);
}

// One exchange is a 122-byte packet and a 4-byte handshake at 10 bits a byte;
// a timer that would not go down adds itself to every exchange.
INSTANTIATE_TEST_SUITE_P(
    Cases, LatencyWording,
    ::testing::Values(
        // 32.8 ms exchanges + 16 ms.
        WordingCase{16, 16, 38400, SlowLine(16, 38400, "take about 1.5 times as long")},
        // 10.9 ms exchanges + 16 ms.
        WordingCase{16, 16, 115200, SlowLine(16, 115200, "take about 2.5 times as long")},
        // The driver took a lower value, but not a harmless one.
        WordingCase{16, 4, 38400, SlowLine(4, 38400, "take about 1.1 times as long")},
        // 131 ms exchanges: 3 ms costs less than one decimal shows.
        WordingCase{3, 3, 9600, SlowLine(3, 9600, "take a little longer")},
        WordingCase{16, 1, 38400,
                    "latency timer of ttyUSB0 lowered from 16 ms to 1 ms for faster transfers"},
        WordingCase{16, 2, 38400,
                    "latency timer of ttyUSB0 lowered from 16 ms to 2 ms for faster transfers"},
        // Already fast: nothing to say.
        WordingCase{2, 2, 38400, ""}, WordingCase{1, 1, 115200, ""}));

// A made-up sysfs folder and a /dev folder with a by-id link to the adapter.
class LatencyTimer : public ::testing::Test {
 protected:
  LatencyTimer() {
    fs::create_directories(sysfs() / "bus/usb-serial/devices/ttyUSB0");
    fs::create_directories(dev() / "serial/by-id");
    std::ofstream(dev() / "ttyUSB0").put('\0');
    fs::create_symlink("../../ttyUSB0", byId());
  }

  fs::path sysfs() const { return dir_ / "sys"; }
  fs::path dev() const { return dir_ / "dev"; }
  fs::path byId() const {
    return dev() / "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
  }
  fs::path timer() const { return sysfs() / "bus/usb-serial/devices/ttyUSB0/latency_timer"; }

  void SetTimer(const std::string& text) const { std::ofstream(timer()) << text; }
  std::string Timer() const {
    std::ifstream in(timer());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::TempDir dir_;
};

TEST_F(LatencyTimer, LowersATimerTheDriverLetsItWriteAndSaysSo) {
  SetTimer("16\n");
  const AdapterLatency result = CheckAdapterLatency(byId().string(), 38400, sysfs());
  EXPECT_EQ(result.adapter, "ttyUSB0");
  EXPECT_EQ(result.beforeMs, 16);
  EXPECT_EQ(result.afterMs, 1);
  EXPECT_EQ(Timer(), "1");
  EXPECT_EQ(result.notice,
            "latency timer of ttyUSB0 lowered from 16 ms to 1 ms for faster transfers");
}

TEST_F(LatencyTimer, LeavesAHarmlessTimerAlone) {
  SetTimer("2\n");
  const AdapterLatency result = CheckAdapterLatency((dev() / "ttyUSB0").string(), 38400, sysfs());
  EXPECT_EQ(result.adapter, "ttyUSB0");
  EXPECT_EQ(Timer(), "2\n");
  EXPECT_EQ(result.notice, "");
}

TEST_F(LatencyTimer, ReadsTheTimerBackWhenTheWriteIsRefused) {
  // A sysctl that nobody may write, not even root, stands in for the timer
  // file as a normal user sees it.
  const fs::path readOnly = "/proc/sys/kernel/ngroups_max";
  if (!fs::exists(readOnly)) {
    GTEST_SKIP() << readOnly << " is missing";
  }
  std::ifstream in(readOnly);
  int value = 0;
  ASSERT_TRUE(in >> value);
  ASSERT_GT(value, kHarmlessLatencyTimerMs);
  fs::create_symlink(readOnly, timer());

  const AdapterLatency result = CheckAdapterLatency(byId().string(), 38400, sysfs());
  EXPECT_EQ(result.afterMs, value);
  EXPECT_FALSE(result.Lowered());
  EXPECT_NE(result.notice.find("holds received bytes for " + std::to_string(value) + " ms"),
            std::string::npos)
      << result.notice;
  EXPECT_NE(result.notice.find("echo 1 > " + timer().string()), std::string::npos) << result.notice;
}

TEST_F(LatencyTimer, SaysNothingAboutOtherDevices) {
  // A pseudo-terminal or a built-in port has no timer; a timer that holds no
  // number is not guessed at.
  std::ofstream(dev() / "pts0").put('\0');
  EXPECT_EQ(CheckAdapterLatency((dev() / "pts0").string(), 38400, sysfs()).notice, "");
  SetTimer("fast\n");
  const AdapterLatency garbled = CheckAdapterLatency(byId().string(), 38400, sysfs());
  EXPECT_EQ(garbled.adapter, "");
  EXPECT_EQ(garbled.notice, "");
  EXPECT_EQ(Timer(), "fast\n");
}

}  // namespace
}  // namespace s9
