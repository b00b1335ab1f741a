// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's backup commands: "Back up the sampler…", "Restore a
// backup…", and the search for the sampler's rate offered when the catalog
// gets no answer. The work is the core's (core/backup); this is only the
// window's side of it: the folder dialog, the questions, the item progress in
// the status bar and the failure boxes.
#pragma once

#include <QString>

#include "gui/main/CommandContext.h"

namespace s9gui {

// The backup commands take what every command of the main window takes.
using BackupContext = CommandContext;

// Asks for a folder and backs up everything the sampler holds into it. A
// folder that holds a backup or other files is used only when the user
// agrees to replace them.
void BackUpTheSampler(const BackupContext& form);

// Asks for a backup folder, checks the backup, asks whether to put it into
// the sampler, and sends it.
void RestoreABackup(const BackupContext& form);

enum class RateSearch {
  kFound,     // the port and the baud box stay at the rate found
  kDeclined,  // the user said no, or stopped the search
  kReported,  // nothing answered: the failure box has said what to check
};

// After the catalog request got no answer at the current rate: offers to try
// the other rates ("The sampler did not answer at 38400 baud. Try the other
// rates?") and tries them. Runs inside the catalog command.
RateSearch OfferRateSearch(const BackupContext& form);

}  // namespace s9gui
