// SPDX-License-Identifier: GPL-3.0-or-later
// A front-end that drops everything the core reports and answers no: for
// fuzzers and benchmarks, which run far too many commands to keep their lines.
#pragma once

#include <string_view>

#include "core/link/Frontend.h"

namespace s9::test {

class QuietFrontend : public Frontend {
 public:
  void LogLine(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
};

}  // namespace s9::test
