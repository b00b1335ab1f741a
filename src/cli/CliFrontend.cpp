#include "cli/CliFrontend.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>

#include "cli/StopSignals.h"

namespace {

// Lines that follow a failure without saying what it was: progress dots, the
// clean-up after a stopped dump, the list of files a batch did not send.
bool SaysNothingOfTheCause(std::string_view line) {
  if (line.find_first_not_of('.') == std::string_view::npos) {
    return true;
  }
  static constexpr std::array<std::string_view, 13> kFollowUps{
      "aborted sample-dump:",
      "deleted temporary file",
      "unable to delete temporary file",
      "files not sent:",
      "  \"",
      "transmit error!",
      "unable to write programs...",
      "sample length was truncated!",
      // These stand next to the line that says what went wrong and name the
      // code's steps, which tell a user nothing.
      "unable to verify empty transmit buffer",
      "exception thrown in",
      "unexpected error in",
      // The commands' own closing lines.
      "not able to save sample!",
      "unable to save programs...",
  };
  for (const std::string_view start : kFollowUps) {
    if (line.starts_with(start)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CliFrontend::LogLine(std::string_view text) {
  CheckStop();
  if (!stdoutClosed_) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0) {
      stdoutClosed_ = true;
      if (errno == EPIPE) {
        // Whoever read the output has gone (`s9link-cli ... | head -1`): the
        // command stops as at Ctrl+C, and nothing more is written there.
        s9::cli::RecordStop(SIGPIPE);
        CheckStop();
      } else {
        // A full disk or a broken device: the command goes on, and fails
        // at its end, since its output was lost.
        outputError_ = std::error_code(errno, std::generic_category()).message();
      }
    }
  }
  if (!SaysNothingOfTheCause(text)) {
    lastReason_.assign(text);
  }
}

void CliFrontend::ShowMessage(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  wroteToStderr_ = true;
}

void CliFrontend::Error(std::string_view command, std::string_view text) {
  std::fprintf(stderr, "s9link-cli: %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(text.size()), text.data());
  wroteToStderr_ = true;
}

void CliFrontend::CheckStop() {
  if (s9::cli::StopSignal() != 0 && requestStop_) {
    requestStop_();
  }
}
