// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/OverallSettings.h"

#include <algorithm>
#include <cstdio>

#include "core/codec/FieldIo.h"
#include "core/link/BaudRates.h"

namespace s9 {

namespace {

// The message around its fields.
constexpr std::size_t kChecksumOffset = 87;
// The last index of the 89-byte message. The checksum sits right before it, so the bytes from 1 to
// 87 are the ones that must stay below 0x80.
constexpr std::size_t kEexOffset = 88;

constexpr uint8_t kOmniBit = 0x80;
constexpr uint8_t kChannelBits = 0x7F;
constexpr uint8_t kModeRs232 = 2;
constexpr uint8_t kModeMidi = 1;
constexpr uint32_t kBaudUnit = 10;

// Below the lowest value of every number row, so a text that is no number fails the same range
// check as a number out of range, and gets the same message.
constexpr int kNotANumber = -1;

// The base channel byte: the channel (0..15) in the low seven bits, omni in bit 7.
template <class Channel, class Omni>
struct ChannelAndOmni {
  using Wire = uint8_t;
  // References into the record, so one adapter serves both directions: ToWire reads through them
  // and FromWire writes through them. FromWire can be const because it changes the record, not the
  // adapter.
  Channel& channel;
  Omni& omni;

  // Channel 3 with omni on gives 0x83, and FromWire splits that into 3 and true again. The channel
  // is not masked here, so it must already be below 0x80 or it would switch omni on.
  Wire ToWire() const { return static_cast<uint8_t>(channel | (omni ? kOmniBit : 0)); }
  void FromWire(Wire stored) const {
    channel = stored & kChannelBits;
    omni = (stored & kOmniBit) != 0;
  }
};
// Lets the braces in VisitSettings deduce const members from a const record. Encoding then
// compiles, because FromWire is instantiated only where it is called.
template <class Channel, class Omni>
ChannelAndOmni(Channel&, Omni&) -> ChannelAndOmni<Channel, Omni>;

// The communication mode byte: 2 for RS-232, 1 for MIDI; any other value reads
// as MIDI.
template <class Rs232>
struct CommunicationMode {
  using Wire = uint8_t;
  Rs232& rs232;

  Wire ToWire() const { return rs232 ? kModeRs232 : kModeMidi; }
  void FromWire(Wire stored) const { rs232 = stored == kModeRs232; }
};
template <class Rs232>
CommunicationMode(Rs232&) -> CommunicationMode<Rs232>;

// The baud rate in tens of bits per second, in a 16-bit word.
template <class Baud>
struct BaudInTens {
  using Wire = uint16_t;
  Baud& baud;

  // The division drops the last digit: 38400 travels as 3840, and 9605 would come back as 9600.
  // The highest rate the editor accepts, 115200, becomes 11520 and fits the 16 bits.
  Wire ToWire() const { return static_cast<uint16_t>(baud / kBaudUnit); }
  void FromWire(Wire stored) const { baud = stored * kBaudUnit; }
};
template <class Baud>
BaudInTens(Baud&) -> BaudInTens<Baud>;

// The interpreted fields of the 89-byte message at their offsets; the bytes
// between them are not the record's.
template <class Rec, class Io>
void VisitSettings(Rec& rec, const Io& io) {
  // FromArray and ToArray both run this one list, so an offset changed here moves the field for
  // reading and writing alike. Rec is const when encoding.
  io(7, rec.programName);
  io(39, rec.exclusiveChannel);
  // The sampler sends these three as 16-bit words; only the low byte is kept.
  io(47, StoredAs<uint16_t>(rec.simChannel));
  io(51, StoredAs<uint16_t>(rec.simKey));
  io(55, StoredAs<uint16_t>(rec.simVelocity));
  io(61, ChannelAndOmni{rec.baseChannel, rec.omni});
  io(63, rec.loudnessOnController7);
  io(65, CommunicationMode{rec.rs232Mode});
  io(77, rec.pitchWheelRange);
  io(79, BaudInTens{rec.baudRate});
}

}  // namespace

// The values are as stored, not as shown: exclusive and base channel 0 appear as 1 in the editor,
// while the simulator channel is stored as shown. Only the baud rate comes from the caller.
void LoadDefaults(OverallSettings& rec, uint32_t portBaud) {
  rec = OverallSettings{};
  CopyName("DEFAULT PR", rec.programName);
  rec.exclusiveChannel = 0;
  rec.simChannel = 1;
  rec.simKey = 60;
  rec.simVelocity = 64;
  rec.baseChannel = 0;
  rec.omni = true;
  rec.loudnessOnController7 = false;
  rec.rs232Mode = true;
  rec.pitchWheelRange = 7;
  rec.baudRate = portBaud;
}

// Takes the bytes as they stand and always returns 0. Length, frame and checksum are the business
// of CheckOverallSettingsMessage, which has to run before this for a message from outside.
int FromArray(ConstOverallSettingsMessage msg, OverallSettings& rec) {
  VisitSettings(rec, FieldDecoder{msg.data()});
  return 0;
}

// Writes into the message in place. Bytes that belong neither to the frame nor to a field keep
// what the caller's buffer held, so the caller decides what is sent there.
int ToArray(const OverallSettings& rec, OverallSettingsMessage msg) {
  uint8_t* m = msg.data();
  PutExclusiveHeader(kFuncOverallSettings, m);
  m[5] = 0;
  m[6] = 0;
  VisitSettings(rec, FieldEncoder{m});
  // Has to follow every write to the bytes it covers; a field encoded after this line would leave
  // a checksum that no longer matches.
  SetXorChecksum(kChecksumStart, kChecksumOffset, m);
  m[kEexOffset] = EEX;
  return 0;
}

// Returns the reason for the first test that fails, or an empty string for a message that passes
// them all. The length is tested first because the later tests index up to byte 88.
std::string CheckOverallSettingsMessage(std::span<const uint8_t> bytes) {
  if (bytes.size() != kOverallSettingsLength) {
    return "it has " + std::to_string(bytes.size()) + " bytes, not the " +
           std::to_string(kOverallSettingsLength) + " of a settings message";
  }
  // Byte 2, the channel, is not compared: a message for another exclusive channel passes, as long
  // as that byte is below 0x80.
  if (bytes[0] != BEX || bytes[1] != kAkaiId || bytes[3] != kFuncOverallSettings ||
      bytes[4] != kModelS900) {
    return "it does not start as a settings message (F0 47 <channel> 08 40)";
  }
  if (bytes[kEexOffset] != EEX) {
    return "it does not end with F7";
  }
  // Starts behind the opening F0 and stops before the closing F7, the two bytes that do have bit 7
  // set. The checksum byte at 87 is included.
  for (std::size_t i = 1; i < kEexOffset; ++i) {
    if (bytes[i] >= 0x80) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
      return "its byte " + std::to_string(i) + " is " + hex +
             ", which no settings message holds (0x80 or more)";
    }
  }
  if (XorChecksum(bytes.data(), kChecksumStart, kChecksumOffset) != bytes[kChecksumOffset]) {
    return "its checksum is wrong";
  }
  return {};
}

namespace {

constexpr char kMidiNumber[] = "Invalid entry. Midi number is 1-16!";

// kShownFrom is the shown value of a stored 0. With 1, a stored channel 15 is shown as 16; with
// the default 0 the number is shown as stored.
template <uint8_t OverallSettings::*Field, int kShownFrom = 0>
int GetByte(const OverallSettings& rec) {
  return rec.*Field + kShownFrom;
}
template <uint8_t OverallSettings::*Field, int kShownFrom = 0>
void SetByte(OverallSettings& rec, int shown) {
  // The cast loses nothing for a number within its row's range, which CheckOverallSettingsFields
  // tests before it calls set.
  rec.*Field = static_cast<uint8_t>(shown - kShownFrom);
}
template <bool OverallSettings::*Field>
int GetBool(const OverallSettings& rec) {
  return rec.*Field ? 1 : 0;
}
template <bool OverallSettings::*Field>
void SetBool(OverallSettings& rec, int on) {
  rec.*Field = on != 0;
}

using F = OverallSettingsField;
using K = SettingsFieldKind;
using Fields = OverallSettingsFields;
using Rec = OverallSettings;

// The checks run name, channels, simulator key and velocity, base channel,
// pitch wheel, baud rate: the order in which the editor has always reported
// the first bad field.
constexpr SettingsField kRows[] = {
    {.field = F::kProgramName,
     .kind = K::kName,
     .name = "ProgNames",
     .label = "Current Program Name",
     .badText = "Name must be 1-10 ASCII characters!",
     .checkStep = 1,
     .cliOption = "--program",
     .text = &Fields::programName},
    {.field = F::kBaudRate,
     .kind = K::kNumber,
     .name = "BaudRate",
     .label = "Machine's Baud Rate",
     .lowest = kLowestBaud,
     .highest = kHighestBaud,
     .badText = "Invalid entry. Baud rate is 300-115200!",
     .checkStep = 8,
     .cliOption = "--machine-baud",
     .text = &Fields::baudRate,
     .get = [](const Rec& rec) { return static_cast<int>(rec.baudRate); },
     .set = [](Rec& rec, int baud) { rec.baudRate = static_cast<uint32_t>(baud); }},
    {.field = F::kCommunicationMode,
     .kind = K::kMode,
     .name = "MidiRs232",
     .label = "Communication Mode",
     .on = &Fields::rs232Mode,
     .get = GetBool<&Rec::rs232Mode>,
     .set = SetBool<&Rec::rs232Mode>},
    {.field = F::kMidiExTxChannel,
     .kind = K::kNumber,
     .name = "MidiExTx",
     .label = "Midi Tx Chan Akai Exclusive (1-16)",
     .lowest = 1,
     .highest = 16,
     .badText = kMidiNumber,
     .checkStep = 2,
     .channelList = true,
     .cliOption = "--exclusive-channel",
     .text = &Fields::midiExTxChannel,
     .get = GetByte<&Rec::exclusiveChannel, 1>,
     .set = SetByte<&Rec::exclusiveChannel, 1>},
    {.field = F::kBaseMidiChannel,
     .kind = K::kNumber,
     .name = "BaseMidiChan",
     .label = "Base Midi Channel (1-16)",
     .lowest = 1,
     .highest = 16,
     .badText = kMidiNumber,
     .checkStep = 6,
     .channelList = true,
     .cliOption = "--base-channel",
     .text = &Fields::baseMidiChannel,
     .get = GetByte<&Rec::baseChannel, 1>,
     .set = SetByte<&Rec::baseChannel, 1>},
    {.field = F::kOmni,
     .kind = K::kSwitch,
     .name = "Omni",
     .label = "Midi Omni (All Channels)",
     .cliOption = "--omni",
     .on = &Fields::omni,
     .get = GetBool<&Rec::omni>,
     .set = SetBool<&Rec::omni>},
    {.field = F::kRxSimChannel,
     .kind = K::kNumber,
     .name = "RxSimChan",
     .label = "Rx Sim Channel (1-16)",
     .lowest = 1,
     .highest = 16,
     .badText = kMidiNumber,
     .checkStep = 3,
     .channelList = true,
     .cliOption = "--sim-channel",
     .text = &Fields::rxSimChannel,
     .get = GetByte<&Rec::simChannel>,
     .set = SetByte<&Rec::simChannel>},
    {.field = F::kRxSimKey,
     .kind = K::kNumber,
     .name = "RxSimKey",
     .label = "Rx Sim Key (0-127)",
     .lowest = 0,
     .highest = 127,
     .badText = "Invalid entry. Reception simulator key is 0-127!",
     .checkStep = 4,
     .cliOption = "--sim-key",
     .text = &Fields::rxSimKey,
     .get = GetByte<&Rec::simKey>,
     .set = SetByte<&Rec::simKey>},
    {.field = F::kRxSimVelocity,
     .kind = K::kNumber,
     .name = "RxSimVel",
     .label = "Rx Sim Velocity (1-127)",
     .lowest = 1,
     .highest = 127,
     .badText = "Invalid entry. Reception simulator velocity is 1-127!",
     .checkStep = 5,
     .cliOption = "--sim-velocity",
     .text = &Fields::rxSimVelocity,
     .get = GetByte<&Rec::simVelocity>,
     .set = SetByte<&Rec::simVelocity>},
    {.field = F::kPitchWheelRange,
     .kind = K::kNumber,
     .name = "PitchWheelRange",
     .label = "Pitch Wheel Range (0-12)",
     .lowest = 0,
     .highest = 12,
     .badText = "Invalid entry. Pitch wheel range is 0-12!",
     .checkStep = 7,
     .cliOption = "--pitch-wheel",
     .text = &Fields::pitchWheelRange,
     .get = GetByte<&Rec::pitchWheelRange>,
     .set = SetByte<&Rec::pitchWheelRange>},
    {.field = F::kLoudnessOnController7,
     .kind = K::kSwitch,
     .name = "LoudnessOnMidi7",
     .label = "Loudness (Midi Ctrl 7)",
     .cliOption = "--controller7",
     .on = &Fields::loudnessOnController7,
     .get = GetBool<&Rec::loudnessOnController7>,
     .set = SetBool<&Rec::loudnessOnController7>},
};

// A row that lacks what its kind needs would fail only when used; the table
// is checked here instead: one row a setting, each with the field it moves.
// (get and set cannot be compared here; every conversion of a record calls
// them all.)
constexpr bool RowsAreWhole() {
  // Compares each row with the ones behind it, so every pair is seen once. Being constexpr, it
  // runs in the static_assert below, and a bad row stops the build.
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const SettingsField& row = kRows[i];
    for (std::size_t j = i + 1; j < std::size(kRows); ++j) {
      // Check steps must differ only between rows that can report an error; otherwise the first
      // bad field reported would depend on the order of the table.
      const bool bothChecked = row.badText != nullptr && kRows[j].badText != nullptr;
      if (kRows[j].field == row.field || (bothChecked && kRows[j].checkStep == row.checkStep)) {
        return false;
      }
    }
    if (row.name == nullptr || row.label == nullptr) {
      return false;
    }
    switch (row.kind) {
      case K::kName:
        if (row.text == nullptr || row.badText == nullptr) {
          return false;
        }
        break;
      case K::kNumber:
        if (row.text == nullptr || row.badText == nullptr || row.lowest > row.highest) {
          return false;
        }
        break;
      case K::kSwitch:
      case K::kMode:
        if (row.on == nullptr) {
          return false;
        }
        break;
    }
  }
  return true;
}
// Together with the test for repeated fields, this means no setting can be left out without
// another appearing twice, as long as the count matches the enumeration.
static_assert(std::size(kRows) == kSettingsFieldCount, "one row a setting");
static_assert(RowsAreWhole(), "every row has what its kind needs, and a field of its own");

}  // namespace

const std::array<SettingsField, kSettingsFieldCount> kSettingsFields = std::to_array(kRows);

// The reference points into the constant table and stays valid. A value without a row gets the
// first row, the program name.
const SettingsField& SettingsFieldOf(OverallSettingsField field) {
  for (const SettingsField& row : kSettingsFields) {
    if (row.field == field) {
      return row;
    }
  }
  return kSettingsFields.front();
}

// Returns the first bad field in check order, with the message of its row, and leaves `rec` as it
// was. On success it returns nothing and `rec` holds all the fields.
std::optional<FieldError> CheckOverallSettingsFields(const OverallSettingsFields& fields,
                                                     OverallSettings& rec) {
  // The rows in the order of their checks; those without a check (switches)
  // cannot fail, so where they stand does not matter.
  static const std::array<const SettingsField*, kSettingsFieldCount> kChecked = [] {
    std::array<const SettingsField*, kSettingsFieldCount> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i] = &kSettingsFields[i];
    }
    // Sorts pointers, once, on the first call; the table itself keeps its own order. Rows that
    // share a step stay in table order.
    std::stable_sort(rows.begin(), rows.end(), [](const SettingsField* a, const SettingsField* b) {
      return a->checkStep < b->checkStep;
    });
    return rows;
  }();

  // Works on a copy, so a bad baud rate, checked last, does not leave the earlier fields half
  // applied. Starting from `rec` also keeps whatever no row covers.
  OverallSettings out = rec;
  for (const SettingsField* row : kChecked) {
    switch (row->kind) {
      case SettingsFieldKind::kName: {
        // Trailing blanks are cut before the check, so they do not count towards the length. The
        // caller's text is const and keeps them.
        const std::string name = TrimTrailingBlanks(fields.*row->text);
        if (!IsValidName(name)) {
          return FieldError{row->field, row->badText};
        }
        // Clears the old name first: "BASS" copied over "DEFAULT PR" would otherwise read "BASSULT
        // PR". The copy relies on IsValidName having limited the length.
        out.programName.fill('\0');
        std::copy(name.begin(), name.end(), out.programName.begin());
        break;
      }
      case SettingsFieldKind::kNumber: {
        // Texts that are not whole numbers fail every range.
        const int value = TextToIntDef(fields.*row->text, kNotANumber);
        // Compares the number as shown, so "16" passes for a channel and "17" does not; set then
        // turns it into the stored value.
        if (value < row->lowest || value > row->highest) {
          return FieldError{row->field, row->badText};
        }
        row->set(out, value);
        break;
      }
      case SettingsFieldKind::kSwitch:
      case SettingsFieldKind::kMode:
        row->set(out, fields.*row->on ? 1 : 0);
        break;
    }
  }
  rec = out;
  return std::nullopt;
}

// The reverse of CheckOverallSettingsFields, without any check: a value outside its row's range is
// shown as it is, for example a simulator velocity of 0 as "0".
OverallSettingsFields OverallSettingsToFields(const OverallSettings& rec) {
  OverallSettingsFields f;
  for (const SettingsField& row : kSettingsFields) {
    switch (row.kind) {
      case SettingsFieldKind::kName:
        f.*row.text = std::string(NameText(rec.programName));
        break;
      case SettingsFieldKind::kNumber:
        f.*row.text = std::to_string(row.get(rec));
        break;
      case SettingsFieldKind::kSwitch:
      case SettingsFieldKind::kMode:
        f.*row.on = row.get(rec) != 0;
        break;
    }
  }
  return f;
}

bool ShownOverallSettings::EditedIn(const OverallSettingsFields& current) const {
  // Unchanged fields are settled before any check. A loaded record may hold a value the check
  // refuses, and showing it untouched must not count as an edit.
  if (current == fields) {
    return false;
  }
  // Applies the fields to a copy of the record and compares the results, not the texts, so a blank
  // typed behind the program name is no edit.
  OverallSettings checked = rec;
  if (CheckOverallSettingsFields(current, checked)) {
    return true;  // text the settings cannot hold is an edit all the same
  }
  // The name travels blank-padded: what its area holds behind its end is no
  // part of it.
  if (NameText(checked.programName) == NameText(rec.programName)) {
    // The check fills the rest of the name with zero bytes, while a loaded record may hold blanks
    // there. Taking the old bytes back keeps the comparison below from seeing that as a change.
    checked.programName = rec.programName;
  }
  return !(checked == rec);
}

}  // namespace s9
