// SPDX-License-Identifier: GPL-3.0-or-later
// The overall settings editor's state and flow, the same for the window and
// the settings command: the message last received, the record it shows, the
// settings as last shown, and reading, checking and sending them.
//
// The message holds bytes nobody knows the meaning of, so the editor sends
// back the message it received with only the edited fields written into it;
// there is nothing to send before a message came. A new baud rate moves the
// computer's port with the sampler (SendOverallSettings); over a MIDI line it
// is the sampler's RS-232 rate alone.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/settings/OverallSettings.h"

namespace s9 {

class Machine;

class OverallSettingsEditor {
 public:
  explicit OverallSettingsEditor(Machine& machine) : machine_(machine) {}

  // Asks the sampler for its settings: 0, or the code of
  // LoadOverallSettingsToTempArray (its text: ReadErrorText; the machine
  // keeps the reason of an exception). On success the message is held and
  // Decode reads it into the record.
  int Read();
  // Holds a message received by the settings operation, as Read does; Decode
  // reads it into the record.
  void Adopt(ConstOverallSettingsMessage message);
  int Decode();
  std::string ReadErrorText(int code) const;

  // The record when the sampler cannot be asked; nothing can be sent.
  void LoadDefaults();

  // Whether a message was received, so that there is something to send.
  bool CanSend() const { return received_; }

  const OverallSettings& Record() const { return rec_; }
  ConstOverallSettingsMessage Message() const { return message_; }
  // The record as the editor's fields show it.
  OverallSettingsFields Fields() const { return OverallSettingsToFields(rec_); }

  // The checks, in the editor's order: the first bad field, or nothing when
  // the record now holds the fields.
  std::optional<FieldError> Check(const OverallSettingsFields& fields);

  // Writes the record into the message received (ToArray's code).
  int WriteMessage();

  // What Send did.
  struct Sent {
    int code = 0;     // SendOverallSettings's
    int newBaud = 0;  // the rate the message carries
    // Over a MIDI line, when the sampler's RS-232 rate moved: the line that
    // says so (the line itself keeps its rate); empty otherwise.
    std::string midiLineNote;
  };
  // Sends the message as written.
  Sent Send();
  // The message as written was sent (by Send or the settings operation) and
  // carried `newBaud`: over a MIDI line, when the sampler's RS-232 rate moved,
  // the line that says so; empty otherwise.
  std::string NoteSent(int newBaud);

  // The fields as the front-end shows them now, with the record they show;
  // EditedIn then tells whether the user has changed anything since.
  void MarkShown(const OverallSettingsFields& shown);
  bool EditedIn(const OverallSettingsFields& current) const;

 private:
  Machine& machine_;
  std::array<uint8_t, kOverallSettingsLength> message_{};
  bool received_ = false;
  OverallSettings rec_;
  // The sampler's rate as read or last sent.
  int samplerBaud_ = 0;
  std::optional<ShownOverallSettings> shown_;
};

}  // namespace s9
