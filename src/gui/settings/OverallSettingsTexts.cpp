// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/settings/OverallSettingsTexts.h"

#include <QCoreApplication>
#include <utility>

namespace s9gui::settings_text {

// Holds the window's English texts as constant arrays, each marked with QT_TRANSLATE_NOOP so that
// Qt's extraction tools find it under the context "s9link" while the array itself stays
// untranslated. Code that shows a text has to look it up at run time with that same context.
// HintOf picks a setting's hint from these arrays. A text is also the key of its translation, so
// rewording one here detaches it from existing translations.
const char kCaption[] = QT_TRANSLATE_NOOP("s9link", "Overall Settings");

const char kHintProgNames[] = QT_TRANSLATE_NOOP("s9link", "Selects the current program");
const char kHintBaudRate[] =
    QT_TRANSLATE_NOOP("s9link",
                      "Sets a new baud-rate at both the machine and in this program\n"
                      "when you click \"Send\". If you change this and communication\n"
                      "stops working, you must reset the baud rate manually at both the\n"
                      "machine and in the main window of this program!");
const char kHintBaudRateOverMidi[] =
    QT_TRANSLATE_NOOP("s9link",
                      "Sets the sampler's RS-232 baud rate when you click \"Send\".\n"
                      "The MIDI line this program uses stays at 31250 baud.");
const char kHintMidiRs232[] = QT_TRANSLATE_NOOP("s9link", "This is fixed at RS232 for this app!");
const char kHintBaseMidiChan[] =
    QT_TRANSLATE_NOOP("s9link", "This is the base channel a keygroup midi offset is added to");
const char kHintRxSimChan[] = QT_TRANSLATE_NOOP("s9link", "Midi simulator receive channel");
const char kHintPitchWheelRange[] =
    QT_TRANSLATE_NOOP("s9link", "Range is up/down by the number of semitones entered (0-12)");
const char kHintLoudnessOnMidi7[] =
    QT_TRANSLATE_NOOP("s9link", "Enable volume control via Midi controller 7 messages");
// HintOf returns neither this text nor the two baud rate hints, so they have to be set on their
// controls by name.
const char kHintMidiProgChange[] = QT_TRANSLATE_NOOP("s9link", "Allow midi program (patch-change)");

// Searches the table from the top: kPitchWheelRange passes four rows and returns at the fifth. The
// pointer is to a static array, so it stays valid and must not be freed; the text is still
// untranslated.
const char* HintOf(s9::OverallSettingsField field) {
  using F = s9::OverallSettingsField;
  // A setting added to the enum without a row here still compiles and simply gets no hint.
  static const std::pair<F, const char*> kHints[] = {
      {F::kProgramName, kHintProgNames},
      {F::kCommunicationMode, kHintMidiRs232},
      {F::kBaseMidiChannel, kHintBaseMidiChan},
      {F::kRxSimChannel, kHintRxSimChan},
      {F::kPitchWheelRange, kHintPitchWheelRange},
      {F::kLoudnessOnController7, kHintLoudnessOnMidi7},
  };
  for (const auto& [hinted, hint] : kHints) {
    if (hinted == field) {
      return hint;
    }
  }
  // Callers have to test for this before translating or showing the result.
  return nullptr;
}

const char kMidiProgChange[] = QT_TRANSLATE_NOOP("s9link", "Allow Midi Prog Change");
const char kButtonClose[] = QT_TRANSLATE_NOOP("s9link", "Close");
const char kButtonSend[] = QT_TRANSLATE_NOOP("s9link", "Send");
const char kButtonRefresh[] = QT_TRANSLATE_NOOP("s9link", "Refresh");
const char kSettingsSent[] = QT_TRANSLATE_NOOP("s9link", "Settings sent to the sampler");
const char kSamplerChanged[] = QT_TRANSLATE_NOOP(
    "s9link",
    "Another port is in use: these are the settings read before; \"Refresh\" reads its sampler's");

const char kLoadFailed[] = QT_TRANSLATE_NOOP("s9link", "Unable to load overall settings!");
const char kSendFailed[] = QT_TRANSLATE_NOOP("s9link", "Unable to send overall settings!");

const char kDefaultsLoaded[] = QT_TRANSLATE_NOOP(
    "s9link", "Defaults loaded. You need to press \"Refresh\" once the machine is connected...");
// The blank at the end separates the text from the code added after it, as in "Unable to load
// catalog! (code=-2)". It is part of the translation key, so trimming it breaks the lookup.
const char kUnableToLoadCatalog[] = QT_TRANSLATE_NOOP("s9link", "Unable to load catalog! ");
const char kUnableToLoadSettings[] =
    QT_TRANSLATE_NOOP("s9link", "Unable to load overall settings! ");
// The name in brackets tells which stage of a load or send failed, as the headlines are otherwise
// alike.
const char kUnableToLoadFromArray[] =
    QT_TRANSLATE_NOOP("s9link", "Unable to load from machine (FromArray())! ");
const char kUnableToLoadToGui[] =
    QT_TRANSLATE_NOOP("s9link", "Unable to load from machine (ToGui())! ");
const char kUnableToSendFromGui[] =
    QT_TRANSLATE_NOOP("s9link", "Unable to send to machine (FromGui())! ");
const char kUnableToSendToArray[] =
    QT_TRANSLATE_NOOP("s9link", "Unable to send to machine (ToArray())! ");
const char kUnableToSendSettings[] =
    QT_TRANSLATE_NOOP("s9link", "Unable to send overall settings! ");

}  // namespace s9gui::settings_text
