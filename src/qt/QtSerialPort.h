// SPDX-License-Identifier: GPL-3.0-or-later
// The link's serial port over QSerialPort: a real device (usually a USB-serial
// adapter) or a pseudo-terminal.
//
// Configure only records the settings and closes the device. The device is
// chosen at the first use after each Configure, through the chooser given to
// the constructor (the GUI's port dialog, the CLI's --port), and opened then.
//
// Waits run a local event loop that sleeps until the device has something to
// report, a timer fires or Interrupt() is called, so they cost no CPU and window
// events keep running while they wait. Everything runs on the thread that
// created the port, which must have a QCoreApplication.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/SerialPort.h"
#include "qt/EventLoopSleeper.h"

namespace s9 {

// Asks which serial device to open; nothing when the user cancelled.
using DeviceChooser = std::function<std::optional<QString>()>;
// Takes a line for the link's log (the window's log pane, the CLI's stdout).
using PortNotice = std::function<void(std::string_view)>;

class QtSerialPort final : public SerialPort {
 public:
  explicit QtSerialPort(DeviceChooser chooser);
  ~QtSerialPort() override;

  QtSerialPort(const QtSerialPort&) = delete;
  QtSerialPort& operator=(const QtSerialPort&) = delete;

  bool Configure(const PortSettings& settings) override;
  // Also throws, once, the failure of a device that stopped working while it
  // was open; the use after that opens the device again.
  void Open() override;
  // Hands the bytes still queued to the line first, for as long as the line
  // keeps taking them (see HandOverQueuedBytes).
  void Close() override;
  bool IsOpen() const override;
  int Baud() const override;

  std::size_t OutQueueUsed() override;
  std::size_t OutQueueFree() override;
  std::size_t InQueueUsed() override;
  void FlushIn() override;
  void FlushOut() override;
  void Put(const uint8_t* bytes, std::size_t n) override;
  bool TakeByte(uint8_t& byte) override;
  void Pump() override;

  int64_t NowMs() override;
  void WaitForActivity(int64_t limitMs) override;
  void WaitForBytes(std::size_t count, int64_t limitMs) override;
  void Delay(int64_t ms) override;
  void Interrupt() override;

  // The settings last given to Configure.
  const PortSettings& Settings() const { return settings_; }
  // The device chosen since the last Configure; empty before the first use.
  QString DeviceName() const { return device_.value_or(QString()); }
  // Where the port logs what the user should know about a device it opened,
  // such as a USB-serial adapter that holds received bytes back.
  void SetNotice(PortNotice notice) { notice_ = std::move(notice); }

 private:
  void OnError(QSerialPort::SerialPortError error);
  void HandOverQueuedBytes();
  // Moves bytes the line has delivered into the receive queue now, so that
  // InQueueUsed and TakeByte see them without waiting for the event loop.
  // Called only when the queue is empty.
  void PullArrived();
  std::size_t PulledLeft() const { return pulledEnd_ - pulledBegin_; }
  // The toolkit's watch on the device for received bytes, found once per open.
  QSocketNotifier* ReadNotifier();

  DeviceChooser chooser_;
  PortNotice notice_;
  QSerialPort serial_;
  PortSettings settings_;
  std::optional<QString> device_;
  // The text of a failure that happened while the device was open; the next
  // operation throws it.
  std::optional<std::string> failure_;
  // Waits run on a local event loop; device activity and Interrupt() end them.
  EventLoopSleeper sleeper_;
  QPointer<QSocketNotifier> readNotifier_;
  // Bytes PullArrived read from the device itself. They are older than any
  // the toolkit reads later into its own buffer, so they are taken first.
  std::vector<uint8_t> pulled_ = std::vector<uint8_t>(kPortQueueSize);
  std::size_t pulledBegin_ = 0;
  std::size_t pulledEnd_ = 0;
  QElapsedTimer clock_;
};

}  // namespace s9
