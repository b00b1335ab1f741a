// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's backup commands: "Back up the sampler…", "Restore a
// backup…", and the search for the sampler's rate offered when the catalog
// gets no answer. The work is the core's (core/backup); this is only the
// window's side of it: the folder dialog, the questions, the item progress in
// the status bar and the failure boxes.
#pragma once

#include <QString>
#include <functional>

class QMainWindow;

namespace s9 {
class Frontend;
class Machine;
struct UserOptions;
}  // namespace s9

namespace s9gui {

class CommandRunner;
class CommandWindow;
class Prompts;

// What the main window hands to its backup commands. All of it belongs to the
// main window, which outlives every command it runs.
struct BackupContext {
  // The dialogs' parent; its status bar shows the item under way.
  QMainWindow& window;
  // Whose commands these are, for the runner.
  CommandWindow& commands;
  // The main window's log and message boxes.
  s9::Frontend& log;
  s9::Machine& machine;
  // The options of the menu: how samples are saved, how files are sent.
  const s9::UserOptions& options;
  Prompts& prompts;
  CommandRunner& runner;
  // A failure box: the headline and why.
  std::function<void(const QString& headline, const QString& reason)> reportFailure;
  // While on, a command's start leaves the panes as they are (KeepPanes).
  std::function<void(bool keep)> keepPanes;
};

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
