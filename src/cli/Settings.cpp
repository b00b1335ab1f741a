// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliFrontend.h"
#include "cli/CommandLine.h"
#include "cli/CommandSupport.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "core/codec/NameText.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/op/Operation.h"
#include "core/op/SettingsOps.h"
#include "core/settings/OverallSettings.h"
#include "core/settings/OverallSettingsEditor.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9::cli {

namespace {

// The changes the options ask for, applied to the fields as received.
struct Changes {
  std::vector<std::pair<std::string OverallSettingsFields::*, std::string>> texts;
  std::vector<std::pair<bool OverallSettingsFields::*, bool>> switches;
  bool json = false;  // --json: show them as a JSON document

  bool Empty() const { return texts.empty() && switches.empty(); }
  void ApplyTo(OverallSettingsFields& fields) const {
    for (const auto& [field, value] : texts) {
      fields.*field = value;
    }
    for (const auto& [field, value] : switches) {
      fields.*field = value;
    }
  }
};

// The words a switch takes.
constexpr std::string_view kOn = "on";
constexpr std::string_view kOff = "off";

// An option for each row of kSettingsFields that has one, each with a value,
// and --json.
std::vector<Option> ChangeOptions(Changes& changes) {
  std::vector<Option> options;
  for (const SettingsField& row : kSettingsFields) {
    if (row.cliOption == nullptr) {
      continue;
    }
    const auto set = [&changes, &row](const std::string& value) -> std::string {
      if (row.text != nullptr) {
        changes.texts.emplace_back(row.text, TextToNameBytes(value));
      } else if (value == kOn || value == kOff) {
        changes.switches.emplace_back(row.on, value == kOn);
      } else {
        return std::string(row.cliOption) + " takes on or off, not \"" + value + "\"";
      }
      return {};
    };
    options.push_back({.name = row.cliOption, .takesValue = true, .set = set});
  }
  options.push_back(Flag(kJsonOption, changes.json));
  return options;
}

// Nothing when the words are not options of this command (reported as bad
// usage).
std::optional<Changes> ParseChanges(const Command& command, std::span<const std::string> args) {
  Changes changes;
  std::string problem = ParseOptions(
      args, ChangeOptions(changes), command.name,
      [](const std::string& word) { return "settings takes options only, not \"" + word + "\""; });
  if (!problem.empty()) {
    UsageError(command, problem);
    return std::nullopt;
  }
  return changes;
}

// The key of each setting in the JSON document.
constexpr std::pair<OverallSettingsField, std::string_view> kJsonKeys[] = {
    {OverallSettingsField::kProgramName, "program_name"},
    {OverallSettingsField::kMidiExTxChannel, "exclusive_channel"},
    {OverallSettingsField::kRxSimChannel, "sim_channel"},
    {OverallSettingsField::kRxSimKey, "sim_key"},
    {OverallSettingsField::kRxSimVelocity, "sim_velocity"},
    {OverallSettingsField::kBaseMidiChannel, "base_channel"},
    {OverallSettingsField::kPitchWheelRange, "pitch_wheel_range"},
    {OverallSettingsField::kBaudRate, "baud_rate"},
    {OverallSettingsField::kOmni, "omni"},
    {OverallSettingsField::kLoudnessOnController7, "loudness_on_controller7"},
    {OverallSettingsField::kCommunicationMode, "communication_mode"},
};
static_assert(std::size(kJsonKeys) == kSettingsFieldCount, "a key for every setting");
static_assert(
    [] {
      for (std::size_t i = 0; i < std::size(kJsonKeys); ++i) {
        for (std::size_t j = i + 1; j < std::size(kJsonKeys); ++j) {
          if (kJsonKeys[i].first == kJsonKeys[j].first ||
              kJsonKeys[i].second == kJsonKeys[j].second) {
            return false;
          }
        }
      }
      return true;
    }(),
    "one key a setting");

std::string_view JsonKey(OverallSettingsField field) {
  return std::find_if(std::begin(kJsonKeys), std::end(kJsonKeys),
                      [field](const auto& key) { return key.first == field; })
      ->second;
}

// The communication mode's values in the JSON document.
constexpr std::string_view kJsonModeRs232 = "rs232";
constexpr std::string_view kJsonModeMidi = "midi";

// {"program_name":"...","exclusive_channel":1,...,"omni":false,...}: one key
// a row of kSettingsFields, each value as the settings window shows it.
int PrintSettingsJson(Frontend& frontend, const OverallSettings& rec) {
  JsonWriter json;
  json.BeginObject();
  for (const SettingsField& row : kSettingsFields) {
    json.Key(JsonKey(row.field));
    switch (row.kind) {
      case SettingsFieldKind::kName:
        json.String(NameBytesToText(TrimTrailingBlanks(NameText(rec.programName))));
        break;
      case SettingsFieldKind::kNumber:
        json.Number(row.get(rec));
        break;
      case SettingsFieldKind::kSwitch:
        json.Bool(row.get(rec) != 0);
        break;
      case SettingsFieldKind::kMode:
        json.String(row.get(rec) != 0 ? kJsonModeRs232 : kJsonModeMidi);
        break;
    }
  }
  json.EndObject();
  return PrintJson(frontend, json);
}

void PrintSettings(Frontend& frontend, const OverallSettings& rec) {
  const CliFrontend::ResultScope result(frontend);
  for (const std::string& line : OverallSettingsLines(rec)) {
    frontend.LogLine(line);
  }
}

// Logs why the command fails, which is also the line stderr gives.
int Fails(Frontend& frontend, const std::string& reason) {
  frontend.LogLine(reason);
  CliFrontend::SetFailureReason(frontend, reason);
  return kExitFailed;
}

// Asks the sampler for its settings: whether they came. If not, the reason
// is logged and is the one stderr gives.
bool ReadInto(Machine& machine, OperationControl& control, OverallSettingsEditor& editor) {
  const SettingsRead read = ReadSettings(machine, control);
  if (!read.report.Done()) {
    Fails(machine.frontend(), read.report.reason);
    return false;
  }
  editor.Adopt(read.message);
  editor.Decode();
  return true;
}

// The settings options in the order the help has always listed them, three
// a line; an option of a row not named here follows them. The machine's baud
// rate comes last, with what it does to the port.
constexpr OverallSettingsField kHelpOrder[] = {
    OverallSettingsField::kProgramName,
    OverallSettingsField::kMidiExTxChannel,
    OverallSettingsField::kRxSimChannel,
    OverallSettingsField::kRxSimKey,
    OverallSettingsField::kRxSimVelocity,
    OverallSettingsField::kBaseMidiChannel,
    OverallSettingsField::kOmni,
    OverallSettingsField::kLoudnessOnController7,
    OverallSettingsField::kPitchWheelRange,
};
constexpr std::size_t kHelpOptionsPerLine = 3;

// "--sim-key 0-127": the option and the values it takes.
std::string OptionHelp(const SettingsField& row) {
  std::string text = std::string(row.cliOption) + ' ';
  switch (row.kind) {
    case SettingsFieldKind::kName:
      return text + "NAME";
    case SettingsFieldKind::kNumber:
      return text + std::to_string(row.lowest) + '-' + std::to_string(row.highest);
    case SettingsFieldKind::kSwitch:
    case SettingsFieldKind::kMode:
      break;
  }
  return text + std::string(kOn) + '|' + std::string(kOff);
}

// Sends the settings as read with the changes made. A new rate moves the
// sampler and this port together, and the settings read back there show that
// the two still hear each other; over a MIDI line only the sampler's RS-232
// port moves.
// With --json the report of the send is the one document on stdout: one
// item, "the overall settings".
int SendChanges(Machine& machine, OperationControl& control, OverallSettingsEditor& editor,
                const Changes& changes) {
  Frontend& frontend = machine.frontend();
  const auto report = [&](Outcome outcome, const std::string& reason) {
    return FinishCommand(
        frontend, "settings",
        SingleItemReport(outcome, "the overall settings",
                         outcome == Outcome::kDone ? "" : "The overall settings were not sent.",
                         reason),
        changes.json);
  };
  const auto fails = [&](const std::string& reason) {
    Fails(frontend, reason);
    return report(Outcome::kFailed, reason);
  };
  // The editor's checks, in its order, on the fields as the user would have
  // left them; the first bad one ends the command before anything is sent.
  OverallSettingsFields fields = editor.Fields();
  changes.ApplyTo(fields);
  if (const auto error = editor.Check(fields)) {
    frontend.ShowMessage(error->message);
    return report(Outcome::kRefused, error->message);
  }
  // Into the message as received, so that the bytes nobody knows the meaning
  // of go back as they came.
  editor.WriteMessage();
  const int oldBaud = machine.Baud();
  WriteSettingsOptions toSend;
  std::copy(editor.Message().begin(), editor.Message().end(), toSend.message.begin());
  const SettingsWritten sent = WriteSettings(machine, toSend, control);
  if (sent.code == kSettingsNotDrained) {
    // The sampler may run at the new rate already: what to do then.
    return fails(NotDrainedText(oldBaud) +
                 "; if the sampler no longer answers, set its rate by hand and use --baud");
  }
  if (!sent.report.Done()) {
    // The link has logged why it could not queue the message.
    if (sent.code != kSettingsNotSent) {
      frontend.LogLine(sent.report.reason);
    }
    return FinishCommand(frontend, "settings", sent.report, changes.json);
  }
  frontend.LogLine("overall settings sent.");
  if (const std::string midiLineNote = editor.NoteSent(sent.newBaud); !midiLineNote.empty()) {
    frontend.LogLine(midiLineNote);
  }
  if (!machine.MidiLine() && sent.newBaud != oldBaud) {
    const std::string rate = std::to_string(sent.newBaud);
    frontend.LogLine("this port now runs at " + rate + " baud.");
    if (!ReadInto(machine, control, editor)) {
      return fails("the sampler did not answer at " + rate +
                   " baud; set the rate on the sampler and use --baud");
    }
  }
  if (changes.json) {
    return report(Outcome::kDone, "");
  }
  PrintSettings(frontend, editor.Record());
  return kExitOk;
}

}  // namespace

std::vector<Option> SettingsOptionShapes() {
  Changes unused;
  return OptionShapes(ChangeOptions(unused));
}

std::string SettingsOptionsHelp() {
  std::vector<const SettingsField*> rows;
  for (const OverallSettingsField field : kHelpOrder) {
    rows.push_back(&SettingsFieldOf(field));
  }
  for (const SettingsField& row : kSettingsFields) {
    if (row.cliOption != nullptr && row.field != OverallSettingsField::kBaudRate &&
        std::find(rows.begin(), rows.end(), &row) == rows.end()) {
      rows.push_back(&row);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i % kHelpOptionsPerLine != 0) {
      text += "  ";
    } else {
      text += i == 0 ? "      " : "\n      ";
    }
    text += OptionHelp(*rows[i]);
  }
  const SettingsField& baud = SettingsFieldOf(OverallSettingsField::kBaudRate);
  return text + "\n      " + baud.cliOption + " N: the sampler moves to N baud (" +
         std::to_string(baud.lowest) + " to " + std::to_string(baud.highest) +
         ") and this\n"
         "      port with it; the settings are then read back at N baud. Over --midi\n"
         "      only the sampler's RS-232 port moves; the MIDI line stays at 31250.";
}

int RunSettings(Machine& machine, std::span<const std::string> args) {
  const Command& command = *FindCommand("settings");
  const std::optional<Changes> changes = ParseChanges(command, args);
  if (!changes) {
    return kExitUsage;
  }
  Frontend& frontend = machine.frontend();
  // A send with --json prints its report, also when it ends before the send.
  const bool sendReport = changes->json && !changes->Empty();
  const CliFrontend::JsonScope quiet(frontend, sendReport);
  const auto notSent = [&](Outcome outcome, const std::string& reason) {
    const OperationReport report = SingleItemReport(outcome, "the overall settings",
                                                    "The overall settings were not sent.", reason);
    return sendReport ? FinishCommand(frontend, "settings", report, true) : kExitFailed;
  };
  const BusyGuard busy(machine);
  if (!busy) {
    return notSent(Outcome::kRefused, "Communications busy. Try Again...");
  }
  OperationControl control(machine, frontend);
  OverallSettingsEditor editor(machine);
  if (!ReadInto(machine, control, editor)) {
    return notSent(Outcome::kFailed, CliFrontend::FailureReasonOf(frontend));
  }
  if (!changes->Empty()) {
    return SendChanges(machine, control, editor, *changes);
  }
  if (changes->json) {
    return PrintSettingsJson(frontend, editor.Record());
  }
  PrintSettings(frontend, editor.Record());
  return kExitOk;
}

}  // namespace s9::cli
