// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/QtSerialPort.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "core/link/Machine.h"
#include "qt/AdapterLatency.h"
#include "qt/PortErrorText.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace s9 {

namespace {

// The toolkit takes a bare name such as ttyUSB0 for a device under /dev.
QString SystemLocation(const QString& device) {
  return device.startsWith('/') ? device : QStringLiteral("/dev/") + device;
}

// Gathers what the user needs to know about a device that would not open.
std::string OpenFailureText(const QString& device, QSerialPort::SerialPortError error,
                            const QString& errorString) {
  const QString location = SystemLocation(device);
  bool exists = QFile::exists(location);
  bool readWritable = exists;
  std::string group;
#ifdef Q_OS_UNIX
  const QByteArray path = QFile::encodeName(location);
  struct stat info {};
  exists = ::stat(path.constData(), &info) == 0;
  // access() checks the real user, who is the one to join the group.
  readWritable = exists && ::access(path.constData(), R_OK | W_OK) == 0;
  if (exists) {
    if (const struct group* owner = ::getgrgid(info.st_gid)) {
      group = GroupWorthJoining(owner->gr_name,
                                (info.st_mode & S_IRGRP) != 0 && (info.st_mode & S_IWGRP) != 0);
    }
  }
#endif
  return DescribeOpenFailure(ClassifyOpenFailure(error, exists, readWritable), device.toStdString(),
                             group, errorString.toStdString());
}

// True when something other than a device is at the path (a file, a folder):
// the toolkit would open a file and fail later with a baffling message.
bool IsNoDevice(const QString& device) {
#ifdef Q_OS_UNIX
  struct stat info {};
  const QByteArray path = QFile::encodeName(SystemLocation(device));
  return ::stat(path.constData(), &info) == 0 && !S_ISCHR(info.st_mode);
#else
  Q_UNUSED(device);
  return false;
#endif
}

// The link's inactivity limit for a rate: how long closing waits for the line
// to take the bytes that are still queued.
// How late an adapter may hand on bytes that have crossed the line.
constexpr int64_t kAdapterDeliveryMs = 1;
// The longest time the device goes unwatched while a block arrives: a device
// that fails meanwhile is noticed no later than this.
constexpr int64_t kLongestUnwatchedMs = 50;

int64_t SilenceLimitMs(int baud) {
  return LinkTimeoutSeconds(baud) * 1000LL;
}

}  // namespace

QtSerialPort::QtSerialPort(DeviceChooser chooser) : chooser_(std::move(chooser)) {
  clock_.start();
  QObject::connect(&serial_, &QSerialPort::readyRead, &serial_, [this] { sleeper_.Wake(); });
  QObject::connect(&serial_, &QSerialPort::bytesWritten, &serial_, [this] { sleeper_.Wake(); });
  QObject::connect(&serial_, &QSerialPort::errorOccurred, &serial_,
                   [this](QSerialPort::SerialPortError error) { OnError(error); });
}

QtSerialPort::~QtSerialPort() {
  Close();
}

bool QtSerialPort::Configure(const PortSettings& settings) {
  if (settings.baud <= 0) {
    return false;
  }
  Close();
  settings_ = settings;
  device_.reset();
  return true;
}

void QtSerialPort::Open() {
  if (failure_) {
    const std::string text = std::move(*failure_);
    failure_.reset();
    if (serial_.isOpen()) {
      serial_.close();
    }
    throw PortError(text);
  }
  if (serial_.isOpen()) {
    return;
  }
  if (!device_) {
    device_ = chooser_ ? chooser_() : std::nullopt;
    if (!device_) {
      throw PortError(DescribeNoPortChosen());
    }
  }
  if (IsNoDevice(*device_)) {
    const std::string text = DescribeNotSerialDevice(device_->toStdString());
    device_.reset();
    throw PortError(text);
  }
  serial_.setPortName(*device_);
  serial_.setBaudRate(settings_.baud);
  serial_.setDataBits(QSerialPort::Data8);
  serial_.setParity(QSerialPort::NoParity);
  serial_.setStopBits(QSerialPort::OneStop);
  serial_.setFlowControl(settings_.hardwareFlowControl ? QSerialPort::HardwareControl
                                                       : QSerialPort::NoFlowControl);
  serial_.setReadBufferSize(static_cast<qint64>(kPortQueueSize));
  if (!serial_.open(QIODevice::ReadWrite)) {
    const std::string text = OpenFailureText(*device_, serial_.error(), serial_.errorString());
    // A wrong choice is not kept: the next use asks again.
    device_.reset();
    throw PortError(text);
  }
  // With RTS/CTS flow control the driver raises and drops RTS itself (it drops
  // it when its receive buffer fills), so the line is set by hand only without
  // it. A pseudo-terminal has no modem lines and refuses; that is harmless.
  if (!settings_.hardwareFlowControl) {
    serial_.setRequestToSend(settings_.rts);
    serial_.clearError();
  }
#ifdef Q_OS_LINUX
  // Once per open: a USB-serial adapter's latency timer slows every packet.
  const AdapterLatency latency = CheckAdapterLatency(device_->toStdString(), settings_.baud);
  if (notice_ && !latency.notice.empty()) {
    // One log line each, as the log pane and the CLI show lines.
    std::string_view rest = latency.notice;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      notice_(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
#endif
}

void QtSerialPort::Close() {
  HandOverQueuedBytes();
  pulledBegin_ = pulledEnd_ = 0;
  failure_.reset();
  if (serial_.isOpen()) {
    serial_.close();
  }
}

void QtSerialPort::HandOverQueuedBytes() {
  // The toolkit drops what its write buffer holds when the device closes.
  // The link empties the transmit queue at the end of every command
  // (Machine::DrainTransmit, which reports bytes that never left), so this
  // finds bytes only when a port is closed in the middle of an exchange. They
  // are handed to the driver while the line keeps taking them; the driver
  // itself sends what it holds before the device closes.
  if (!serial_.isOpen() || failure_) {
    return;
  }
  const int limitMs = static_cast<int>(SilenceLimitMs(settings_.baud));
  while (serial_.bytesToWrite() > 0 && serial_.waitForBytesWritten(limitMs)) {
  }
  if (const qint64 left = serial_.bytesToWrite(); left > 0) {
    qWarning("s9link: %lld bytes were never sent: the line stopped taking them.",
             static_cast<long long>(left));
  }
}

bool QtSerialPort::IsOpen() const {
  return serial_.isOpen();
}

int QtSerialPort::Baud() const {
  return settings_.baud;
}

std::size_t QtSerialPort::OutQueueUsed() {
  Open();
  return static_cast<std::size_t>(serial_.bytesToWrite());
}

std::size_t QtSerialPort::OutQueueFree() {
  const std::size_t used = OutQueueUsed();
  return used >= kPortQueueSize ? 0 : kPortQueueSize - used;
}

std::size_t QtSerialPort::InQueueUsed() {
  Open();
  // The driver is asked only when the queue is empty: a receive asks again
  // each time it has taken what was there, and a system call for every few
  // bytes would cost more than the rest of the work on the packet.
  if (PulledLeft() == 0 && serial_.bytesAvailable() == 0) {
    PullArrived();
  }
  return PulledLeft() + static_cast<std::size_t>(serial_.bytesAvailable());
}

void QtSerialPort::FlushIn() {
  Open();
  pulledBegin_ = pulledEnd_ = 0;
  serial_.clear(QSerialPort::Input);
}

void QtSerialPort::FlushOut() {
  Open();
  serial_.clear(QSerialPort::Output);
}

void QtSerialPort::Put(const uint8_t* bytes, std::size_t n) {
  if (n > OutQueueFree()) {
    throw std::length_error("more bytes than the transmit queue has room for");
  }
  const char* data = reinterpret_cast<const char*>(bytes);
  auto size = static_cast<qint64>(n);
#ifdef Q_OS_UNIX
  // With nothing queued before them, the bytes go straight to the driver: the
  // sampler is waiting for them, and the toolkit would hand them over only at
  // its next event-loop turn. What the driver cannot take now is queued.
  if (serial_.bytesToWrite() == 0 && size > 0) {
    const ssize_t written = ::write(static_cast<int>(serial_.handle()), data, n);
    if (written > 0) {
      data += written;
      size -= written;
    } else if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      throw PortError(DescribeLostPort(DeviceName().toStdString()));
    }
  }
  if (size == 0) {
    return;
  }
#endif
  if (serial_.write(data, size) != size) {
    throw PortError(DescribeLostPort(DeviceName().toStdString()));
  }
}

bool QtSerialPort::TakeByte(uint8_t& byte) {
  Open();
  if (PulledLeft() == 0 && serial_.bytesAvailable() == 0) {
    PullArrived();
  }
  if (PulledLeft() > 0) {
    byte = pulled_[pulledBegin_++];
    return true;
  }
  char c = 0;
  if (!serial_.getChar(&c)) {
    return false;
  }
  byte = static_cast<uint8_t>(c);
  return true;
}

void QtSerialPort::Pump() {
  Open();
#ifdef Q_OS_UNIX
  // The toolkit hands queued bytes to the driver from its event loop; flush()
  // does it now. Only while the driver has room: a write that would block is
  // reported as a resource error, the same as a vanished device.
  if (serial_.bytesToWrite() > 0) {
    pollfd writable{static_cast<int>(serial_.handle()), POLLOUT, 0};
    if (::poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0) {
      serial_.flush();
    }
  }
#endif
  // Received bytes need no moving here: InQueueUsed and TakeByte fetch them
  // from the driver whenever the queue is empty.
}

void QtSerialPort::PullArrived() {
  pulledBegin_ = pulledEnd_ = 0;
#ifdef Q_OS_UNIX
  // Bytes that the driver holds but the event loop has not read yet, in one
  // read of the non-blocking device. Nothing there is not an error; a device
  // that failed is reported by the toolkit, whose watch sees the same failure
  // at the next wait.
  const ssize_t n = ::read(static_cast<int>(serial_.handle()), pulled_.data(), pulled_.size());
  if (n > 0) {
    pulledEnd_ = static_cast<std::size_t>(n);
  }
#endif
}

int64_t QtSerialPort::NowMs() {
  return clock_.elapsed();
}

void QtSerialPort::WaitForActivity(int64_t limitMs) {
  Open();
  sleeper_.Sleep(limitMs, true);
}

void QtSerialPort::WaitForBytes(std::size_t count, int64_t limitMs) {
  Open();
  // A USB-serial adapter hands bytes on every millisecond or so, and waking
  // for each handful costs more than the rest of a transfer's work. Bytes
  // cannot come faster than the line's rate: while the rest of a block is
  // still on the line, the device is left unwatched (window events, timers
  // and Interrupt() still end the sleep), and what arrived meanwhile is read
  // afterwards. The last millisecond's bytes are awaited as usual, so the
  // block is taken the moment it is whole. The timer counts whole
  // milliseconds: rounding to the nearest one still wakes at least half a
  // millisecond before the last byte can come.
  const int64_t lineUs = LineTimeUs(static_cast<int64_t>(count), settings_.baud);
  const int64_t unwatchedMs = (lineUs - kAdapterDeliveryMs * 1000 + 500) / 1000;
  const int64_t quietMs = std::min({unwatchedMs, limitMs, kLongestUnwatchedMs});
  QSocketNotifier* notifier = quietMs > 0 ? ReadNotifier() : nullptr;
  if (notifier == nullptr || !notifier->isEnabled()) {
    WaitForActivity(limitMs);
    return;
  }
  notifier->setEnabled(false);
  sleeper_.Sleep(quietMs, true);
  // The device may have closed meanwhile (a failure), taking its notifier.
  if (readNotifier_ && serial_.isOpen()) {
    readNotifier_->setEnabled(true);
  }
}

QSocketNotifier* QtSerialPort::ReadNotifier() {
  // The toolkit keeps its watch as a child of the port, and replaces it when
  // the device opens again.
  if (!readNotifier_) {
    for (QSocketNotifier* child : serial_.findChildren<QSocketNotifier*>()) {
      if (child->type() == QSocketNotifier::Read) {
        readNotifier_ = child;
        break;
      }
    }
  }
  return readNotifier_;
}

void QtSerialPort::Delay(int64_t ms) {
  sleeper_.Sleep(ms, false);
}

void QtSerialPort::Interrupt() {
  sleeper_.Wake();
}

void QtSerialPort::OnError(QSerialPort::SerialPortError error) {
  // A USB adapter pulled out makes reads fail with EIO (a resource error) or
  // read end-of-file from the hung-up line (a read error). Errors of other
  // kinds come from operations a pseudo-terminal refuses, such as setting RTS,
  // and leave the device working.
  if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
      error != QSerialPort::WriteError) {
    return;
  }
  if (!serial_.isOpen() || failure_) {
    return;
  }
  failure_ = DescribeLostPort(DeviceName().toStdString());
  sleeper_.Wake();
  // A hung-up line stays readable, so the toolkit's read notifier would fire
  // without end. Close the device once the notifier's handler has returned;
  // the next operation throws the failure.
  QTimer::singleShot(0, &serial_, [this] {
    if (failure_ && serial_.isOpen()) {
      serial_.close();
    }
  });
}

}  // namespace s9
