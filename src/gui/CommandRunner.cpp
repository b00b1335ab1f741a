// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/CommandRunner.h"

#include <exception>
#include <optional>
#include <string>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/SerialPort.h"
#include "core/op/Operation.h"
#include "gui/Prompts.h"

namespace s9gui {

namespace {

// How many of a command's last log lines are kept to find why it failed.
constexpr qsizetype kKeptCommandLines = 64;

// Lines a failed receive logs while it cleans up after the failure (and the
// summary lines of the handlers): the reason is the line before them. Rows of
// progress dots say nothing either.
bool SaysWhyItFailed(const QString& line) {
  static const char* const kCleanUpLines[] = {
      "aborted sample-dump:",      "deleted temporary file...",  "unable to delete temporary",
      "not able to save sample!",  "unable to save programs...", "temporary file renamed to:",
      "repairing busy-counter - ",
  };
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.count('.') == trimmed.size()) {
    return false;
  }
  for (const char* cleanUp : kCleanUpLines) {
    if (trimmed.startsWith(QLatin1String(cleanUp))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// One command, from its handler's start to its return, also when an exception
// passes: the line drains under the busy guard, then the guard goes, then the
// window hears of it.
class CommandRunner::Scope {
 public:
  Scope(CommandRunner& runner, CommandWindow& window, std::optional<s9::BusyScope>& busy)
      : runner_(runner), window_(window), busy_(busy) {
    ++window_.runningCommands_;
    if (runner_.runningCommands_++ == 0) {
      runner_.commandLog_.clear();
      if (runner_.started_) {
        runner_.started_();
      }
    }
  }

  ~Scope() {
    runner_.Drain();
    busy_.reset();
    if (--window_.runningCommands_ == 0) {
      window_.CommandReturned();
    }
    if (--runner_.runningCommands_ == 0) {
      runner_.stopping_ = false;
      if (runner_.idle_) {
        runner_.idle_();
      }
    }
  }

  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  CommandRunner& runner_;
  CommandWindow& window_;
  std::optional<s9::BusyScope>& busy_;
};

CommandRunner::CommandRunner(s9::Machine& machine, s9::Frontend& log)
    : machine_(machine), log_(log) {}

CommandRunner::Outcome CommandRunner::Run(CommandWindow& window, std::string_view step,
                                          const std::function<void()>& body, Guard guard) {
  if (!window.AcceptsCommands()) {
    return Outcome::kNotStarted;
  }
  const bool wholeCommand = guard == Guard::kWholeCommand;
  std::optional<s9::BusyScope> busy =
      wholeCommand ? s9::BusyScope::TryEnter(machine_) : std::optional<s9::BusyScope>();
  if (wholeCommand ? !busy : machine_.IsBusy()) {
    return Outcome::kBusy;
  }
  // The busy guard clears it for a whole command; a command whose steps take
  // the guard themselves may look at it before its first step (a batch of
  // only a programs file does).
  machine_.ForgetStopRequest();
  Scope command(*this, window, busy);
  return RunReported(step, body) ? Outcome::kRanThrough : Outcome::kFailed;
}

bool CommandRunner::RunReported(std::string_view step, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const s9::PortError& e) {
    log_.LogLine(e.what());
  } catch (const std::exception& e) {
    log_.LogLine("exception thrown in " + std::string(step) + "!");
    log_.LogLine(e.what());
  }
  return false;
}

void CommandRunner::Drain() {
  try {
    machine_.DrainTransmit();
  } catch (const std::exception& e) {
    log_.LogLine(e.what());
  }
}

bool CommandRunner::RefusedAsBusy() {
  if (Running()) {
    // Between the steps of a command whose steps take the guard themselves
    // the counter is down, yet the command runs on.
    log_.ShowMessage(kBusyAnswer);
    return true;
  }
  return machine_.IsBusy();
}

void CommandRunner::StopRunningCommands() {
  if (Running()) {
    stopping_ = true;
  }
  machine_.RequestAbort();
}

void CommandRunner::KeepStopping() {
  if (stopping_ && Running() && !machine_.StopRequested()) {
    machine_.RequestAbort();
  }
}

void CommandRunner::ForgetStopRequest() {
  stopping_ = false;
  machine_.ForgetStopRequest();
}

void CommandRunner::NoteLogged(const QStringList& lines) {
  if (!Running()) {
    return;
  }
  commandLog_ << lines;
  if (commandLog_.size() > kKeptCommandLines) {
    commandLog_.remove(0, commandLog_.size() - kKeptCommandLines);
  }
}

QString CommandRunner::FailureReason() const {
  for (auto line = commandLog_.crbegin(); line != commandLog_.crend(); ++line) {
    if (SaysWhyItFailed(*line)) {
      return line->trimmed();
    }
  }
  return {};
}

QString CommandRunner::ReportText(const s9::OperationReport& report) {
  const QString headline = QString::fromStdString(report.headline);
  const QString reason = QString::fromStdString(report.reason);
  if (headline.isEmpty() || reason.isEmpty()) {
    return headline + reason;
  }
  return headline + '\n' + reason;
}

void CommandRunner::ShowReport(CommandWindow& window, const s9::OperationReport& report,
                               WhenDone whenDone) {
  MessageKind kind = MessageKind::kError;
  switch (report.outcome) {
    case s9::Outcome::kDone:
      if (whenDone == WhenDone::kQuiet) {
        return;
      }
      kind = MessageKind::kInformation;
      break;
    case s9::Outcome::kStopped:
      kind = MessageKind::kWarning;
      break;
    case s9::Outcome::kPartial:
    case s9::Outcome::kFailed:
    case s9::Outcome::kRefused:
      break;
  }
  const QString text = ReportText(report);
  if (!text.isEmpty()) {
    window.ShowBox(text, kind);
  }
}

QString CommandRunner::FailureText(const QString& headline, const QString& reason) const {
  const QString why = reason.isEmpty() ? FailureReason() : reason;
  if (headline.isEmpty()) {
    return why;
  }
  if (why.isEmpty()) {
    return headline;
  }
  return headline + '\n' + why;
}

}  // namespace s9gui
