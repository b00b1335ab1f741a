// The command line's front-end: log lines go to stdout, message-box texts to
// stderr, and questions are answered no (a script has no one to ask).
//
// It also keeps what the CLI needs to end a command well: whether a stop was
// asked for (a signal, or stdout closed under it), whether anything reached
// stderr, and the last log line that says why something failed, since many
// failures are told only in the log.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/link/Frontend.h"

class CliFrontend : public s9::Frontend {
 public:
  // Called whenever the front-end sees that a stop was asked for (see
  // StopSignals.h); it asks the Machine to stop, again if a command started
  // since and cleared the request.
  void SetStopHandler(std::function<void()> requestStop) { requestStop_ = std::move(requestStop); }

  void LogLine(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
  void ClearPanes() override { CheckStop(); }
  void ProcessEvents() override { CheckStop(); }
  void TransferProgress(std::size_t, std::size_t) override { CheckStop(); }

  // Writes "s9link-cli: <command>: <text>" to stderr.
  void Error(std::string_view command, std::string_view text);

  // Asks the Machine to stop when a stop is pending.
  void CheckStop();

  // True once anything was written to stderr.
  bool WroteToStderr() const { return wroteToStderr_; }
  // The last log line that can say why a command failed: progress dots and
  // the clean-up lines that follow a failure are passed over. Empty when
  // there is none.
  const std::string& LastReason() const { return lastReason_; }
  // Why stdout could not be written, other than a closed pipe; empty when
  // every line got there.
  const std::string& OutputError() const { return outputError_; }

 private:
  std::function<void()> requestStop_;
  bool stdoutClosed_ = false;
  bool wroteToStderr_ = false;
  std::string lastReason_;
  std::string outputError_;
};
