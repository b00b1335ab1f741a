// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed texts of the overall settings editor: its caption, the hints of
// its controls and the messages only the window shows. The field labels and
// the texts the command line shows too are in the core
// (core/settings/OverallSettingsTransfer.h).
#pragma once

#include "core/settings/OverallSettings.h"

namespace s9gui::settings_text {

extern const char kCaption[];

// Hints, shown as tooltips.
extern const char kHintProgNames[];
extern const char kHintBaudRate[];
extern const char kHintBaudRateOverMidi[];
extern const char kHintMidiRs232[];
extern const char kHintBaseMidiChan[];
extern const char kHintRxSimChan[];
extern const char kHintPitchWheelRange[];
extern const char kHintLoudnessOnMidi7[];
extern const char kHintMidiProgChange[];
// A setting's hint; nullptr where it has none. The baud rate's depends on the
// line (kHintBaudRate, kHintBaudRateOverMidi).
const char* HintOf(s9::OverallSettingsField field);

// Controls without a field label of their own.
extern const char kMidiProgChange[];
extern const char kButtonClose[];
extern const char kButtonSend[];
extern const char kButtonRefresh[];
extern const char kSettingsSent[];
// Another port was put in force while the window was open.
extern const char kSamplerChanged[];

// The headlines of a failure box when an unexpected error ended a command.
extern const char kLoadFailed[];
extern const char kSendFailed[];

// Messages; ShowCodeMessage adds "(code=<code>)" to those from
// kUnableToLoadCatalog on.
extern const char kDefaultsLoaded[];
extern const char kUnableToLoadCatalog[];
extern const char kUnableToLoadSettings[];
extern const char kUnableToLoadFromArray[];
extern const char kUnableToLoadToGui[];
extern const char kUnableToSendFromGui[];
extern const char kUnableToSendToArray[];
extern const char kUnableToSendSettings[];

}  // namespace s9gui::settings_text
