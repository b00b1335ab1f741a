// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands that move samples and programs: receiving the
// sample clicked in the list, receiving every program into a .prg file, and
// sending files (chosen in the open dialog or dropped). Each runs through the
// runner; the work is the core's.
#pragma once

#include <QString>
#include <filesystem>
#include <vector>

#include "gui/main/CommandContext.h"

namespace s9gui {

// Receives the sample `index` (listed as `sampleName`) into a file the user
// chooses.
void ReceiveSample(const CommandContext& form, const QString& sampleName, int index);

// Receives every program the sampler holds into a .prg file the user chooses.
void ReceivePrograms(const CommandContext& form);

// The open dialog for the files to send; empty when cancelled.
std::vector<std::filesystem::path> ChooseSendFiles(const CommandContext& form);

// Sends the batch as one report: the panes are cleared once and every file's
// send adds to them. A batch that stops shows which file failed, why, and
// which files were not sent. Each file takes the busy guard itself.
void SendFiles(const CommandContext& form, const std::vector<std::filesystem::path>& files);

}  // namespace s9gui
