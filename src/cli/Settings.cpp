#include "cli/Settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Commands.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/settings/OverallSettingsEditor.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9::cli {

namespace {

// The changes the options ask for, applied to the fields as received.
struct Changes {
  std::vector<std::pair<std::string OverallSettingsFields::*, std::string>> texts;
  std::vector<std::pair<bool OverallSettingsFields::*, bool>> switches;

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

// The options, each with its value as the next word or after '='. Nothing
// when the words are not options of this command (reported as bad usage).
std::optional<Changes> ParseChanges(const Command& command, std::span<const std::string> args) {
  Changes changes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[i + 1];
    }
    const auto row = std::find_if(
        kSettingsFields.begin(), kSettingsFields.end(),
        [&](const SettingsField& f) { return f.cliOption != nullptr && f.cliOption == name; });
    if (row == kSettingsFields.end()) {
      UsageError(command, arg.starts_with("--")
                              ? "unknown option \"" + arg + "\" for settings"
                              : "settings takes options only, not \"" + arg + "\"");
      return std::nullopt;
    }
    if (!value) {
      UsageError(command, name + " needs a value");
      return std::nullopt;
    }
    if (equals == std::string::npos) {
      ++i;
    }
    if (row->text != nullptr) {
      changes.texts.emplace_back(row->text, *value);
    } else if (*value == "on" || *value == "off") {
      changes.switches.emplace_back(row->on, *value == "on");
    } else {
      UsageError(command, name + " takes on or off, not \"" + *value + "\"");
      return std::nullopt;
    }
  }
  return changes;
}

void PrintSettings(Frontend& frontend, const OverallSettings& rec) {
  for (const std::string& line : OverallSettingsLines(rec)) {
    frontend.LogLine(line);
  }
}

// Asks the sampler for its settings: whether they came (if not, the reason
// is logged; the command reports it on stderr).
bool ReadSettings(Machine& machine, OverallSettingsEditor& editor) {
  const int code = editor.Read();
  if (code != 0) {
    const std::string reason = machine.TakeExceptionText();
    machine.frontend().LogLine(editor.ReadErrorText(code) + (reason.empty() ? "" : " " + reason));
    return false;
  }
  editor.Decode();
  return true;
}

}  // namespace

int RunSettings(Machine& machine, std::span<const std::string> args) {
  const Command& command = *FindCommand("settings");
  const std::optional<Changes> changes = ParseChanges(command, args);
  if (!changes) {
    return kExitUsage;
  }
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    return kExitFailed;
  }
  RenewPendingStop(machine);
  Frontend& frontend = machine.frontend();

  OverallSettingsEditor editor(machine);
  if (!ReadSettings(machine, editor)) {
    return kExitFailed;
  }
  if (changes->Empty()) {
    PrintSettings(frontend, editor.Record());
    return kExitOk;
  }

  // The editor's checks, in its order, on the fields as the user would have
  // left them; the first bad one ends the command before anything is sent.
  OverallSettingsFields fields = editor.Fields();
  changes->ApplyTo(fields);
  if (const auto error = editor.Check(fields)) {
    frontend.ShowMessage(error->message);
    return kExitFailed;
  }
  // Into the message as received, so that the bytes nobody knows the meaning
  // of go back as they came.
  editor.WriteMessage();
  const int oldBaud = machine.Baud;
  const OverallSettingsEditor::Sent sent = editor.Send();
  const int newBaud = sent.newBaud;
  switch (sent.code) {
    case kSettingsSent:
      break;
    case kSettingsNotSent:
      // The link has logged why.
      return kExitFailed;
    case kSettingsNotDrained:
      frontend.LogLine(
          "the settings may not have reached the sampler whole, and this port stays at " +
          std::to_string(oldBaud) + " baud; if the sampler no longer answers, set " +
          "its rate by hand and use --baud");
      return kExitFailed;
    default:
      frontend.LogLine(SendOverallSettingsErrorText(sent.code, newBaud));
      return kExitFailed;
  }
  frontend.LogLine("overall settings sent.");
  if (machine.MidiLine) {
    // The sampler's RS-232 port has the new rate; the MIDI line keeps its own.
    if (!sent.midiLineNote.empty()) {
      frontend.LogLine(sent.midiLineNote);
    }
    PrintSettings(frontend, editor.Record());
    return kExitOk;
  }
  if (newBaud == oldBaud) {
    PrintSettings(frontend, editor.Record());
    return kExitOk;
  }

  // The sampler has moved to the new rate and this port with it: the
  // settings read back there show that the two still hear each other.
  frontend.LogLine("this port now runs at " + std::to_string(newBaud) + " baud.");
  if (!ReadSettings(machine, editor)) {
    frontend.LogLine("the sampler did not answer at " + std::to_string(newBaud) +
                     " baud; set the rate on the sampler and use --baud");
    return kExitFailed;
  }
  PrintSettings(frontend, editor.Record());
  return kExitOk;
}

}  // namespace s9::cli
