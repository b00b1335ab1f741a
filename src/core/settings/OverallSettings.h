// SPDX-License-Identifier: GPL-3.0-or-later
// The sampler's machine-wide settings: current program, MIDI channels, the MIDI
// reception simulator, pitch wheel range, communication mode and RS-232 baud
// rate, and their 89-byte exclusive message (function 1 asks, function 8 sends).
//
// The message holds bytes whose meaning is unknown. The editor therefore keeps
// the last message received and writes the edited fields into that copy, so
// the rest goes back to the sampler unchanged; ToArray leaves them alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/codec/S9utils.h"
#include "core/link/Protocol.h"

namespace s9 {

using OverallSettingsMessage = std::span<uint8_t, kOverallSettingsLength>;
using ConstOverallSettingsMessage = std::span<const uint8_t, kOverallSettingsLength>;

struct OverallSettings {
  NameArea programName{};
  uint8_t exclusiveChannel = 0;  // 0..15, shown as 1..16
  uint8_t simChannel = 0;        // 1..16, stored as shown
  uint8_t simKey = 0;            // 0..127
  uint8_t simVelocity = 0;       // 1..127
  uint8_t baseChannel = 0;       // 0..15, shown as 1..16
  bool omni = false;
  bool loudnessOnController7 = false;
  bool rs232Mode = false;
  uint8_t pitchWheelRange = 0;  // semitones, 0..12
  uint32_t baudRate = 0;        // bits per second

  bool operator==(const OverallSettings&) const = default;
};

// Defaults for when the sampler cannot be asked; the baud rate is the one the
// computer's port is set to.
void LoadDefaults(OverallSettings& rec, uint32_t portBaud);

// Each returns 0, or -100 if an unexpected exception ends it.
int FromArray(ConstOverallSettingsMessage msg, OverallSettings& rec);
// Writes the header (function 8), the interpreted fields, the checksum and EEX;
// every other byte of `msg` stays as it was.
int ToArray(const OverallSettings& rec, OverallSettingsMessage msg);

// Whether `bytes` is one whole settings message as the sampler takes it: 89
// bytes, framed F0 47 <channel> 08 40 ... F7, every byte between the frame
// below 0x80, and the checksum of bytes 7 to 86 in byte 87. The sampler
// silently ignores a message that breaks any of these, so a message read
// from a file is checked before it goes out. Empty when it is whole;
// otherwise what is wrong, in a few words ("its checksum is wrong").
std::string CheckOverallSettingsMessage(std::span<const uint8_t> bytes);

// The editor's fields as the user typed them.
struct OverallSettingsFields {
  std::string programName;  // 8-bit characters
  std::string midiExTxChannel;
  std::string rxSimChannel;
  std::string rxSimKey;
  std::string rxSimVelocity;
  std::string baseMidiChannel;
  bool omni = false;
  bool loudnessOnController7 = false;
  bool rs232Mode = false;
  std::string pitchWheelRange;
  std::string baudRate;

  bool operator==(const OverallSettingsFields&) const = default;
};

enum class OverallSettingsField {
  kProgramName,
  kMidiExTxChannel,
  kRxSimChannel,
  kRxSimKey,
  kRxSimVelocity,
  kBaseMidiChannel,
  kPitchWheelRange,
  kBaudRate,
  kOmni,
  kLoudnessOnController7,
  kCommunicationMode,
};

// How a field is typed, checked and shown.
enum class SettingsFieldKind {
  kName,    // the program name: 1 to 10 characters, blanks after it dropped
  kNumber,  // a whole number in lowest..highest as shown
  kSwitch,  // on or off (a check box)
  kMode,    // the communication mode: on is RS-232, off MIDI
};

// One overall setting: the record's field, how the editor shows and checks
// it, the command line's option for it and its line in the text form. The
// editor, its checks, the text lines and the command line all run over
// kSettingsFields, so a new setting is a new row (and its byte in the
// message, VisitSettings).
struct SettingsField {
  OverallSettingsField field;
  SettingsFieldKind kind;
  // The control's name after the word for its kind ("MidiExTx" for
  // "ComboBoxMidiExTx").
  const char* name;
  const char* label;
  // Numbers: accepted values as shown, and the text of the message box for
  // any other (checks stop at the first bad field in `checkStep` order).
  int lowest = 0;
  int highest = 0;
  const char* badText = nullptr;
  int checkStep = 0;
  // A channel the editor lists 1..16 in a box of its own.
  bool channelList = false;
  // The command line's option; nullptr where it has none.
  const char* cliOption = nullptr;
  // The text the user typed (names, numbers) or the switch's state.
  std::string OverallSettingsFields::*text = nullptr;
  bool OverallSettingsFields::*on = nullptr;
  // The value as shown (a channel stored 0..15 shows as 1..16), for numbers,
  // switches and the mode; the name goes through `name` of the record.
  int (*get)(const OverallSettings&) = nullptr;
  void (*set)(OverallSettings&, int) = nullptr;
};

constexpr std::size_t kSettingsFieldCount = 11;

// The settings in the editor's order, top to bottom.
extern const std::array<SettingsField, kSettingsFieldCount> kSettingsFields;

const SettingsField& SettingsFieldOf(OverallSettingsField field);

struct FieldError {
  OverallSettingsField field;  // the control to give the focus to
  std::string message;         // the text of the message box
};

// Checks the fields in the editor's order and stops at the first bad one. On
// success fills `rec` and returns nothing; on failure leaves `rec` unchanged.
// Texts that are not whole numbers fail every range.
std::optional<FieldError> CheckOverallSettingsFields(const OverallSettingsFields& fields,
                                                     OverallSettings& rec);

// The record as the editor shows it (the inverse of the checks above).
OverallSettingsFields OverallSettingsToFields(const OverallSettings& rec);

// The settings as the editor showed them when it last read or sent them: the
// fields, and the record they show. Closing the editor asks before edits made
// since are dropped.
struct ShownOverallSettings {
  OverallSettingsFields fields;
  OverallSettings rec;

  // Whether `current` says something else: its texts differ, and they are
  // refused or make other settings (" 64" for "64" is no edit).
  bool EditedIn(const OverallSettingsFields& current) const;
};

}  // namespace s9
