// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's one serial port: a real device, a MIDI line or the
// built-in virtual S950, whichever the user picks.
//
// It asks which one to use at the first use when no choice is in force (at the
// first command of a run, unless the choice of the last run was restored, and
// after "Change COM port" forgot it) and keeps the answer: a new baud rate or
// the flow-control option reconfigure the chosen device, they do not ask
// again. A cancelled choice throws PortError, which reaches the running
// command like any other port failure; so does a device that will not open,
// which is then forgotten so that the next use asks. Configure goes to both
// ends, so either is ready at the rate the user chose.
//
// The virtual S950 keeps its memory for the whole run: a sample sent to it can
// be received again, as on the real machine. Its rate follows the rate the
// user sets here, as a user would set the front panel to match, until the
// overall settings move it to another: from then on it runs at its own rate
// and hears nothing sent at any other, as a real sampler and s9link-sim do.
//
// A MIDI line runs at MIDI's own rate whatever the user's baud rate: the port
// reports that rate, and refuses any other while the line is chosen. The
// main window is told of every choice put in force, so that its baud box and
// the Machine follow the kind of line.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/link/LineDescription.h"
#include "core/link/SerialPort.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "qt/EventLoopSleeper.h"
#include "qt/QtSerialPort.h"

namespace s9gui {

// The exclusive channels a sampler can be set to, as the user counts them;
// a MIDI line starts on the sampler's own default, 1.
constexpr int kFirstMidiChannel = s9::kFirstExclusiveChannel;
constexpr int kLastMidiChannel = s9::kLastExclusiveChannel;
constexpr int kDefaultMidiChannel = s9::kDefaultExclusiveChannel;

// The virtual S950's name: its caption in the port chooser's list, and how the
// choice of it is kept with the settings (s9::kVirtualLineName).
extern const char* const kVirtualSamplerCaption;

// What the user picked: the virtual S950, a serial device by its path, or a
// MIDI line by its name ("hw:1,0,0", "jack:CLIENT") with the exclusive
// channel the sampler answers on. The rate and the flow control are the baud
// box's and the menu's: a choice leaves them at their defaults.
using PortChoice = s9::LineDescription;

// A MIDI line name with something after its "hw:" or "jack:": one that can
// be opened, or said not to be there.
bool IsCompleteMidiLineName(const QString& name);

// What a typed device or MIDI line name chooses, on `channel` for a MIDI line;
// nothing for a MIDI line name still being typed ("hw:") and for no text.
std::optional<PortChoice> TypedPortChoice(const QString& text, int channel);

// How a choice is kept with the other settings: the device path or MIDI line
// name, or the caption of the virtual S950 (which neither looks like); empty
// for none. A MIDI line's channel is kept beside it.
QString StoredPortText(const std::optional<PortChoice>& choice);
// The choice a stored text names, when it can still be used: the virtual S950,
// a device that exists now, or a MIDI line on the stored channel (a channel
// out of range gives the default). A device that has gone (an adapter
// unplugged, a pseudo-terminal of an earlier run) gives nothing, so the first
// command asks. A MIDI line is not looked for: that takes the sound system's
// time at every start, and a line that has gone says so at the first command,
// which then forgets it.
std::optional<PortChoice> UsableStoredPort(const QString& text,
                                           int midiChannel = kDefaultMidiChannel);

// Asks the user for a port, with the previous choice (if any) preselected;
// nothing when the user cancelled.
using PortChooser = std::function<std::optional<PortChoice>(const std::optional<PortChoice>&)>;

// Makes the port of a MIDI line; the line opens at the port's first use.
using MidiOpener = std::function<std::unique_ptr<s9::SerialPort>(const QString& line)>;

// How the virtual S950's line behaves.
enum class VirtualLine {
  // Bytes take the time they would on a real cable at the configured rate, on
  // the wall clock; waits run the window's event loop. What the user sees.
  kRealTime,
  // Bytes take their line time on a virtual clock; waits cost no real time.
  kPacedVirtualTime,
  // Bytes arrive at once on a virtual clock. For tests.
  kInstant,
};

class ChoosablePort final : public s9::SerialPort {
 public:
  ChoosablePort(PortChooser chooser, VirtualLine line);
  ~ChoosablePort() override;

  ChoosablePort(const ChoosablePort&) = delete;
  ChoosablePort& operator=(const ChoosablePort&) = delete;

  bool Configure(const s9::PortSettings& settings) override;
  void Open() override;
  void Close() override;
  bool IsOpen() const override;
  // MIDI's rate while a MIDI line is chosen, else the configured rate.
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

  // The choice in force; nothing before the first use, after ForgetChoice and
  // after a chosen device would not open.
  const std::optional<PortChoice>& Choice() const { return choice_; }
  // Puts a choice in force without asking (the one the last run used).
  void Restore(const PortChoice& choice);
  // Closes the port and forgets the choice: the next use asks, with the
  // forgotten choice preselected.
  void ForgetChoice();
  // Asks for a port now ("Change COM port"), the last choice preselected. A
  // port chosen takes the place of the one in force (which closes); Cancel
  // keeps the one in force as it was, and gives false.
  bool ChangeChoice();
  // The last choice made, which the chooser preselects.
  const std::optional<PortChoice>& PreviousChoice() const { return previous_; }
  const s9::PortSettings& Settings() const { return settings_; }
  // Called each time a choice is put in force (restored or made by the user).
  void SetChoiceHandler(std::function<void()> handler) { choiceHandler_ = std::move(handler); }
  // How MIDI lines are opened; by default through the one factory of ports
  // (midi/LinePort.h), over the ALSA and JACK backends.
  void SetMidiOpener(MidiOpener opener);

  s9::VirtualSampler& virtualSampler() { return sampler_; }
  s9::SimulatedPort& virtualPort() { return static_cast<s9::SimulatedPort&>(*simulated_); }
  s9::QtSerialPort& realPort() { return static_cast<s9::QtSerialPort&>(*real_); }

 private:
  // Sets the virtual S950 to this port's rate, unless its rate was moved.
  void FollowPortRate();
  // The port to use now; asks for the choice first when none is in force.
  s9::SerialPort& Active();
  void Choose();
  void Select(const PortChoice& choice);
  // The port of the choice in force, else of the last choice, without asking.
  s9::SerialPort& Current();
  bool UsesVirtual() const;
  bool UsesMidi() const;
  // The port of the chosen MIDI line, made at its first use.
  s9::SerialPort& MidiPort();
  // The settings with MIDI's rate, the one rate a MIDI line runs at.
  s9::PortSettings MidiSettings() const;
  // Runs an operation on the active port. A device that would not open is
  // forgotten, so that the next use asks again.
  template <typename Op>
  auto Run(Op op) -> decltype(op(std::declval<s9::SerialPort&>()));

  PortChooser chooser_;
  VirtualLine line_;
  s9::PortSettings settings_;
  std::optional<PortChoice> choice_;
  std::optional<PortChoice> previous_;

  s9::VirtualSampler sampler_;
  // Made by the one factory of ports (midi/LinePort.h): a SimulatedPort.
  std::unique_ptr<s9::SerialPort> simulated_;
  // The rate last given to the virtual S950 to follow this port's; once its
  // rate differs, a settings message has moved it and it follows no more.
  uint32_t followedBaud_ = 0;
  // The device the real port opens; the real port asks for it when it opens.
  QString pendingDevice_;
  // Made by the same factory: a QtSerialPort.
  std::unique_ptr<s9::SerialPort> real_;
  MidiOpener midiOpener_;
  std::unique_ptr<s9::SerialPort> midi_;
  std::function<void()> choiceHandler_;
  // Waits on the virtual line run on the window's event loop; Interrupt ends them.
  s9::EventLoopSleeper sleeper_;
};

}  // namespace s9gui
