// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BackupCommands.h"

#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/CliFrontend.h"
#include "cli/CommandLine.h"
#include "cli/CommandSupport.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "core/backup/Backup.h"
#include "core/backup/RateDetect.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/op/BackupOps.h"
#include "core/op/SettingsOps.h"
#include "core/op/UserOptions.h"
#include "midi/MidiLines.h"

namespace s9::cli {

namespace {

// The local date and time, as the manifest shows when a backup was made.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, where localtime would hand back a buffer shared by
  // the whole process.
  localtime_r(&now, &local);
  // A date such as "2024-05-01 09:30:00" takes 19 characters and the terminating null, so 32
  // leaves room.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The options of backup and restore and the one folder they need.
struct FolderArgs {
  // Stays empty until a folder is given, which is how ParseFolderArgs tells a missing folder from
  // a second one.
  std::optional<std::string> folder;
  bool overwrite = false;
  bool sixteenBits = false;  // backup --16bit
  bool withBaud = false;
  // Empty when --only was not given. That differs from a value with all three parts false, so
  // RunRestore can fall back to the defaults.
  std::optional<RestoreParts> only;
  bool json = false;  // the report as one JSON document
};

// The options of backup, or of restore.
std::vector<Option> FolderOptions(FolderArgs& parsed, bool restore) {
  const std::string parts = "--only takes samples, programs or settings";
  const auto only = [&](const std::string& part) -> std::string {
    if (!parsed.only) {
      // The first --only starts from nothing chosen, and each accepted part then switches on its
      // own field: samples followed by programs leaves settings off. Without this reset, a part
      // nobody named could stay on from the defaults.
      parsed.only = RestoreParts{false, false, false};
    }
    if (part == "samples") {
      parsed.only->samples = true;
    } else if (part == "programs") {
      parsed.only->programs = true;
    } else if (part == "settings") {
      parsed.only->settings = true;
    } else {
      return parts;
    }
    return {};
  };
  if (restore) {
    return {
        Flag("--with-baud", parsed.withBaud),
        {.name = "--only", .takesValue = true, .set = only, .missing = parts},
        Flag(kJsonOption, parsed.json),
    };
  }
  return {
      Flag("--overwrite", parsed.overwrite),
      Flag(OptionFlag("Write16BitWavs"), parsed.sixteenBits),
      Flag(kJsonOption, parsed.json),
  };
}

// Nothing after a usage error, which is reported.
std::optional<FolderArgs> ParseFolderArgs(const Command& command, std::span<const std::string> args,
                                          bool restore) {
  FolderArgs parsed;
  const std::string name(command.name);
  // The options and the folder callback write straight into parsed while ParseOptions runs. What
  // comes back is the text of a problem, empty when there was none.
  std::string problem =
      ParseOptions(args, FolderOptions(parsed, restore), name, [&](const std::string& folder) {
        if (parsed.folder) {
          return name + " takes one folder";
        }
        parsed.folder = folder;
        // Spelled out as std::string() because both returns of the lambda must deduce the same
        // type; a bare {} would not compile.
        return std::string();
      });
  // Checked only after a clean parse, so an earlier problem is not replaced by the missing folder.
  if (problem.empty() && !parsed.folder) {
    problem = name + " needs a folder";
  }
  if (!problem.empty()) {
    UsageError(command, problem);
    return std::nullopt;
  }
  return parsed;
}

// detect --json: {"baud":N}, or {"baud":null,"tried":[...]} when no rate
// brought an answer.
int PrintRateJson(Frontend& frontend, const RateDetectResult& result) {
  JsonWriter json;
  json.BeginObject().Key("baud");
  if (result.baud) {
    json.Number(*result.baud);
  } else {
    json.Null().Key("tried").BeginArray();
    for (const int baud : result.tried) {
      json.Number(baud);
    }
    json.EndArray();
  }
  json.EndObject();
  const int printed = PrintJson(frontend, json);
  // Finding no rate is a failure even when the document was printed well; with a rate found, the
  // result of printing decides.
  return result.baud ? printed : kExitFailed;
}

}  // namespace

std::vector<Option> BackupOptionShapes() {
  // Only a target for the options to refer to; its values are never read here.
  FolderArgs unused;
  return OptionShapes(FolderOptions(unused, false));
}

std::vector<Option> RestoreOptionShapes() {
  FolderArgs unused;
  return OptionShapes(FolderOptions(unused, true));
}

int RunDetect(Machine& machine, std::span<const std::string> args) {
  const std::optional<bool> json = ParseJsonOnly(*FindCommand("detect"), args);
  if (!json) {
    return kExitUsage;
  }
  // Held until the function returns, so it covers the whole search. Arguments are checked first,
  // and a usage error never takes it.
  const BusyGuard busy(machine);
  if (!busy) {
    return kExitFailed;
  }
  Frontend& frontend = machine.frontend();
  // A MIDI line runs at MIDI's one rate whatever the sampler's RS-232 port is
  // set to, so trying the RS-232 rates on it could only fail ten times.
  if (machine.MidiLine()) {
    const std::string reason =
        "a MIDI line always runs at " + std::to_string(midi::kMidiBaud) +
        " baud: there is no rate to find. detect finds the rate of the sampler's RS-232 port: give "
        "--port DEVICE.";
    frontend.LogLine(reason);
    CliFrontend::SetFailureReason(frontend, reason);
    if (*json) {
      // No rate was tried, so a default result is printed. Its exit code is dropped because this
      // path fails anyway.
      PrintRateJson(frontend, RateDetectResult{});
    }
    return kExitFailed;
  }
  OperationControl control(machine, frontend);
  const RateFound found = DetectRate(machine, control);
  const RateDetectResult& result = found.result;
  if (found.report.Done()) {
    if (*json) {
      return PrintRateJson(frontend, result);
    }
    // Lets the line through under -q too: LogLine shows text in quiet mode while a ResultScope is
    // alive. The code below reads result.baud unchecked, so Done() must imply that a rate was
    // found.
    const CliFrontend::ResultScope answer(frontend);
    frontend.LogLine("give --baud " + std::to_string(*result.baud) +
                     " to the next commands, e.g. s9link-cli --port DEVICE --baud " +
                     std::to_string(*result.baud) + " catalog");
    return kExitOk;
  }
  // A stopped search says nothing about the rates it did not reach, so the advice for "no answer
  // at any rate" is passed over and the stop's own reason is kept.
  if (found.report.outcome == Outcome::kStopped) {
    CliFrontend::SetFailureReason(frontend, found.report.reason);
    return kExitFailed;
  }
  // With --json the rates tried go into the document's "tried" array instead.
  if (!*json) {
    for (const std::string& line : NoRateFoundLines(result)) {
      frontend.LogLine(line);
    }
  }
  // The line stderr repeats.
  const std::string reason = "no answer at any rate: check the power, the cable and MIDI menu 5.";
  frontend.LogLine(reason);
  CliFrontend::SetFailureReason(frontend, reason);
  // Both branches fail: without a baud in the result, PrintRateJson returns kExitFailed as well.
  return *json ? PrintRateJson(frontend, result) : kExitFailed;
}

int RunBackup(Machine& machine, std::span<const std::string> args) {
  const std::optional<FolderArgs> parsed = ParseFolderArgs(*FindCommand("backup"), args, false);
  if (!parsed) {
    return kExitUsage;
  }
  const BusyGuard busy(machine);
  if (!busy) {
    return kExitFailed;
  }
  Frontend& frontend = machine.frontend();
  // With --json, log lines stay off stdout while this lives, so it is made before the work starts.
  // Without --json it does nothing.
  const CliFrontend::JsonScope quiet(frontend, parsed->json);
  BackupOptions options;
  options.receive.write16BitWavs = parsed->sixteenBits;
  options.folder = *parsed->folder;
  options.overwrite = parsed->overwrite;
  // Taken before the transfer, so the manifest carries the time the backup began.
  options.date = Now();
  options.overwriteHint = ", or give --overwrite to replace its files";
  OperationControl control(machine, frontend);
  return FinishCommand(frontend, "backup", Backup(machine, options, control), parsed->json);
}

int RunRestore(Machine& machine, std::span<const std::string> args) {
  const std::optional<FolderArgs> parsed = ParseFolderArgs(*FindCommand("restore"), args, true);
  if (!parsed) {
    return kExitUsage;
  }
  // Each send takes the busy guard for itself, as a batch of files does.
  RenewPendingStop(machine);
  RestoreOptions options;
  options.folder = *parsed->folder;
  // Without --only, the defaults of RestoreParts decide what is restored.
  options.parts = parsed->only.value_or(RestoreParts{});
  options.withBaud = parsed->withBaud;
  // The next command starts at --baud's rate (38400 without it), which is no
  // longer the sampler's: said at once, even with -q, however the restore ends.
  Frontend& frontend = machine.frontend();
  const CliFrontend::JsonScope quiet(frontend, parsed->json);
  // Runs from within Restore, so the references it captures must stay valid until the last
  // statement is done. Its ResultScope lifts -q for this one line only. The JsonScope above still
  // wins, since Log writes nothing while a JSON scope is active: with --json the hint is not
  // printed.
  options.onSamplerBaudMoved = [&machine, &frontend](int baud) {
    const CliFrontend::ResultScope result(frontend);
    const std::string rate = std::to_string(baud);
    frontend.LogLine(
        machine.MidiLine()
            ? "commands over the sampler's RS-232 port now need --baud " + rate +
                  " (over MIDI nothing changes), e.g. s9link-cli --port DEVICE --baud " + rate +
                  " catalog"
            : "the next commands need --baud " + rate + ", e.g. s9link-cli --port DEVICE --baud " +
                  rate + " catalog");
  };
  OperationControl control(machine, frontend);
  return FinishCommand(frontend, "restore", Restore(machine, options, control), parsed->json);
}

}  // namespace s9::cli
