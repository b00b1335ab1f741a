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
#include "gui/TextConversions.h"

namespace s9gui {

namespace {

// The last line of an exception's text, as the log shows it: the line the
// failure box gives below its headline.
QString LastLineOf(std::string_view text) {
  QString lines = FromBytes(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace('\r', '\n');
  const QStringList split = lines.split('\n');
  for (auto line = split.crbegin(); line != split.crend(); ++line) {
    if (!line->trimmed().isEmpty()) {
      return line->trimmed();
    }
  }
  return {};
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
      runner_.failure_.clear();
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
    NoteFailure(e.what());
  } catch (const std::exception& e) {
    log_.LogLine("exception thrown in " + std::string(step) + "!");
    log_.LogLine(e.what());
    NoteFailure(e.what());
  }
  return false;
}

void CommandRunner::NoteFailure(std::string_view what) {
  // A port action outside any command has no failure box of its own.
  if (Running()) {
    failure_ = LastLineOf(what);
  }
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

QString CommandRunner::FailureText(const QString& headline, const QString& why) {
  if (headline.isEmpty()) {
    return why;
  }
  if (why.isEmpty()) {
    return headline;
  }
  return headline + '\n' + why;
}

}  // namespace s9gui
