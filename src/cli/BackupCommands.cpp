#include "cli/BackupCommands.h"

#include <ctime>
#include <optional>
#include <string_view>

#include "cli/Commands.h"
#include "core/backup/Backup.h"
#include "core/backup/RateDetect.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "midi/MidiLines.h"

namespace s9::cli {

namespace {

// The local date and time, as the manifest shows when a backup was made.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The options of backup and restore and the one folder they need. Nothing
// after a usage error.
struct FolderArgs {
  std::optional<std::string> folder;
  bool overwrite = false;
  bool sixteenBits = false;  // backup --16bit
  bool withBaud = false;
  std::optional<RestoreParts> only;
};

std::optional<FolderArgs> ParseFolderArgs(const Command& command, std::span<const std::string> args,
                                          bool restore) {
  FolderArgs parsed;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && !restore && arg == "--overwrite") {
      parsed.overwrite = true;
    } else if (options && !restore && arg == "--16bit") {
      parsed.sixteenBits = true;
    } else if (options && restore && arg == "--with-baud") {
      parsed.withBaud = true;
    } else if (options && restore && (arg == "--only" || arg.starts_with("--only="))) {
      std::string part;
      if (arg != "--only") {
        part = arg.substr(7);
      } else if (i + 1 < args.size()) {
        part = args[++i];
      }
      if (!parsed.only) {
        parsed.only = RestoreParts{false, false, false};
      }
      if (part == "samples") {
        parsed.only->samples = true;
      } else if (part == "programs") {
        parsed.only->programs = true;
      } else if (part == "settings") {
        parsed.only->settings = true;
      } else {
        UsageError(command, "--only takes samples, programs or settings");
        return std::nullopt;
      }
    } else if (options && arg.starts_with("--")) {
      UsageError(command, "unknown option \"" + arg + "\" for " + std::string(command.name));
      return std::nullopt;
    } else if (parsed.folder) {
      UsageError(command, std::string(command.name) + " takes one folder");
      return std::nullopt;
    } else {
      parsed.folder = arg;
    }
  }
  if (!parsed.folder) {
    UsageError(command, std::string(command.name) + " needs a folder");
    return std::nullopt;
  }
  return parsed;
}

}  // namespace

int RunDetect(Machine& machine, std::span<const std::string> args) {
  if (!args.empty()) {
    return UsageError(*FindCommand("detect"), "detect takes no arguments");
  }
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    return kExitFailed;
  }
  Frontend& frontend = machine.frontend();
  // A MIDI line runs at MIDI's one rate whatever the sampler's RS-232 port is
  // set to, so trying the RS-232 rates on it could only fail ten times.
  if (machine.MidiLine) {
    frontend.LogLine(
        "a MIDI line always runs at " + std::to_string(midi::kMidiBaud) +
        " baud: there is no rate to find. detect finds the rate of the sampler's RS-232 port: give "
        "--port DEVICE.");
    return kExitFailed;
  }
  RenewPendingStop(machine);
  const RateDetectResult result = DetectRate(machine);
  if (result.baud) {
    frontend.LogLine("give --baud " + std::to_string(*result.baud) +
                     " to the next commands, e.g. s9link-cli --port DEVICE --baud " +
                     std::to_string(*result.baud) + " catalog");
    return kExitOk;
  }
  if (result.stopped) {
    return kExitFailed;
  }
  for (const std::string& line : NoRateFoundLines(result)) {
    frontend.LogLine(line);
  }
  // The last line is what stderr repeats.
  frontend.LogLine("no answer at any rate: check the power, the cable and MIDI menu 5.");
  return kExitFailed;
}

int RunBackup(Machine& machine, std::span<const std::string> args) {
  const std::optional<FolderArgs> parsed = ParseFolderArgs(*FindCommand("backup"), args, false);
  if (!parsed) {
    return kExitUsage;
  }
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    return kExitFailed;
  }
  RenewPendingStop(machine);
  if (parsed->sixteenBits) {
    machine.Write16BitWavs = true;
  }
  BackupOptions options;
  options.folder = *parsed->folder;
  options.overwrite = parsed->overwrite;
  options.date = Now();
  options.overwriteHint = ", or give --overwrite to replace its files";
  return BackupSampler(machine, options) == BackupResult::kComplete ? kExitOk : kExitFailed;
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
  options.parts = parsed->only.value_or(RestoreParts{});
  options.withBaud = parsed->withBaud;
  return RestoreSampler(machine, options) == RestoreResult::kDone ? kExitOk : kExitFailed;
}

}  // namespace s9::cli
