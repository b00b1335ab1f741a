// SPDX-License-Identifier: GPL-3.0-or-later
// What an ALSA raw MIDI device that would not open is reported as, for each
// errno the driver gives: the user is told the problem and what to do, and
// only an error without a remedy of its own falls back to the system's words.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "midi/MidiErrorText.h"

namespace s9::midi {
namespace {

TEST(MidiErrorText, AnAlsaOpenErrorNamesItsProblem) {
  constexpr std::string_view kLine = "hw:1,0,0";
  constexpr std::string_view kSystemText = "Input/output error";
  struct Case {
    int error;
    std::string expected;
    // Words of the text that the user acts on.
    const char* says;
  };
  const Case cases[] = {
      {ENOENT, DescribeNoSuchMidiDevice(kLine), "There is no MIDI device hw:1,0,0."},
      {ENODEV, DescribeNoSuchMidiDevice(kLine), "There is no MIDI device hw:1,0,0."},
      {ENXIO, DescribeNoSuchMidiDevice(kLine), "There is no MIDI device hw:1,0,0."},
      {EBUSY, DescribeMidiDeviceBusy(kLine), "hw:1,0,0 is busy: another program has it open."},
      {EACCES, DescribeMidiPermission(kLine),
       "(usually audio) with 'sudo usermod -aG audio $USER'"},
      {EPERM, DescribeMidiPermission(kLine), "(usually audio) with 'sudo usermod -aG audio $USER'"},
      {EIO, DescribeMidiOpenFailure(kLine, kSystemText),
       "The MIDI line hw:1,0,0 cannot be opened: Input/output error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string text = DescribeMidiDeviceOpenError(kLine, c.error, kSystemText);
    EXPECT_EQ(text, c.expected);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace s9::midi
