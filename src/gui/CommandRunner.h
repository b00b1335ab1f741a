// SPDX-License-Identifier: GPL-3.0-or-later
// How every window runs a command that talks to the sampler.
//
// A command runs from its handler's start to its return: it takes the busy
// guard, so that no second command talks to the sampler meanwhile (a click
// that meets the guard is told "Communications busy. Try Again..."); an
// exception ends it there and is logged; at the end the line drains, so that
// the sampler's last messages are out before anything may close the port;
// and its window hears when the handler has returned, so that a window closed
// meanwhile goes only then, never under the handler.
//
// Everything runs on the window thread. While a command waits on the line,
// window events keep running, and the runner keeps what an exception that
// ended the command said, so that a failure box can say why it failed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

#include "gui/Prompts.h"

namespace s9 {
class Frontend;
class Machine;
struct OperationReport;
}  // namespace s9

namespace s9gui {

class CommandRunner;

// A window that runs commands through the runner.
class CommandWindow {
 public:
  // True while a command of this window has its handler on the stack.
  bool CommandRunning() const { return runningCommands_ > 0; }

 protected:
  CommandWindow() = default;
  ~CommandWindow() = default;

  // False while the window is closing: no new command starts.
  virtual bool AcceptsCommands() const { return true; }
  // The last of this window's commands has returned.
  virtual void CommandReturned() {}
  // A box of this window, shown and left (none while it is closing).
  virtual void ShowBox(const QString& text, MessageKind kind) = 0;

 private:
  friend class CommandRunner;
  int runningCommands_ = 0;
};

class CommandRunner {
 public:
  enum class Guard {
    // The command holds the busy guard from its start to its return.
    kWholeCommand,
    // The core takes the guard for each step (each file of a batch); the
    // command only starts when no other runs.
    kEachStepInCore,
  };

  enum class Outcome {
    kNotStarted,  // the window is closing
    kBusy,        // another command runs, and the user has been told so
    kFailed,      // an exception ended the command; the log says what happened
    kRanThrough,
  };

  // `log` is the front-end that shows the log (the main window).
  CommandRunner(s9::Machine& machine, s9::Frontend& log);

  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Runs `body` as a command of `window`. An exception that leaves the body
  // is reported as RunReported does, with `step` as the step's name. The
  // command starts afresh: a stop request (Escape) made before it belonged to
  // whatever ran then, or to nothing.
  Outcome Run(CommandWindow& window, std::string_view step, const std::function<void()>& body,
              Guard guard = Guard::kWholeCommand);

  // Runs one step of a command (or a port action that is no command of its
  // own). An exception ends it there: a port failure is logged with its own
  // text, which says what happened and what to try (the step's name would mean
  // nothing to the user); anything else as "exception thrown in <step>!" and
  // its text. True when the step ran through.
  bool RunReported(std::string_view step, const std::function<void()>& body);

  // True while any window's command has its handler on the stack.
  bool Running() const { return runningCommands_ > 0; }
  // For a command that asks the user something before it starts: true, and
  // the user told "Communications busy. Try Again...", while a command runs.
  // Its dialogs would open above the running command's wait, which could only
  // go on once the user had answered them.
  bool RefusedAsBusy();
  // Called whenever no command runs any more.
  void SetIdleHandler(std::function<void()> handler) { idle_ = std::move(handler); }
  // Called whenever a command starts while none ran (the Stop button comes on).
  void SetStartHandler(std::function<void()> handler) { started_ = std::move(handler); }

  // Asks the running command to stop, as Escape in the main window and its
  // Stop button do, and a window that wants to close. A stop request lasts until the next command
  // starts, and a batch starts one for each file: until every command has returned, each step that
  // reports back is told to stop again (KeepStopping).
  void StopRunningCommands();
  // The log front-end calls this at every line and progress step.
  void KeepStopping();
  // The user has answered a dialog of the running command, which has not
  // talked to the sampler yet: a stop asked for before (an Escape in the main
  // window as the dialog came up) stopped nothing, and is not left over for
  // the transfer that starts now.
  void ForgetStopRequest();

  // Whether a report that went through is shown too.
  enum class WhenDone { kQuiet, kShow };
  // Shows what a command came to in one box of `window`: nothing for a report
  // that went through (unless asked), otherwise the headline and, below it,
  // the reason. A stopped command did what the user asked of it: a warning,
  // not an error mark.
  static void ShowReport(CommandWindow& window, const s9::OperationReport& report,
                         WhenDone whenDone = WhenDone::kQuiet);
  // The box's text: the headline and, below it, the reason.
  static QString ReportText(const s9::OperationReport& report);

  // What the exception that ended the last command said (its last line, as
  // the log shows it); empty when none ended it.
  const QString& Failure() const { return failure_; }
  // A failure box's text: the headline and, below it, the reason.
  static QString FailureText(const QString& headline, const QString& why);

 private:
  class Scope;

  // Keeps what an exception that ended a step of the running command said.
  void NoteFailure(std::string_view what);
  // Lets the line drain; a failure is logged, never thrown.
  void Drain();

  s9::Machine& machine_;
  s9::Frontend& log_;
  std::function<void()> idle_;
  std::function<void()> started_;
  int runningCommands_ = 0;
  bool stopping_ = false;
  QString failure_;
};

}  // namespace s9gui
