// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/OverallSettingsEditor.h"

#include <algorithm>

#include "core/link/Machine.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9 {

// Carries one settings message from the sampler to the editor and back. Read or Adopt fills
// message_, Decode turns it into rec_, Check replaces rec_ with the typed fields, WriteMessage
// puts rec_ back into the same buffer and Send transmits that buffer. Send looks only at message_,
// so fields accepted by Check go out only if WriteMessage has run in between.
int OverallSettingsEditor::Read() {
  const int code = machine_.LoadOverallSettingsToTempArray();
  if (code != 0) {
    return code;
  }
  Adopt(ConstOverallSettingsMessage(machine_.Received().first<kOverallSettingsLength>()));
  return 0;
}

void OverallSettingsEditor::Adopt(ConstOverallSettingsMessage message) {
  std::copy(message.begin(), message.end(), message_.begin());
  received_ = true;
  samplerBaud_ = MessageBaud(message_);
}

int OverallSettingsEditor::Decode() {
  return FromArray(message_, rec_);
}

std::string OverallSettingsEditor::ReadErrorText(int code) const {
  return LoadOverallSettingsErrorText(code, machine_);
}

void OverallSettingsEditor::LoadDefaults() {
  s9::LoadDefaults(rec_, static_cast<uint32_t>(machine_.Baud()));
}

std::optional<FieldError> OverallSettingsEditor::Check(const OverallSettingsFields& fields) {
  return CheckOverallSettingsFields(fields, rec_);
}

int OverallSettingsEditor::WriteMessage() {
  return ToArray(rec_, message_);
}

OverallSettingsEditor::Sent OverallSettingsEditor::Send() {
  Sent sent;
  sent.newBaud = MessageBaud(message_);
  sent.code = SendOverallSettings(machine_, message_);
  if (sent.code != kSettingsSent) {
    return sent;
  }
  sent.midiLineNote = NoteSent(sent.newBaud);
  return sent;
}

std::string OverallSettingsEditor::NoteSent(int newBaud) {
  std::string note;
  // Compares before samplerBaud_ is updated below. With 9600 held and 19200 sent, the note
  // appears; sending 19200 again gives an empty one.
  if (machine_.MidiLine() && newBaud != samplerBaud_) {
    note = RateKeptOnMidiLineText(newBaud, machine_.Baud());
  }
  samplerBaud_ = newBaud;
  return note;
}

void OverallSettingsEditor::MarkShown(const OverallSettingsFields& shown) {
  // Pairs the fields with rec_ as it stands, so rec_ must already hold what they show.
  shown_ = ShownOverallSettings{shown, rec_};
}

bool OverallSettingsEditor::EditedIn(const OverallSettingsFields& current) const {
  // False until MarkShown has run, as there is nothing to compare with.
  return shown_ && shown_->EditedIn(current);
}

}  // namespace s9
