// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "core/settings/OverallSettings.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "support/Bytes.h"

namespace s9 {
namespace {

using test::Hex;
using test::Slice;

using Message = std::array<uint8_t, kOverallSettingsLength>;

// A message as a sampler might send it: every byte that is not interpreted
// holds a distinct 7-bit value, and the interpreted fields are set.
Message MachineMessage() {
  Message m{};
  // 37 is odd, so the values repeat only after 128 steps, and the message ends at byte 88. Two
  // bytes swapped or moved by mistake therefore show up in the comparisons. The filler goes in
  // first because the fields below overwrite it.
  for (std::size_t i = 0; i < m.size(); ++i) {
    m[i] = static_cast<uint8_t>((i * 37 + 11) & 0x7F);
  }
  const auto head = Hex("F0 47 00 08 40 00 00");
  // The head takes bytes 0 to 6, so the name starts at byte 7.
  std::copy(head.begin(), head.end(), m.begin());
  EncodeName("DRUMS", &m[7]);
  EncodeByte(2, &m[39]);     // exclusive channel 3
  Encode16(10, &m[47]);      // simulator channel 10
  Encode16(60, &m[51]);      // key
  Encode16(100, &m[55]);     // velocity
  // The low bits hold the channel counted from 0 and bit 7 holds omni: 0x80 + 3 is channel 4 with
  // omni.
  EncodeByte(0x83, &m[61]);  // base channel 4, omni
  EncodeByte(1, &m[63]);     // loudness by controller 7
  EncodeByte(2, &m[65]);     // RS-232
  EncodeByte(7, &m[77]);     // pitch wheel range
  // The rate is stored divided by ten. 115200 would not fit in 16 bits, but 11520 does.
  Encode16(3840, &m[79]);    // 38400 baud
  // The checksum comes after the fields because it covers bytes 7 to 86. It is stored in byte 87,
  // just outside its own range.
  SetXorChecksum(7, 87, m.data());
  m[88] = EEX;
  return m;
}

TEST(OverallSettings, FromArrayDecodesEveryField) {
  OverallSettings rec;
  // FromArray gives 0 when it succeeds; after a failure the fields below would mean nothing.
  ASSERT_EQ(FromArray(MachineMessage(), rec), 0);
  EXPECT_EQ(NameText(rec.programName), "DRUMS");
  // The exclusive and base channels are held counted from 0, the simulator channel as the user
  // sees it. Mixing up the two ways shifts a channel by one.
  EXPECT_EQ(rec.exclusiveChannel, 2);
  EXPECT_EQ(rec.simChannel, 10);
  EXPECT_EQ(rec.simKey, 60);
  EXPECT_EQ(rec.simVelocity, 100);
  EXPECT_EQ(rec.baseChannel, 3) << "shown as channel 4";
  EXPECT_TRUE(rec.omni);
  EXPECT_TRUE(rec.loudnessOnController7);
  EXPECT_TRUE(rec.rs232Mode);
  EXPECT_EQ(rec.pitchWheelRange, 7);
  EXPECT_EQ(rec.baudRate, 38400u);
}

TEST(OverallSettings, UnchangedRecordGoesBackByteForByte) {
  const Message received = MachineMessage();
  OverallSettings rec;
  FromArray(received, rec);
  // ToArray writes its fields over a message that is already there, so the received bytes have to
  // be copied in first. Starting from zeros would lose what the record does not hold.
  Message sent = received;
  ASSERT_EQ(ToArray(rec, sent), 0);
  EXPECT_EQ(sent, received);
  // A byte travels as its low seven bits followed by bit 7, so 0x83 becomes 03 01.
  EXPECT_EQ(Slice(&sent[61], 2), Hex("03 01")) << "base channel 4 with omni";
  // A 16-bit value sends its low byte first, each byte as a pair: 3840 is 0x0F00, giving 00 00 for
  // the low byte and 0F 00 for the high one.
  EXPECT_EQ(Slice(&sent[79], 4), Hex("00 00 0F 00")) << "38400 baud as 3840";
}

TEST(OverallSettings, ToArrayWritesOnlyTheInterpretedFields) {
  const Message received = MachineMessage();
  OverallSettings rec;
  FromArray(received, rec);
  // The changed values all differ from those in the received message, so a field that ToArray
  // failed to write would keep its old bytes and be noticed.
  rec.exclusiveChannel = 15;
  rec.simChannel = 16;
  rec.omni = false;
  rec.loudnessOnController7 = false;
  rec.rs232Mode = false;
  rec.baudRate = 115200;
  CopyName("NEW NAME", rec.programName);
  Message sent = received;
  ToArray(rec, sent);

  EXPECT_EQ(Slice(&sent[39], 2), Hex("0F 00"));
  EXPECT_EQ(Slice(&sent[47], 4), Hex("10 00 00 00")) << "simulator channel sent as shown";
  // With omni off only bit 7 goes: the channel part stays 03 and the second byte drops from 01 to
  // 00.
  EXPECT_EQ(Slice(&sent[61], 2), Hex("03 00"));
  EXPECT_EQ(Slice(&sent[63], 2), Hex("00 00"));
  EXPECT_EQ(Slice(&sent[65], 2), Hex("01 00")) << "MIDI is sent as 1";
  EXPECT_EQ(Decode16(&sent[79]), 11520);
  EXPECT_EQ(sent[3], kFuncOverallSettings);
  // The checksum has to be worked out again after the fields are written, since the received one
  // belongs to the old contents.
  EXPECT_EQ(sent[87], XorChecksum(sent.data(), 7, 87));
  EXPECT_EQ(sent[88], EEX);

  // Everything the record does not hold is untouched.
  const std::pair<std::size_t, std::size_t> untouched[] = {
      {27, 39}, {41, 47}, {59, 61}, {67, 77}, {83, 87}};
  // The ranges leave out their end. Key and velocity, bytes 51 to 58, are not among them because
  // the record holds both.
  for (const auto& [from, to] : untouched) {
    for (std::size_t i = from; i < to; ++i) {
      EXPECT_EQ(sent[i], received[i]) << "byte " << i;
    }
  }
}

TEST(OverallSettings, CommunicationModeAndBaudDecode) {
  Message m = MachineMessage();
  EncodeByte(1, &m[65]);
  Encode16(11520, &m[79]);
  OverallSettings rec;
  FromArray(m, rec);
  EXPECT_FALSE(rec.rs232Mode) << "mode 1 is MIDI";
  EXPECT_EQ(rec.baudRate, 115200u);
  EXPECT_EQ(OverallSettingsToFields(rec).baudRate, "115200");
}

TEST(OverallSettings, Defaults) {
  OverallSettings rec;
  // The caller gives the rate; the other defaults are fixed.
  LoadDefaults(rec, 9600);
  EXPECT_EQ(NameText(rec.programName), "DEFAULT PR");
  EXPECT_EQ(rec.simChannel, 1);
  EXPECT_EQ(rec.simKey, 60);
  EXPECT_EQ(rec.simVelocity, 64);
  EXPECT_TRUE(rec.omni);
  EXPECT_TRUE(rec.rs232Mode);
  EXPECT_FALSE(rec.loudnessOnController7);
  EXPECT_EQ(rec.pitchWheelRange, 7);
  EXPECT_EQ(rec.baudRate, 9600u);
}

// Fields that pass every check. A test can spoil one of them and know that any error comes from
// that one.
OverallSettingsFields GoodFields() {
  OverallSettings rec;
  LoadDefaults(rec, 38400);
  return OverallSettingsToFields(rec);
}

TEST(OverallSettings, FieldsShowChannelsOneBased) {
  OverallSettings rec;
  FromArray(MachineMessage(), rec);
  const OverallSettingsFields f = OverallSettingsToFields(rec);
  EXPECT_EQ(f.programName, "DRUMS");
  EXPECT_EQ(f.midiExTxChannel, "3");
  EXPECT_EQ(f.baseMidiChannel, "4");
  // Only this channel is shown as stored; the two above are shown one higher than the record has
  // them.
  EXPECT_EQ(f.rxSimChannel, "10");

  OverallSettings back;
  // No value means no error, and the record is then filled. Comparing it with the first record
  // shows that the shifts made for display are undone.
  EXPECT_FALSE(CheckOverallSettingsFields(f, back).has_value());
  EXPECT_EQ(back, rec);
}

TEST(OverallSettings, FieldChecksAcceptGoodValues) {
  OverallSettingsFields f = GoodFields();
  // Blanks at the end of a name are accepted and dropped.
  f.programName = "PIANO   ";
  f.midiExTxChannel = "16";
  f.rxSimChannel = "16";
  f.rxSimKey = "127";
  f.rxSimVelocity = "1";
  f.pitchWheelRange = "12";
  f.baudRate = "31250";  // any whole number in range, not only the listed rates
  OverallSettings rec;
  ASSERT_FALSE(CheckOverallSettingsFields(f, rec).has_value());
  EXPECT_EQ(NameText(rec.programName), "PIANO");
  EXPECT_EQ(rec.exclusiveChannel, 15) << "Tx channel 16 is sent as 15";
  EXPECT_EQ(rec.simChannel, 16) << "simulator channel 16 is sent as 16";
  EXPECT_EQ(rec.baudRate, 31250u);
}

TEST(OverallSettings, FieldChecksNameTheFirstBadField) {
  using F = OverallSettingsField;
  // Three channel fields share this message, so only the field in the error tells them apart.
  const char* const kMidi = "Invalid entry. Midi number is 1-16!";
  struct Case {
    // A pointer to member lets each row say which text it replaces.
    std::string OverallSettingsFields::*text;
    std::string value;
    F field;
    const char* message;
  } cases[] = {
      {&OverallSettingsFields::programName, "", F::kProgramName,
       "Name must be 1-10 ASCII characters!"},
      {&OverallSettingsFields::programName, "   ", F::kProgramName,
       "Name must be 1-10 ASCII characters!"},
      {&OverallSettingsFields::programName, "ELEVEN CHRS", F::kProgramName,
       "Name must be 1-10 ASCII characters!"},
      {&OverallSettingsFields::programName, "caf\xE9", F::kProgramName,
       "Name must be 1-10 ASCII characters!"},
      {&OverallSettingsFields::midiExTxChannel, "0", F::kMidiExTxChannel, kMidi},
      {&OverallSettingsFields::midiExTxChannel, "17", F::kMidiExTxChannel, kMidi},
      {&OverallSettingsFields::rxSimChannel, "x", F::kRxSimChannel, kMidi},
      {&OverallSettingsFields::rxSimKey, "128", F::kRxSimKey,
       "Invalid entry. Reception simulator key is 0-127!"},
      {&OverallSettingsFields::rxSimKey, "-1", F::kRxSimKey,
       "Invalid entry. Reception simulator key is 0-127!"},
      {&OverallSettingsFields::rxSimVelocity, "0", F::kRxSimVelocity,
       "Invalid entry. Reception simulator velocity is 1-127!"},
      {&OverallSettingsFields::baseMidiChannel, "", F::kBaseMidiChannel, kMidi},
      {&OverallSettingsFields::pitchWheelRange, "13", F::kPitchWheelRange,
       "Invalid entry. Pitch wheel range is 0-12!"},
      {&OverallSettingsFields::baudRate, "299", F::kBaudRate,
       "Invalid entry. Baud rate is 300-115200!"},
      {&OverallSettingsFields::baudRate, "115201", F::kBaudRate,
       "Invalid entry. Baud rate is 300-115200!"},
      {&OverallSettingsFields::baudRate, "38400 baud", F::kBaudRate,
       "Invalid entry. Baud rate is 300-115200!"},
  };
  for (const auto& c : cases) {
    // The fields are made anew for each case; otherwise an earlier bad value would be reported
    // first.
    OverallSettingsFields f = GoodFields();
    f.*c.text = c.value;
    OverallSettings rec;
    // The rate of 1200 differs from the 38400 in the fields. If the check wrote good fields into
    // the record before it met the bad one, the comparison below would fail.
    LoadDefaults(rec, 1200);
    const OverallSettings before = rec;
    const auto error = CheckOverallSettingsFields(f, rec);
    ASSERT_TRUE(error.has_value()) << '"' << c.value << '"';
    EXPECT_EQ(error->field, c.field) << '"' << c.value << '"';
    EXPECT_EQ(error->message, c.message) << '"' << c.value << '"';
    EXPECT_EQ(rec, before) << "a refused entry changes nothing";
  }

  // The checks run in the window's order: the name is reported before the key.
  OverallSettingsFields f = GoodFields();
  f.programName = "";
  f.rxSimKey = "128";
  OverallSettings rec;
  EXPECT_EQ(CheckOverallSettingsFields(f, rec)->field, F::kProgramName);
}

TEST(OverallSettings, EditedOnlyWhenTheFieldsMakeOtherSettings) {
  ShownOverallSettings shown;
  ASSERT_EQ(FromArray(MachineMessage(), shown.rec), 0);
  // The record and its texts must belong together, as EditedIn is asked about changes from what
  // was shown.
  shown.fields = OverallSettingsToFields(shown.rec);
  // What counts is the settings the texts make, not their spelling: "07" still reads as 7. A text
  // that is refused makes no settings, yet it counts as edited.
  const struct {
    const char* what;
    std::string OverallSettingsFields::*text;
    const char* value;
    bool edited;
  } cases[] = {
      {"nothing", nullptr, "", false},
      {"blanks after the name", &OverallSettingsFields::programName, "DRUMS   ", false},
      {"a leading zero", &OverallSettingsFields::pitchWheelRange, "07", false},
      {"another name", &OverallSettingsFields::programName, "PIANO", true},
      {"another key", &OverallSettingsFields::rxSimKey, "61", true},
      {"a refused velocity", &OverallSettingsFields::rxSimVelocity, "abc", true},
      {"another baud rate", &OverallSettingsFields::baudRate, "9600", true},
  };
  for (const auto& c : cases) {
    OverallSettingsFields f = shown.fields;
    // The first row has no member to set, and using a null pointer to member would be undefined
    // behaviour.
    if (c.text != nullptr) {
      f.*c.text = c.value;
    }
    EXPECT_EQ(shown.EditedIn(f), c.edited) << c.what;
  }
  // Omni is not a text, so the table of text members cannot hold it and it is tried on its own.
  OverallSettingsFields omniOff = shown.fields;
  omniOff.omni = false;
  EXPECT_TRUE(shown.EditedIn(omniOff));
}

}  // namespace
}  // namespace s9

namespace s9 {
namespace {

// Every row of the table is checked at its bounds with its own message and
// field, shows as one labelled line, and has an option of its own.
TEST(OverallSettings, EveryTableRowChecksItsRangeAndShowsItsLine) {
  OverallSettings good;
  LoadDefaults(good, 38400);
  const std::vector<std::string> lines = OverallSettingsLines(good);
  // Lines and rows are matched by index below, so a different count has to stop the test here.
  ASSERT_EQ(lines.size(), kSettingsFields.size());
  std::set<std::string> options;
  for (std::size_t i = 0; i < kSettingsFields.size(); ++i) {
    const SettingsField& row = kSettingsFields[i];
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(lines[i].rfind(std::string(row.label) + ": ", 0), 0u) << lines[i];
    // Addresses are compared, so the lookup must give the row in the table itself. Two rows with
    // the same field would fail here, because the lookup could return only one of them.
    EXPECT_EQ(&SettingsFieldOf(row.field), &row);
    if (row.cliOption != nullptr) {
      // Inserting an option that is already in the set gives false. Rows without an option are
      // left out, since they may be many.
      EXPECT_TRUE(options.insert(row.cliOption).second) << row.cliOption;
    }
    // Only number rows have bounds to try.
    if (row.kind != SettingsFieldKind::kNumber) {
      continue;
    }
    // Both bounds and the value just outside each: for the pitch wheel range these are 0, 12, -1
    // and 13.
    for (const int value : {row.lowest, row.highest, row.lowest - 1, row.highest + 1}) {
      OverallSettingsFields f = OverallSettingsToFields(good);
      f.*row.text = std::to_string(value);
      OverallSettings rec = good;
      const auto error = CheckOverallSettingsFields(f, rec);
      if (value >= row.lowest && value <= row.highest) {
        EXPECT_FALSE(error.has_value()) << row.label << " " << value;
        // The row must give the number as it was typed, whatever form the record holds it in.
        EXPECT_EQ(row.get(rec), value) << row.label;
      } else {
        ASSERT_TRUE(error.has_value()) << row.label << " " << value;
        EXPECT_EQ(error->field, row.field);
        EXPECT_EQ(error->message, row.badText);
      }
    }
  }
}

}  // namespace
}  // namespace s9
