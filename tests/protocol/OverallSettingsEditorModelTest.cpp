// SPDX-License-Identifier: GPL-3.0-or-later
// The overall settings editor's core against the virtual S950 on virtual
// time: what the window and the settings command share.
#include <gtest/gtest.h>

#include <array>

#include "core/settings/OverallSettingsEditor.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "core/sim/Fault.h"
#include "support/SimMachine.h"

namespace s9 {
namespace {

using test::SimMachine;

SimulatedPort::Options OwnRate() {
  SimulatedPort::Options options;
  options.samplerFollowsPort = false;
  return options;
}

class OverallSettingsEditorModel : public ::testing::Test {
 protected:
  SimMachine sim{VirtualSampler::WithDemoContent(), OwnRate()};
  OverallSettingsEditor editor{sim.machine};
};

TEST_F(OverallSettingsEditorModel, SendsTheMessageReceivedWithOnlyTheCheckedEdits) {
  EXPECT_FALSE(editor.CanSend());
  const std::array<uint8_t, kOverallSettingsLength> held = sim.sampler.SettingsMessage();
  ASSERT_EQ(editor.Read(), 0);
  ASSERT_EQ(editor.Decode(), 0);
  EXPECT_TRUE(editor.CanSend());
  editor.MarkShown(editor.Fields());

  OverallSettingsFields fields = editor.Fields();
  EXPECT_FALSE(editor.EditedIn(fields));
  fields.rxSimKey = "61";
  EXPECT_TRUE(editor.EditedIn(fields));

  // A refused field leaves the record as it was.
  OverallSettingsFields bad = fields;
  bad.pitchWheelRange = "13";
  const OverallSettings before = editor.Record();
  const auto error = editor.Check(bad);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->field, OverallSettingsField::kPitchWheelRange);
  EXPECT_EQ(editor.Record(), before);

  ASSERT_FALSE(editor.Check(fields).has_value());
  ASSERT_EQ(editor.WriteMessage(), 0);
  const OverallSettingsEditor::Sent sent = editor.Send();
  EXPECT_EQ(sent.code, kSettingsSent);
  EXPECT_TRUE(sent.midiLineNote.empty());

  std::array<uint8_t, kOverallSettingsLength> expected = held;
  OverallSettings rec;
  FromArray(held, rec);
  rec.simKey = 61;
  ToArray(rec, expected);
  EXPECT_EQ(sim.sampler.SettingsMessage(), expected);
}

TEST_F(OverallSettingsEditorModel, ReadFailureKeepsNothingToSend) {
  sim.sampler.AddFault(*ParseFault("silence-after:0"));
  const int code = editor.Read();
  EXPECT_EQ(code, -3);
  EXPECT_FALSE(editor.CanSend());
  EXPECT_EQ(editor.ReadErrorText(code), LoadOverallSettingsErrorText(code, sim.machine));
  editor.LoadDefaults();
  EXPECT_EQ(editor.Record().baudRate, static_cast<uint32_t>(sim.machine.Baud()));
}

// Over a MIDI line a new rate is the sampler's RS-232 port's: the editor says
// so once, when the rate moves, and the line keeps its own.
TEST_F(OverallSettingsEditorModel, OverAMidiLineANewRateIsNotedOnce) {
  sim.machine.SetMidiLine(true);
  ASSERT_EQ(sim.machine.ConfigurePort(31250), 0);
  sim.sampler.SetBaud(31250);
  ASSERT_EQ(editor.Read(), 0);
  ASSERT_EQ(editor.Decode(), 0);
  OverallSettingsFields fields = editor.Fields();
  fields.baudRate = "57600";
  for (const char* note : {"The sampler's RS-232 rate is set to 57600 baud; the MIDI line stays "
                           "at 31250 baud.",
                           ""}) {
    ASSERT_FALSE(editor.Check(fields).has_value());
    ASSERT_EQ(editor.WriteMessage(), 0);
    const OverallSettingsEditor::Sent sent = editor.Send();
    EXPECT_EQ(sent.code, kSettingsSent);
    EXPECT_EQ(sent.newBaud, 57600);
    EXPECT_EQ(sent.midiLineNote, note);
    EXPECT_EQ(sim.machine.Baud(), 31250);
  }
}

}  // namespace
}  // namespace s9
