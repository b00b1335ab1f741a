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
      {ENOENT, DescribeNoSuchMidiDevice(kLine), "There is no ALSA MIDI device hw:1,0,0."},
      {ENODEV, DescribeNoSuchMidiDevice(kLine), "There is no ALSA MIDI device hw:1,0,0."},
      {ENXIO, DescribeNoSuchMidiDevice(kLine), "There is no ALSA MIDI device hw:1,0,0."},
      // A card number ALSA cannot have (hw:99,0) is "Invalid argument" to it.
      {EINVAL, DescribeNoSuchMidiDevice(kLine), "'amidi -l' the ALSA MIDI devices."},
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

// Each text of a JACK line names what happened and what to try; those that
// look alike to the server (no server, a name in use, a server gone) are told
// apart.
TEST(MidiErrorText, AJackTextSaysWhatHappenedAndWhatToTry) {
  struct Case {
    std::string text;
    const char* happened;
    const char* toTry;
  };
  const Case cases[] = {
      {DescribeNoJackServer("jack:s9link-sim"), "No JACK server is running", "Start JACK"},
      {DescribeJackClientNameTaken("s9link-sim"), "The JACK client name \"s9link-sim\" is taken",
       "Stop that program or choose another"},
      {DescribeJackServerRefused("jack:s9link-sim"), "The JACK server refused the client",
       "restart the JACK server"},
      {DescribeJackServerStopped("jack:s9link-sim"),
       "The JACK server stopped while jack:s9link-sim was open", "Start JACK"},
      {DescribeJackPeerGone("s9link-sim"), "\"s9link-sim\" went away or was disconnected",
       "Start it again"},
      {DescribeNoSuchJackClient("s9link-sim"), "There is no JACK client \"s9link-sim\"",
       "'s9link-cli ports' lists"},
      {DescribeMidiBytesLost("jack:s9link-sim", 12),
       "12 bytes received on jack:s9link-sim were lost", "Try again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(c.text.find(c.happened), std::string::npos);
    EXPECT_NE(c.text.find(c.toTry), std::string::npos);
    EXPECT_EQ(c.text.find("No JACK server") == 0, c.text == cases[0].text);
  }
}

}  // namespace
}  // namespace s9::midi
