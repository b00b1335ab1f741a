#include "gui/settings/OverallSettingsTexts.h"

#include <utility>

namespace s9gui::settings_text {

const char kCaption[] = "Overall Settings";

const char kHintProgNames[] = "Selects the current program";
const char kHintBaudRate[] =
    "Sets a new baud-rate at both the machine and in this program\n"
    "when you click \"Send\". If you change this and communication\n"
    "stops working, you must reset the baud rate manually at both the\n"
    "machine and in the main window of this program!";
const char kHintBaudRateOverMidi[] =
    "Sets the sampler's RS-232 baud rate when you click \"Send\".\n"
    "The MIDI line this program uses stays at 31250 baud.";
const char kHintMidiRs232[] = "This is fixed at RS232 for this app!";
const char kHintBaseMidiChan[] = "This is the base channel a keygroup midi offset is added to";
const char kHintRxSimChan[] = "Midi simulator receive channel";
const char kHintPitchWheelRange[] = "Range is up/down by the number of semitones entered (0-12)";
const char kHintLoudnessOnMidi7[] = "Enable volume control via Midi controller 7 messages";
const char kHintMidiProgChange[] = "Allow midi program (patch-change)";

const char* HintOf(s9::OverallSettingsField field) {
  using F = s9::OverallSettingsField;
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
  return nullptr;
}

const char kMidiProgChange[] = "Allow Midi Prog Change";
const char kButtonClose[] = "Close";
const char kButtonSend[] = "Send";
const char kButtonRefresh[] = "Refresh";

const char kLoadFailed[] = "Unable to load overall settings!";
const char kSendFailed[] = "Unable to send overall settings!";

const char kDefaultsLoaded[] =
    "Defaults loaded. You need to press \"Refresh\" once the machine is connected...";
const char kUnableToLoadCatalog[] = "Unable to load catalog! ";
const char kUnableToLoadSettings[] = "Unable to load overall settings! ";
const char kUnableToLoadFromArray[] = "Unable to load from machine (FromArray())! ";
const char kUnableToLoadToGui[] = "Unable to load from machine (ToGui())! ";
const char kUnableToSendFromGui[] = "Unable to send to machine (FromGui())! ";
const char kUnableToSendToArray[] = "Unable to send to machine (ToArray())! ";
const char kUnableToSendSettings[] = "Unable to send overall settings! ";

}  // namespace s9gui::settings_text
