// The main window's one serial port: a real device or the built-in virtual
// S950, whichever the user picks.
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
// be received again, as on the real machine.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/link/SerialPort.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "qt/EventLoopSleeper.h"
#include "qt/QtSerialPort.h"

namespace s9gui {

// What the user picked: the virtual S950, or a serial device by its path.
struct PortChoice {
  bool virtualSampler = false;
  QString device;

  static PortChoice Virtual() { return {true, {}}; }
  static PortChoice Device(const QString& path) { return {false, path}; }
  bool operator==(const PortChoice&) const = default;
};

// How a choice is kept with the other settings: the device path, or the
// caption of the virtual S950 (which no device path looks like); empty for none.
QString StoredPortText(const std::optional<PortChoice>& choice);
// The choice a stored text names, when it can still be used: the virtual S950,
// or a device that exists now. A device that has gone (an adapter unplugged,
// a pseudo-terminal of an earlier run) gives nothing, so the first command
// asks.
std::optional<PortChoice> UsableStoredPort(const QString& text);

// Asks the user for a port, with the previous choice (if any) preselected;
// nothing when the user cancelled.
using PortChooser = std::function<std::optional<PortChoice>(const std::optional<PortChoice>&)>;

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
  int Baud() const override { return settings_.baud; }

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
  // Closes the port and forgets the choice: the next use asks ("Change COM
  // port"), with the forgotten choice preselected.
  void ForgetChoice();
  // The last choice made, which the chooser preselects.
  const std::optional<PortChoice>& PreviousChoice() const { return previous_; }
  const s9::PortSettings& Settings() const { return settings_; }

  s9::VirtualSampler& virtualSampler() { return sampler_; }
  s9::SimulatedPort& virtualPort() { return simulated_; }
  s9::QtSerialPort& realPort() { return real_; }

 private:
  // The port to use now; asks for the choice first when none is in force.
  s9::SerialPort& Active();
  void Choose();
  void Select(const PortChoice& choice);
  // The port of the choice in force, else of the last choice, without asking.
  s9::SerialPort& Current();
  bool UsesVirtual() const;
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
  s9::SimulatedPort simulated_;
  // The device the real port opens; the real port asks for it when it opens.
  QString pendingDevice_;
  s9::QtSerialPort real_;
  // Waits on the virtual line run on the window's event loop; Interrupt ends them.
  s9::EventLoopSleeper sleeper_;
};

}  // namespace s9gui
