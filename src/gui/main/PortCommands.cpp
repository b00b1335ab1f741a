// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/PortCommands.h"

#include <cstdint>

#include "core/link/BaudRates.h"
#include "core/link/LineDescription.h"
#include "core/link/Machine.h"
#include "core/link/SerialPort.h"
#include "core/op/UserOptions.h"
#include "gui/CommandRunner.h"
#include "qt/PortErrorText.h"

namespace s9gui {

void ChangePort(const CommandContext& form, ChoosablePort& port) {
  s9::Machine& m = form.machine;
  const CommandRunner::Outcome outcome =
      form.runner.Run(form.commands, "MenuChangeComPortClick()", [&] {
        if (!port.ChangeChoice()) {
          if (port.Choice()) {
            return;
          }
          throw s9::PortError(s9::DescribeNoPortChosen());
        }
        m.ConfigurePort(m.Baud());
        port.Open();
      });
  if (outcome == CommandRunner::Outcome::kFailed) {
    form.reportFailure({}, {});
  }
}

void FollowChosenPort(s9::Machine& machine, const std::optional<PortChoice>& choice,
                      ChosenLines& lines, const std::function<void()>& otherSampler,
                      const std::function<void(bool midi)>& kindChanged) {
  s9::Machine& m = machine;
  if (lines.listed && choice != lines.listed) {
    // A click in the list would receive whatever the new sampler holds at
    // that index.
    otherSampler();
  }
  lines.listed = choice;
  const bool midi = choice && choice->IsMidi();
  const bool wasMidi = m.MidiLine();
  s9::UseLine(m, choice.value_or(PortChoice()));
  if (midi == wasMidi) {
    return;
  }
  if (midi) {
    lines.serialBaud = m.Baud();
  }
  kindChanged(midi);
  // Nothing is open yet on the line just chosen, also when a command asked
  // for it at its first use: the rate can change under it.
  m.ConfigurePort(midi ? s9::kMidiBaud : lines.serialBaud);
}

void ApplyFlowControlOption(const CommandContext& form) {
  s9::Machine& m = form.machine;
  m.SetForceHardwareFlowControl(form.options.forceHardwareFlowControl);
  // From 50000 baud up flow control is on anyway; below, the port must be set
  // up again for the option to take effect.
  if (m.Baud() < s9::kHardwareFlowControlBaud) {
    form.runner.RunReported("ConfigurePort()", [&] { m.ConfigurePort(m.Baud()); });
  }
}

int BaudOfText(const QString& text) {
  bool isNumber = false;
  const int baud = text.trimmed().toInt(&isNumber, 10);
  return isNumber ? baud : s9::kDefaultBaud;
}

}  // namespace s9gui
