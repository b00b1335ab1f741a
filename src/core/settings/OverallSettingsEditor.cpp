// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/OverallSettingsEditor.h"

#include <algorithm>

#include "core/link/Machine.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9 {

int OverallSettingsEditor::Read() {
  const int code = machine_.LoadOverallSettingsToTempArray();
  if (code != 0) {
    return code;
  }
  std::copy_n(machine_.Received().begin(), message_.size(), message_.begin());
  received_ = true;
  samplerBaud_ = MessageBaud(message_);
  return 0;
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
  if (machine_.MidiLine() && sent.newBaud != samplerBaud_) {
    sent.midiLineNote = RateKeptOnMidiLineText(sent.newBaud, machine_.Baud());
  }
  samplerBaud_ = sent.newBaud;
  return sent;
}

void OverallSettingsEditor::MarkShown(const OverallSettingsFields& shown) {
  shown_ = ShownOverallSettings{shown, rec_};
}

bool OverallSettingsEditor::EditedIn(const OverallSettingsFields& current) const {
  return shown_ && shown_->EditedIn(current);
}

}  // namespace s9
