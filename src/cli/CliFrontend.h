// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's front-end: log lines go to stdout, message-box texts to
// stderr, and questions are answered no (a script has no one to ask).
//
// What reaches stdout depends on the verbosity:
//
//   line                         quiet   normal               verbose
//   log line                     -       stdout               stdout
//   detail (records in full)     -       -                    stdout
//   progress dots (".", "..")    -       stdout unless stderr stdout
//                                        is a terminal
//   result (in a ResultScope)    stdout  stdout               stdout
//   message (ShowMessage)        stderr  stderr               stderr
//   progress line                -       stderr if terminal   stderr if terminal
//
// On a terminal, stderr shows one line for a transfer that is redrawn in
// place: the item, packets done of total, the percentage, the rate and the
// time left.
//
// It also keeps what the CLI needs to end a command well: whether a stop was
// asked for (a signal, or stdout closed under it), whether anything reached
// stderr, and the reason the command gave for failing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/link/Frontend.h"
#include "core/link/TransferEstimate.h"

namespace s9::cli {

// How much of the log reaches stdout. kQuiet: only results (what a command
// that reports a state prints) and errors; kNormal: the log without the
// records transfers print in full; kVerbose: the whole log.
enum class Verbosity { kQuiet, kNormal, kVerbose };

}  // namespace s9::cli

class CliFrontend : public s9::Frontend {
 public:
  // The process's stdout and stderr; the progress line when stderr is a
  // terminal; the steady clock.
  CliFrontend();
  // For tests: the streams, whether `err` is to be taken for a terminal, and
  // the clock (milliseconds) the progress line is paced and estimated by.
  CliFrontend(std::FILE* out, std::FILE* err, bool errIsTerminal, std::function<int64_t()> nowMs);

  void SetVerbosity(s9::cli::Verbosity verbosity) { verbosity_ = verbosity; }
  s9::cli::Verbosity verbosity() const { return verbosity_; }
  // The command's name, which every message on stderr starts with.
  void SetCommand(std::string_view command) { command_ = command; }

  // Called whenever the front-end sees that a stop was asked for (see
  // StopSignals.h); it asks the Machine to stop, again if a command started
  // since and cleared the request.
  void SetStopHandler(std::function<void()> requestStop) { requestStop_ = std::move(requestStop); }

  // While one lives, every log and detail line is a result of the command
  // and reaches stdout whatever the verbosity: what a command that reports a
  // state prints (the catalog, the settings, a sample's parameters). Nothing
  // when not `active` (a command that writes JSON instead), nor for a
  // front-end other than the CLI's.
  class ResultScope {
   public:
    explicit ResultScope(s9::Frontend& frontend, bool active = true);
    ~ResultScope();
    ResultScope(const ResultScope&) = delete;
    ResultScope& operator=(const ResultScope&) = delete;

   private:
    CliFrontend* frontend_;
  };

  // While one lives, no log line, detail or result reaches stdout: a command
  // that prints its report as JSON keeps stdout for that one document.
  // Messages still go to stderr. Nothing for a front-end other than the CLI's.
  class JsonScope {
   public:
    explicit JsonScope(s9::Frontend& frontend, bool active = true);
    ~JsonScope();
    JsonScope(const JsonScope&) = delete;
    JsonScope& operator=(const JsonScope&) = delete;

   private:
    CliFrontend* frontend_;
  };

  // Why the command failed, as its report says it: the one line stderr
  // shows when the command has said nothing there itself. Nothing for a
  // front-end other than the CLI's.
  static void SetFailureReason(s9::Frontend& frontend, std::string reason);
  const std::string& FailureReason() const { return failureReason_; }
  // The same for any front-end: empty for one other than the CLI's.
  static std::string FailureReasonOf(const s9::Frontend& frontend) {
    const auto* cli = dynamic_cast<const CliFrontend*>(&frontend);
    return cli == nullptr ? std::string() : cli->failureReason_;
  }

  void LogLine(std::string_view text) override;
  void LogDetail(std::string_view text) override;
  // "s9link-cli: COMMAND: " and the text on one line.
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
  void ClearPanes() override { CheckStop(); }
  void ProcessEvents() override { CheckStop(); }
  void TransferStarted(std::string_view item, std::size_t packetBytes) override;
  void TransferProgress(std::size_t done, std::size_t total) override;
  void TransferEnded() override;

  // Writes "s9link-cli: <command>: <text>" to stderr.
  void Error(std::string_view command, std::string_view text);

  // Asks the Machine to stop when a stop is pending.
  void CheckStop();

  // True once anything was written to stderr.
  bool WroteToStderr() const { return wroteToStderr_; }
  // Why stdout could not be written, other than a closed pipe; empty when
  // every line got there.
  const std::string& OutputError() const { return outputError_; }

 private:
  void Log(std::string_view text, bool shown);
  void WriteOut(std::string_view text);
  void WriteErr(std::string_view text);
  // Takes the progress line off the terminal, so that the next line starts
  // clean; the next packet draws it again.
  void ClearProgress();
  void DrawProgress();
  bool ShowsProgress() const { return errIsTerminal_ && verbosity_ != s9::cli::Verbosity::kQuiet; }

  std::FILE* out_;
  std::FILE* err_;
  bool errIsTerminal_;
  std::function<int64_t()> nowMs_;
  s9::cli::Verbosity verbosity_ = s9::cli::Verbosity::kNormal;
  std::string command_;
  int resultScopes_ = 0;
  int jsonScopes_ = 0;
  std::string failureReason_;
  std::function<void()> requestStop_;
  bool stdoutClosed_ = false;
  bool wroteToStderr_ = false;
  std::string outputError_;

  // The transfer the progress line follows.
  std::string item_;
  std::size_t packetBytes_ = 0;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  s9::TransferEstimate estimate_;
  std::optional<int64_t> lastDrawMs_;
  bool progressShown_ = false;
};
