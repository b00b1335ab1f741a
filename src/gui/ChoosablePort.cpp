// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ChoosablePort.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "midi/LinePort.h"
#include "qt/PortErrorText.h"

namespace s9gui {

// Stored as it is (the settings name the port by it in every language); shown
// translated.
constexpr char kVirtualCaption[] =
    QT_TRANSLATE_NOOP("s9gui::PortChooserDialog", "Virtual S950 (built-in)");
static_assert(std::string_view(kVirtualCaption) == s9::kVirtualLineName,
              "the chooser's caption is how the settings keep the choice");
const char* const kVirtualSamplerCaption = kVirtualCaption;

namespace {

s9::SimulatedPort::Options LineOptions(VirtualLine line, std::function<void(int64_t)> sleep) {
  s9::SimulatedPort::Options options;
  options.paced = line != VirtualLine::kInstant;
  options.realTime = line == VirtualLine::kRealTime;
  // A session may move megabytes; nobody reads the log of sent bytes here.
  options.keepSentLog = line != VirtualLine::kRealTime;
  // The sampler's rate follows the port's only until it was moved
  // (ChoosablePort::Configure).
  options.samplerFollowsPort = false;
  // The line on the wall clock would sleep the whole thread; it sleeps on the
  // event loop instead, so that the window keeps drawing and Escape gets
  // through.
  if (options.realTime) {
    options.sleep = std::move(sleep);
  }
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

std::unique_ptr<s9::SerialPort> OpenMidiLine(const QString& line) {
  return s9::MakeLinePort(s9::LineDescription::Midi(line.toStdString()));
}

}  // namespace

bool IsCompleteMidiLineName(const QString& name) {
  return s9::IsCompleteMidiLineName(name.toStdString());
}

std::optional<PortChoice> TypedPortChoice(const QString& text, int channel) {
  const std::string typed = text.toStdString();
  if (typed.empty()) {
    return std::nullopt;
  }
  // Whatever else is typed is a device's path, the virtual S950's caption too.
  if (!s9::IsMidiLineName(typed)) {
    return PortChoice::Device(typed);
  }
  if (!s9::IsCompleteMidiLineName(typed)) {
    return std::nullopt;
  }
  return PortChoice::Midi(typed, channel);
}

QString StoredPortText(const std::optional<PortChoice>& choice) {
  return choice ? QString::fromStdString(s9::LineText(*choice)) : QString();
}

std::optional<PortChoice> UsableStoredPort(const QString& text, int midiChannel) {
  std::optional<PortChoice> line = s9::ParseLineText(text.toStdString(), midiChannel);
  if (line && line->IsSerial() && !DeviceExists(text)) {
    return std::nullopt;
  }
  return line;
}

ChoosablePort::ChoosablePort(PortChooser chooser, VirtualLine line)
    : chooser_(std::move(chooser)),
      line_(line),
      sampler_(s9::VirtualSampler::WithDemoContent()),
      // The virtual S950's port and the one serial port, which opens whichever
      // device is chosen, last as long as the window: the virtual sampler
      // keeps its memory across choices, and both follow every rate.
      simulated_(s9::MakeLinePort(
          s9::LineDescription::Virtual(),
          {.sampler = &sampler_,
           .simulated = LineOptions(line, [this](int64_t ms) { sleeper_.Sleep(ms, true); }),
           .notice = {},
           .device = {}})),
      real_(
          s9::MakeLinePort(s9::LineDescription::Device({}),
                           {.sampler = nullptr,
                            .simulated = {},
                            .notice = {},
                            .device = [this] { return std::optional<QString>(pendingDevice_); }})),
      midiOpener_(OpenMidiLine) {
  simulated_->Configure(settings_);
  real_->Configure(settings_);
  FollowPortRate();
}

void ChoosablePort::FollowPortRate() {
  if (sampler_.Baud() == followedBaud_ || followedBaud_ == 0) {
    followedBaud_ = static_cast<uint32_t>(settings_.baud);
    sampler_.SetBaud(followedBaud_);
  }
}

ChoosablePort::~ChoosablePort() = default;

int ChoosablePort::Baud() const {
  return UsesMidi() ? s9::kMidiBaud : settings_.baud;
}

bool ChoosablePort::Configure(const s9::PortSettings& settings) {
  // A MIDI cable has one rate; asking it for another is refused, as a serial
  // port refuses a rate it cannot make.
  if (UsesMidi() && settings.baud != s9::kMidiBaud) {
    return false;
  }
  const bool simulatedOk = simulated_->Configure(settings);
  const bool realOk = real_->Configure(settings);
  if (!simulatedOk || !realOk) {
    return false;
  }
  // The choice stays: the real port reopens the same device at the new
  // settings at its next use (it asks pendingDevice_ for it).
  settings_ = settings;
  FollowPortRate();
  if (midi_) {
    midi_->Configure(MidiSettings());
  }
  return true;
}

s9::PortSettings ChoosablePort::MidiSettings() const {
  s9::PortSettings settings = settings_;
  settings.baud = s9::kMidiBaud;
  return settings;
}

void ChoosablePort::SetMidiOpener(MidiOpener opener) {
  midi_.reset();
  midiOpener_ = std::move(opener);
}

void ChoosablePort::Restore(const PortChoice& choice) {
  Select(choice);
}

void ChoosablePort::ForgetChoice() {
  Close();
  choice_.reset();
}

bool ChoosablePort::ChangeChoice() {
  std::optional<PortChoice> chosen = chooser_ ? chooser_(previous_) : std::nullopt;
  if (!chosen) {
    return false;
  }
  ForgetChoice();
  Select(*chosen);
  return true;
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
  // The MIDI line of an earlier choice is let go (its device, or its JACK
  // client); the chosen one is made at its first use.
  midi_.reset();
  previous_ = choice;
  if (choice.IsSerial()) {
    // The real port keeps the device it opened last until it is configured
    // again; a new choice must reach it.
    real_->Configure(settings_);
    pendingDevice_ = QString::fromStdString(choice.device);
  }
  choice_ = choice;
  if (choiceHandler_) {
    choiceHandler_();
  }
}

bool ChoosablePort::UsesVirtual() const {
  const std::optional<PortChoice>& which = choice_ ? choice_ : previous_;
  return which && which->IsVirtual();
}

bool ChoosablePort::UsesMidi() const {
  const std::optional<PortChoice>& which = choice_ ? choice_ : previous_;
  return which && which->IsMidi();
}

s9::SerialPort& ChoosablePort::MidiPort() {
  if (!midi_) {
    const std::optional<PortChoice>& which = choice_ ? choice_ : previous_;
    try {
      midi_ = midiOpener_(QString::fromStdString(which->device));
    } catch (const s9::PortError&) {
      // A name that names no line is not kept: the next use asks again.
      choice_.reset();
      throw;
    }
    midi_->Configure(MidiSettings());
  }
  return *midi_;
}

s9::SerialPort& ChoosablePort::Active() {
  Choose();
  return Current();
}

s9::SerialPort& ChoosablePort::Current() {
  if (UsesVirtual()) {
    return *simulated_;
  }
  if (UsesMidi()) {
    return MidiPort();
  }
  return *real_;
}

template <typename Op>
auto ChoosablePort::Run(Op op) -> decltype(op(std::declval<s9::SerialPort&>())) {
  s9::SerialPort& port = Active();
  if (&port == simulated_.get()) {
    return op(port);
  }
  try {
    return op(port);
  } catch (const s9::PortError&) {
    // A device that would not open is not kept (the real port has already
    // forgotten it): the next use asks the user again.
    if (&port == midi_.get() ? !midi_->IsOpen() : realPort().DeviceName().isEmpty()) {
      choice_.reset();
    }
    throw;
  }
}

void ChoosablePort::Open() {
  Run([](s9::SerialPort& p) { p.Open(); });
}

void ChoosablePort::Close() {
  simulated_->Close();
  real_->Close();
  if (midi_) {
    midi_->Close();
  }
}

bool ChoosablePort::IsOpen() const {
  if (!choice_) {
    return false;
  }
  if (choice_->IsMidi()) {
    return midi_ && midi_->IsOpen();
  }
  return choice_->IsVirtual() ? simulated_->IsOpen() : real_->IsOpen();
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
  if (&port == simulated_.get()) {
    WaitForActivity(limitMs);
    return;
  }
  Run([count, limitMs](s9::SerialPort& p) { p.WaitForBytes(count, limitMs); });
}

void ChoosablePort::WaitForActivity(int64_t limitMs) {
  // The virtual line on the wall clock sleeps on the event loop (LineOptions).
  Run([limitMs](s9::SerialPort& p) { p.WaitForActivity(limitMs); });
}

void ChoosablePort::Delay(int64_t ms) {
  if (UsesVirtual() && line_ != VirtualLine::kRealTime) {
    simulated_->Delay(ms);
  } else if (UsesVirtual()) {
    sleeper_.Sleep(ms, false);
    simulated_->Pump();
  } else if (UsesMidi()) {
    MidiPort().Delay(ms);
  } else {
    real_->Delay(ms);
  }
}

void ChoosablePort::Interrupt() {
  simulated_->Interrupt();
  real_->Interrupt();
  if (midi_) {
    midi_->Interrupt();
  }
  sleeper_.Wake();
}

}  // namespace s9gui
