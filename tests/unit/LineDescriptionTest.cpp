// SPDX-License-Identifier: GPL-3.0-or-later
// The line description: how the texts the user types, the command line gives
// and the window stores are read into a line and written back, and what a
// line puts in force on the link.
#include "core/link/LineDescription.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/link/Machine.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "support/RecordingFrontend.h"

namespace s9 {
namespace {

// Checks how a line text and its stored channel become a LineDescription, and how that line gives
// the text back. Table rows feed the two parameterised suites, where an empty expected value means
// the parser must refuse the text. The later tests build lines directly and look at their names,
// words, options and rate. The last one puts three lines in force, one after another, on a single
// Machine over a simulated port, so each UseLine must replace what the one before it set.
struct TextCase {
  const char* text;
  int channel;
  std::optional<LineDescription> line;
};

class LineTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(LineTexts, ReadsTheLineAndWritesTheSameTextBack) {
  const TextCase& c = GetParam();
  const std::optional<LineDescription> line = ParseLineText(c.text, c.channel);
  EXPECT_EQ(line, c.line);
  // A refused text has no line to write back. The text carries no channel, so "hw:1,0,0" comes
  // back unchanged both with channel 7 and with channel 0, which the parser turned into 1.
  if (line) {
    EXPECT_EQ(LineText(*line), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineTexts,
    ::testing::Values(TextCase{"Virtual S950 (built-in)", 1, LineDescription::Virtual()},
                      TextCase{"/dev/ttyUSB0", 1, LineDescription::Device("/dev/ttyUSB0")},
                      // Windows names its ports so; nothing of the device is looked at here.
                      TextCase{"COM3", 1, LineDescription::Device("COM3")},
                      TextCase{"hw:1,0,0", 7, LineDescription::Midi("hw:1,0,0", 7)},
                      TextCase{"jack:s9link-sim", 16, LineDescription::Midi("jack:s9link-sim", 16)},
                      // A stored channel out of range gives the sampler's default.
                      TextCase{"hw:1,0,0", 0, LineDescription::Midi("hw:1,0,0", 1)},
                      TextCase{"jack:s9link-sim", 17, LineDescription::Midi("jack:s9link-sim", 1)},
                      // A prefix alone names no line yet.
                      TextCase{"hw:", 1, std::nullopt}, TextCase{"jack:", 1, std::nullopt},
                      TextCase{"", 1, std::nullopt}));

// Both parsers read the same text. Their ranges, 1 to 16 and 300 to 115200, do not overlap, so no
// row expects both values.
struct NumberCase {
  const char* text;
  std::optional<int> channel;
  std::optional<int> baud;
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, AChannelIsOneToSixteenAndARateOneTheSamplerHasTheRangeOf) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(ParseExclusiveChannel(c.text), c.channel);
  EXPECT_EQ(ParseBaud(c.text), c.baud);
}

// The rows stand on both sides of each bound: 0 and 1, 16 and 17, 299 and 300, 115200 and 115201.
// "3x" and " 3" hold the parsers to the whole text, where strtol would skip the blank and stop at
// the x.
INSTANTIATE_TEST_SUITE_P(Texts, Numbers,
                         ::testing::Values(NumberCase{"1", 1, std::nullopt},
                                           NumberCase{"16", 16, std::nullopt},
                                           NumberCase{"17", std::nullopt, std::nullopt},
                                           NumberCase{"0", std::nullopt, std::nullopt},
                                           NumberCase{"300", std::nullopt, 300},
                                           NumberCase{"115200", std::nullopt, 115200},
                                           NumberCase{"115201", std::nullopt, std::nullopt},
                                           NumberCase{"299", std::nullopt, std::nullopt},
                                           NumberCase{"-1", std::nullopt, std::nullopt},
                                           NumberCase{"3x", std::nullopt, std::nullopt},
                                           NumberCase{" 3", std::nullopt, std::nullopt},
                                           NumberCase{"", std::nullopt, std::nullopt}));

TEST(LineNames, APrefixNamesAMidiLineAndSomethingAfterItMakesItComplete) {
  // A bare prefix already counts as MIDI, though ParseLineText gives no line for it. The two
  // questions are kept apart so that a half-typed name is not taken for a serial device.
  EXPECT_TRUE(IsMidiLineName("hw:"));
  EXPECT_FALSE(IsCompleteMidiLineName("hw:"));
  EXPECT_TRUE(IsCompleteMidiLineName("hw:2,0"));
  EXPECT_TRUE(IsCompleteMidiLineName("jack:x"));
  EXPECT_FALSE(IsMidiLineName("/dev/ttyUSB0"));
  EXPECT_FALSE(IsCompleteMidiLineName("/dev/ttyUSB0"));
  EXPECT_EQ(JackClientOf("jack:s9link-sim"), "s9link-sim");
  // A prefix with nothing after it gives no client at all, not an empty client name.
  EXPECT_EQ(JackClientOf("jack:"), std::nullopt);
  EXPECT_EQ(JackClientOf("hw:1,0,0"), std::nullopt);
  EXPECT_EQ(JackLineName("s9link-sim"), "jack:s9link-sim");
}

TEST(LineKinds, EachKindHasItsWordAndItsOption) {
  EXPECT_EQ(LineKindWord(LineKind::kSerial), "serial");
  EXPECT_EQ(LineKindWord(LineKind::kMidi), "midi");
  EXPECT_EQ(LineKindWord(LineKind::kVirtual), "virtual");
  EXPECT_EQ(LineOption(LineKind::kSerial), "--port");
  EXPECT_EQ(LineOption(LineKind::kMidi), "--midi");
  EXPECT_EQ(LineOption(LineKind::kVirtual), "--virtual");
}

TEST(LineRate, AMidiLineRunsAtMidisRateWhateverRateItCarries) {
  LineDescription midi = LineDescription::Midi("hw:1,0,0", 3);
  // The rate is set by hand to one MIDI does not use, so the result can only come from the kind of
  // line and not from the stored field.
  midi.baud = 9600;
  EXPECT_EQ(midi.LineBaud(), kMidiBaud);
  LineDescription serial = LineDescription::Device("/dev/ttyUSB0");
  serial.baud = 9600;
  EXPECT_EQ(serial.LineBaud(), 9600);
  EXPECT_EQ(LineDescription::Virtual().LineBaud(), kDefaultBaud);
}

TEST(LineInForce, AMidiLineSendsOnItsChannelAndAnotherLineOnChannelOne) {
  VirtualSampler sampler;
  SimulatedPort port(sampler);
  test::RecordingFrontend frontend;
  // The port is built on the sampler, and the machine on the port and the frontend, so they are
  // declared in this order and destroyed in the reverse one.
  Machine machine(port, frontend);
  UseLine(machine, LineDescription::Midi("jack:s9link-sim", 12));
  EXPECT_TRUE(machine.MidiLine());
  // The machine counts channels from 0, the line from 1: channel 12 is held as 11.
  EXPECT_EQ(machine.ExclusiveChannel(), 11);
  // The same machine is used again on purpose: channel 11 and the MIDI state of the line before
  // must not stay behind.
  UseLine(machine, LineDescription::Device("/dev/ttyUSB0"));
  EXPECT_FALSE(machine.MidiLine());
  EXPECT_EQ(machine.ExclusiveChannel(), 0);
  // A channel the sampler cannot have is not sent.
  UseLine(machine, LineDescription::Midi("hw:1,0,0", 40));
  // Channel 40 gives 0, which is channel 1, and not 39.
  EXPECT_EQ(machine.ExclusiveChannel(), 0);
}

}  // namespace
}  // namespace s9
