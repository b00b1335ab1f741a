// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's port handling: "Change COM port", the Machine following
// the kind of line chosen, and the rate typed or picked in the baud box.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/link/BaudRates.h"
#include "gui/ChoosablePort.h"
#include "gui/main/CommandContext.h"

namespace s9gui {

// Asks for another port now, not at the next command, and opens it. Cancel
// keeps the port in force; with none in force it ends the command as a
// cancelled choice always does. Runs as a command of its own.
void ChangePort(const CommandContext& form, ChoosablePort& port);

// What the window keeps of the lines chosen.
struct ChosenLines {
  // The port whose samples the list pane shows (the last one put in force).
  std::optional<PortChoice> listed;
  // The serial rate while a MIDI line is in use: the one a serial port gets
  // again, and the one kept for the next run.
  int serialBaud = s9::kDefaultBaud;
};

// A port was chosen: the Machine follows its kind of line. A MIDI line runs
// at MIDI's rate on the chosen channel; a serial line gets back the rate it
// ran at before. `otherSampler` runs when the port is not the one whose
// samples are listed (the list and the catalog are the other sampler's), and
// `kindChanged` when the line is of the other kind (true: MIDI), before the
// port takes its rate.
void FollowChosenPort(s9::Machine& machine, const std::optional<PortChoice>& choice,
                      ChosenLines& lines, const std::function<void()>& otherSampler,
                      const std::function<void(bool midi)>& kindChanged);

// The flow-control option was set: the port follows it now, also while a
// command runs.
void ApplyFlowControlOption(const CommandContext& form);

// The rate in the baud box's text; the default rate for anything else.
int BaudOfText(const QString& text);

}  // namespace s9gui
