// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's catalog commands: "Get list of samples and programs",
// which logs the whole catalog (and offers to look for the sampler's rate
// when nothing answers), and "Receive sample from machine", which lists the
// samples to click on.
#pragma once

#include "gui/main/CommandContext.h"

namespace s9gui {

// Logs the sampler's catalog. Runs inside the command.
void ShowCatalog(const CommandContext& form);

// Lists the sampler's samples in the list pane. Runs inside the command.
void ListSamplesToReceive(const CommandContext& form);

}  // namespace s9gui
