// SPDX-License-Identifier: GPL-3.0-or-later
// The lines that end the receive commands, the same in the window and on the
// command line, and the one way a code is added to a message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace s9 {

class Frontend;

// `text` followed by "(code=<code>)": how every message that names a failure
// by its number ends, so that a report can be matched to the code returned.
std::string CodeText(std::string_view text, int64_t code);

// "sample saved as: \"<path>\"" after GetSample succeeded (result 0 or more),
// else "not able to save sample! (code=<result>)".
void ReportGetSampleResult(Frontend& frontend, int result, const std::filesystem::path& path);

// "<N> programs successfully saved!" after GetPrograms received N programs,
// else "unable to save programs... (code: <result>)", except for -1, whose
// reason GetPrograms has logged already.
void ReportGetProgramsResult(Frontend& frontend, int result);

}  // namespace s9
