// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/Bytes.h"
#include "support/RecordingFrontend.h"

namespace s9 {
namespace {

using test::Hex;
using test::RecordingFrontend;

// Each byte is two hex digits and a blank, the last one in a line too.
TEST(Frontend, LogHexDumpWritesSixteenBytesALine) {
  RecordingFrontend fe;
  const auto request = Hex("F0 47 00 03 40 00 00 F7");
  fe.LogHexDump(request.data(), request.size());
  EXPECT_EQ(fe.lines, std::vector<std::string>{"F0 47 00 03 40 00 00 F7 "});

  std::vector<uint8_t> bytes(17);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The high digit counts up while the low one stays A: i = 15 gives FA and i = 16 wraps to 0A,
    // alone on the second line.
    bytes[i] = static_cast<uint8_t>(i * 16 + 10);
  }
  RecordingFrontend fe2;
  fe2.LogHexDump(bytes.data(), bytes.size());
  EXPECT_EQ(fe2.lines, (std::vector<std::string>{
                           "0A 1A 2A 3A 4A 5A 6A 7A 8A 9A AA BA CA DA EA FA ",
                           "0A ",
                       }));

  RecordingFrontend fe3;
  // No bytes give no line, not an empty one.
  fe3.LogHexDump(bytes.data(), 0);
  EXPECT_TRUE(fe3.lines.empty());
}

}  // namespace
}  // namespace s9
