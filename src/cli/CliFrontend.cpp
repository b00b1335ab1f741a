// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliFrontend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <optional>
#include <system_error>

#include "cli/StopSignals.h"

namespace {

// The progress line is redrawn at most this often (and for the last packet):
// a packet every few milliseconds would otherwise keep the terminal busier
// than the line.
constexpr int64_t kProgressRedrawMs = 100;

// Back to the line's start, and the rest of the line cleared.
constexpr std::string_view kReturn = "\r";
constexpr std::string_view kClearToEnd = "\033[K";

// The staircase the transfers log, one dot more every few packets.
bool IsProgressDots(std::string_view line) {
  return !line.empty() && line.find_first_not_of('.') == std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A message box's text on one line. Its lines mostly go on one sentence (a
// path on a line of its own, a sentence broken for the box's width) and are
// joined with a blank; a line that ends without a stop before one that starts
// a new sentence gets "; ", and quoted names listed a line each get ", ".
std::string OneLine(std::string_view text) {
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view piece = TrimBlanks(text.substr(start, end - start));
    if (!piece.empty()) {
      if (!line.empty()) {
        const bool stopped = std::string_view(".!?:;,").find(line.back()) != std::string::npos;
        const bool newSentence = std::isupper(static_cast<unsigned char>(piece.front())) != 0;
        const bool listed = line.back() == '"' && piece.front() == '"';
        line += listed ? ", " : !stopped && newSentence ? "; " : " ";
      }
      line += piece;
    }
    start = end + 1;
  }
  return line;
}

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The terminal's width in columns, or 0 when it does not say.
std::size_t TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

}  // namespace

CliFrontend::CliFrontend()
    : CliFrontend(stdout, stderr, ::isatty(STDERR_FILENO) == 1, SteadyNowMs) {}

CliFrontend::CliFrontend(std::FILE* out, std::FILE* err, bool errIsTerminal,
                         std::function<int64_t()> nowMs)
    : out_(out), err_(err), errIsTerminal_(errIsTerminal), nowMs_(std::move(nowMs)) {}

CliFrontend::ResultScope::ResultScope(s9::Frontend& frontend, bool active)
    : frontend_(active ? dynamic_cast<CliFrontend*>(&frontend) : nullptr) {
  if (frontend_ != nullptr) {
    ++frontend_->resultScopes_;
  }
}

CliFrontend::ResultScope::~ResultScope() {
  if (frontend_ != nullptr) {
    --frontend_->resultScopes_;
  }
}

CliFrontend::JsonScope::JsonScope(s9::Frontend& frontend, bool active)
    : frontend_(active ? dynamic_cast<CliFrontend*>(&frontend) : nullptr) {
  if (frontend_ != nullptr) {
    ++frontend_->jsonScopes_;
  }
}

CliFrontend::JsonScope::~JsonScope() {
  if (frontend_ != nullptr) {
    --frontend_->jsonScopes_;
  }
}

void CliFrontend::SetFailureReason(s9::Frontend& frontend, std::string reason) {
  if (auto* cli = dynamic_cast<CliFrontend*>(&frontend)) {
    cli->failureReason_ = std::move(reason);
  }
}

void CliFrontend::LogLine(std::string_view text) {
  using s9::cli::Verbosity;
  bool shown = verbosity_ != Verbosity::kQuiet || resultScopes_ > 0;
  if (IsProgressDots(text)) {
    // The progress line on the terminal tells the same; a script that reads
    // stdout, or a log kept in a file, still gets the staircase.
    shown =
        verbosity_ == Verbosity::kVerbose || (verbosity_ == Verbosity::kNormal && !errIsTerminal_);
  }
  Log(text, shown);
}

void CliFrontend::LogDetail(std::string_view text) {
  Log(text, verbosity_ == s9::cli::Verbosity::kVerbose || resultScopes_ > 0);
}

void CliFrontend::Log(std::string_view text, bool shown) {
  CheckStop();
  if (shown && jsonScopes_ == 0) {
    WriteOut(text);
  }
}

void CliFrontend::WriteOut(std::string_view text) {
  if (stdoutClosed_) {
    return;
  }
  ClearProgress();
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  if (std::fflush(out_) != 0) {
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

void CliFrontend::WriteErr(std::string_view text) {
  ClearProgress();
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
  wroteToStderr_ = true;
}

void CliFrontend::ShowMessage(std::string_view text) {
  std::string line = "s9link-cli: ";
  if (!command_.empty()) {
    line += command_ + ": ";
  }
  WriteErr(line + OneLine(text));
}

void CliFrontend::Error(std::string_view command, std::string_view text) {
  WriteErr("s9link-cli: " + std::string(command) + ": " + std::string(text));
}

void CliFrontend::TransferStarted(std::string_view item, std::size_t packetBytes) {
  CheckStop();
  item_.assign(item);
  packetBytes_ = packetBytes;
  estimate_.Reset();
  lastDrawMs_.reset();
}

void CliFrontend::TransferProgress(std::size_t done, std::size_t total) {
  CheckStop();
  if (!ShowsProgress()) {
    return;
  }
  const int64_t now = nowMs_();
  estimate_.Progress(done, total, now);
  done_ = done;
  total_ = total;
  if (progressShown_ && lastDrawMs_ && now - *lastDrawMs_ < kProgressRedrawMs && done < total) {
    return;
  }
  lastDrawMs_ = now;
  DrawProgress();
}

void CliFrontend::TransferEnded() {
  ClearProgress();
  item_.clear();
  packetBytes_ = 0;
  estimate_.Reset();
  lastDrawMs_.reset();
}

void CliFrontend::DrawProgress() {
  std::string counts = std::to_string(done_) + " of " + std::to_string(total_) + " packets";
  if (total_ > 0) {
    counts += ", " + std::to_string(std::min(done_, total_) * 100 / total_) + "%";
  }
  if (const std::optional<double> pace = estimate_.PacketsPerSecond(); pace && packetBytes_ > 0) {
    counts +=
        ", " + std::to_string(std::llround(*pace * static_cast<double>(packetBytes_))) + " bytes/s";
  }
  if (done_ >= total_) {
    counts += ", 0:00 left";
  } else if (const std::optional<int64_t> left = estimate_.LeftMs()) {
    counts += ", " + s9::MinutesSeconds(*left) + " left";
  }
  std::string line = item_.empty() ? counts : item_ + ": " + counts;
  if (const std::size_t columns = TerminalColumns(err_); columns > 0 && line.size() >= columns) {
    // A line as wide as the terminal would wrap, and the return would
    // redraw only its last part: a long file name gives way first.
    const std::size_t room = columns - 1;
    line = counts.size() + 2 < room ? item_.substr(0, room - counts.size() - 2) + ": " + counts
                                    : counts.substr(0, room);
  }
  std::fwrite(kReturn.data(), 1, kReturn.size(), err_);
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fwrite(kClearToEnd.data(), 1, kClearToEnd.size(), err_);
  std::fflush(err_);
  progressShown_ = true;
}

void CliFrontend::ClearProgress() {
  if (!progressShown_) {
    return;
  }
  std::fwrite(kReturn.data(), 1, kReturn.size(), err_);
  std::fwrite(kClearToEnd.data(), 1, kClearToEnd.size(), err_);
  std::fflush(err_);
  progressShown_ = false;
}

void CliFrontend::CheckStop() {
  if (s9::cli::StopSignal() != 0 && requestStop_) {
    requestStop_();
  }
}
