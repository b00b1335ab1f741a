// The lines that end the receive commands, the same in the window and on the
// command line.
#pragma once

#include <filesystem>

namespace s9 {

class Frontend;

// "sample saved as: \"<path>\"" after GetSample succeeded (result 0 or more),
// else "not able to save sample! (code=<result>)".
void ReportGetSampleResult(Frontend& frontend, int result, const std::filesystem::path& path);

// "<N> programs successfully saved!" after GetPrograms received N programs,
// else "unable to save programs... (code: <result>)", except for -1, whose
// reason GetPrograms has logged already.
void ReportGetProgramsResult(Frontend& frontend, int result);

}  // namespace s9
