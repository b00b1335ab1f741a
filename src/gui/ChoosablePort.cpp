#include "gui/ChoosablePort.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <utility>

#include "gui/PortChooserDialog.h"
#include "qt/PortErrorText.h"

namespace s9gui {

namespace {

s9::SimulatedPort::Options LineOptions(VirtualLine line) {
  s9::SimulatedPort::Options options;
  options.paced = line != VirtualLine::kInstant;
  options.realTime = line == VirtualLine::kRealTime;
  // A session may move megabytes; nobody reads the log of sent bytes here.
  options.keepSentLog = line != VirtualLine::kRealTime;
  return options;
}

// True when the system has a device of that path now: a file that exists (a
// Linux or macOS device node), or a port the system lists by name or location
// (Windows' "COM3" is no file).
bool DeviceExists(const QString& device) {
  if (QFileInfo::exists(device)) {
    return true;
  }
  const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
  return std::any_of(ports.begin(), ports.end(), [&](const QSerialPortInfo& info) {
    return info.portName() == device || info.systemLocation() == device;
  });
}

}  // namespace

QString StoredPortText(const std::optional<PortChoice>& choice) {
  if (!choice) {
    return {};
  }
  return choice->virtualSampler ? QString::fromLatin1(kVirtualSamplerCaption) : choice->device;
}

std::optional<PortChoice> UsableStoredPort(const QString& text) {
  if (text == QString::fromLatin1(kVirtualSamplerCaption)) {
    return PortChoice::Virtual();
  }
  if (text.isEmpty() || !DeviceExists(text)) {
    return std::nullopt;
  }
  return PortChoice::Device(text);
}

ChoosablePort::ChoosablePort(PortChooser chooser, VirtualLine line)
    : chooser_(std::move(chooser)),
      line_(line),
      sampler_(s9::VirtualSampler::WithDemoContent()),
      simulated_(sampler_, LineOptions(line)),
      real_([this] { return std::optional<QString>(pendingDevice_); }) {
  simulated_.Configure(settings_);
  real_.Configure(settings_);
}

ChoosablePort::~ChoosablePort() = default;

bool ChoosablePort::Configure(const s9::PortSettings& settings) {
  const bool simulatedOk = simulated_.Configure(settings);
  const bool realOk = real_.Configure(settings);
  if (!simulatedOk || !realOk) {
    return false;
  }
  // The choice stays: the real port reopens the same device at the new
  // settings at its next use (it asks pendingDevice_ for it).
  settings_ = settings;
  return true;
}

void ChoosablePort::Restore(const PortChoice& choice) {
  Select(choice);
}

void ChoosablePort::ForgetChoice() {
  Close();
  choice_.reset();
}

void ChoosablePort::Choose() {
  if (choice_) {
    return;
  }
  std::optional<PortChoice> chosen = chooser_ ? chooser_(previous_) : std::nullopt;
  if (!chosen) {
    throw s9::PortError(s9::DescribeNoPortChosen());
  }
  Select(*chosen);
}

void ChoosablePort::Select(const PortChoice& choice) {
  previous_ = choice;
  if (!choice.virtualSampler) {
    // The real port keeps the device it opened last until it is configured
    // again; a new choice must reach it.
    real_.Configure(settings_);
    pendingDevice_ = choice.device;
  }
  choice_ = choice;
}

bool ChoosablePort::UsesVirtual() const {
  const std::optional<PortChoice>& which = choice_ ? choice_ : previous_;
  return which && which->virtualSampler;
}

s9::SerialPort& ChoosablePort::Active() {
  Choose();
  return Current();
}

s9::SerialPort& ChoosablePort::Current() {
  if (UsesVirtual()) {
    return simulated_;
  }
  return real_;
}

template <typename Op>
auto ChoosablePort::Run(Op op) -> decltype(op(std::declval<s9::SerialPort&>())) {
  s9::SerialPort& port = Active();
  if (&port == &simulated_) {
    return op(port);
  }
  try {
    return op(port);
  } catch (const s9::PortError&) {
    // A device that would not open is not kept (the real port has already
    // forgotten it): the next use asks the user again.
    if (real_.DeviceName().isEmpty()) {
      choice_.reset();
    }
    throw;
  }
}

void ChoosablePort::Open() {
  Run([](s9::SerialPort& p) { p.Open(); });
}

void ChoosablePort::Close() {
  simulated_.Close();
  real_.Close();
}

bool ChoosablePort::IsOpen() const {
  if (!choice_) {
    return false;
  }
  return choice_->virtualSampler ? simulated_.IsOpen() : real_.IsOpen();
}

std::size_t ChoosablePort::OutQueueUsed() {
  return Run([](s9::SerialPort& p) { return p.OutQueueUsed(); });
}

std::size_t ChoosablePort::OutQueueFree() {
  return Run([](s9::SerialPort& p) { return p.OutQueueFree(); });
}

std::size_t ChoosablePort::InQueueUsed() {
  return Run([](s9::SerialPort& p) { return p.InQueueUsed(); });
}

void ChoosablePort::FlushIn() {
  Run([](s9::SerialPort& p) { p.FlushIn(); });
}

void ChoosablePort::FlushOut() {
  Run([](s9::SerialPort& p) { p.FlushOut(); });
}

void ChoosablePort::Put(const uint8_t* bytes, std::size_t n) {
  Run([bytes, n](s9::SerialPort& p) { p.Put(bytes, n); });
}

bool ChoosablePort::TakeByte(uint8_t& byte) {
  return Run([&byte](s9::SerialPort& p) { return p.TakeByte(byte); });
}

void ChoosablePort::Pump() {
  Run([](s9::SerialPort& p) { p.Pump(); });
}

int64_t ChoosablePort::NowMs() {
  return Current().NowMs();
}

void ChoosablePort::WaitForBytes(std::size_t count, int64_t limitMs) {
  s9::SerialPort& port = Active();
  if (&port == &simulated_) {
    WaitForActivity(limitMs);
    return;
  }
  Run([count, limitMs](s9::SerialPort& p) { p.WaitForBytes(count, limitMs); });
}

void ChoosablePort::WaitForActivity(int64_t limitMs) {
  s9::SerialPort& port = Active();
  if (&port != &simulated_ || line_ != VirtualLine::kRealTime) {
    Run([limitMs](s9::SerialPort& p) { p.WaitForActivity(limitMs); });
    return;
  }
  // The simulated line on the wall clock would sleep the whole thread; sleep
  // on the event loop instead, until the next byte is due on the line, so that
  // the window keeps drawing and Escape gets through.
  simulated_.Pump();
  const int64_t now = simulated_.NowMs();
  int64_t until = now + std::max<int64_t>(limitMs, 0);
  const int64_t next = simulated_.NextEventMs();
  if (next >= 0) {
    // At least a millisecond, so a byte due within this one is not a busy loop.
    until = std::min(until, std::max(next, now + 1));
  }
  sleeper_.Sleep(until - now, true);
  simulated_.Pump();
}

void ChoosablePort::Delay(int64_t ms) {
  if (UsesVirtual() && line_ != VirtualLine::kRealTime) {
    simulated_.Delay(ms);
  } else if (UsesVirtual()) {
    sleeper_.Sleep(ms, false);
    simulated_.Pump();
  } else {
    real_.Delay(ms);
  }
}

void ChoosablePort::Interrupt() {
  simulated_.Interrupt();
  real_.Interrupt();
  sleeper_.Wake();
}

}  // namespace s9gui
