// SPDX-License-Identifier: GPL-3.0-or-later
// A front-end that records what the core reports, for exact assertions on the
// log lines and message-box texts.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/Frontend.h"

namespace s9::test {

class RecordingFrontend : public Frontend {
 public:
  void LogLine(std::string_view text) override {
    lines.emplace_back(text);
    if (!inDetail_) {
      plainLines.emplace_back(text);
    }
    if (onLine) {
      onLine(lines.back());
    }
  }
  // Detail lines join the log as any other line, and are kept apart too.
  void LogDetail(std::string_view text) override {
    details.emplace_back(text);
    inDetail_ = true;
    LogLine(text);
    inDetail_ = false;
  }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  bool AskYesNo(std::string_view caption, std::string_view text) override {
    questions.emplace_back(std::string(caption) + "|" + std::string(text));
    return answer;
  }

  // Called after each line is recorded: a test acts at a given point of a
  // command (a user pressing Escape, say).
  std::function<void(const std::string&)> onLine;
  // Every line, details too; the details alone; the lines without them.
  std::vector<std::string> lines;
  std::vector<std::string> details;
  std::vector<std::string> plainLines;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool answer = false;

 private:
  bool inDetail_ = false;
};

// The log holds this line, wherever it stands.
inline bool Logged(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace s9::test
