// The command line's front-end: log lines go to stdout, message-box texts to
// stderr, and questions are answered no (a script has no one to ask).
#pragma once

#include <cstdio>

#include "core/link/Frontend.h"

class CliFrontend : public s9::Frontend {
 public:
  void LogLine(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void ShowMessage(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
};
