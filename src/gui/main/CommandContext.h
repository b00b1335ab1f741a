// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window hands to the commands it runs: its log and boxes, the
// sampler, the options of the menu, the prompts and the runner. All of it
// belongs to the main window, which outlives every command it runs. The
// commands never see the window's widgets; what they show in the list pane
// goes through MainPanes.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMainWindow;

namespace s9 {
class Frontend;
class Machine;
struct NamedIndex;
struct UserOptions;
}  // namespace s9

namespace s9gui {

class CommandRunner;
class CommandWindow;
class Prompts;

// The main window's panes, as the commands fill them.
class MainPanes {
 public:
  // Empties the list of samples and the log, also while a batch keeps them.
  virtual void ClearPanesNow() = 0;
  // Lists the sampler's samples, each under its number.
  virtual void ListSamples(const std::vector<s9::NamedIndex>& samples) = 0;
  // Shows the list as it is now, before a receive holds the window up.
  virtual void RepaintList() = 0;

 protected:
  ~MainPanes() = default;
};

struct CommandContext {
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
  // While on, a command's start leaves the panes as they are; returns whether
  // it was on before.
  std::function<bool(bool keep)> keepPanes;
  MainPanes& panes;
};

}  // namespace s9gui
