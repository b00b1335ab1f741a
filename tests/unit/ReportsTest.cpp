// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/Reports.h"

#include <gtest/gtest.h>

#include "support/RecordingFrontend.h"

namespace s9 {
namespace {

// Checks the closing log line of the receive commands, where a positive result reports success and
// a negative one its code; five calls leave four lines, because -1 from the programs command adds
// none.
TEST(Reports, TheLinesThatEndTheReceiveCommands) {
  test::RecordingFrontend fe;
  ReportGetSampleResult(fe, 1234, "/music/kick.wav");
  ReportGetSampleResult(fe, -1, "/music/kick.wav");
  ReportGetProgramsResult(fe, 3);
  ReportGetProgramsResult(fe, -5);
  ReportGetProgramsResult(fe, -1);  // logged already by GetPrograms
  EXPECT_EQ(fe.lines,
            (std::vector<std::string>{
                "sample saved as: \"/music/kick.wav\"", "not able to save sample! (code=-1)",
                "3 programs successfully saved!", "unable to save programs... (code: -5)"}));
}

}  // namespace
}  // namespace s9
