// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/Reports.h"

#include <string>

#include "core/link/Frontend.h"

namespace s9 {

// Words the integer result of a receive command as a line for the log; CodeText adds no space, so
// the caller's text ends with one.
std::string CodeText(std::string_view text, int64_t code) {
  return std::string(text) + "(code=" + std::to_string(code) + ")";
}

void ReportGetSampleResult(Frontend& frontend, int result, const std::filesystem::path& path) {
  if (result < 0) {
    frontend.LogLine(CodeText("not able to save sample! ", result));
  } else {
    frontend.LogLine("sample saved as: \"" + path.string() + "\"");
  }
}

void ReportGetProgramsResult(Frontend& frontend, int result) {
  if (result >= 1) {
    frontend.LogLine(std::to_string(result) + " programs successfully saved!");
  } else if (result != -1) {
    // A result of 0 lands here too and logs "(code: 0)", since only 1 or more counts as saved.
    frontend.LogLine("unable to save programs... (code: " + std::to_string(result) + ")");
  }
}

}  // namespace s9
