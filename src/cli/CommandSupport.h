// SPDX-License-Identifier: GPL-3.0-or-later
// What every command of s9link-cli is and shares: the row of the command table
// (Commands.h) and the helpers each command group uses. Each command runs
// against the connected Machine with the words that follow its name, reports
// through the Machine's front-end (log lines on stdout, messages on stderr)
// and returns the exit status.
//
// The groups include this header, never the table: the table includes them.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Options.h"
#include "core/link/Machine.h"
#include "core/op/Operation.h"

namespace s9 {
class Frontend;
}  // namespace s9

namespace s9::cli {

class JsonWriter;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Command {
  std::string_view name;
  // What follows the name on the command line, e.g. "INDEX FILE"; empty for none.
  std::string_view arguments;
  // One line for the command list and the command's help.
  std::string_view help;
  // What the command is doing, for an unexpected error: "reading the catalog".
  std::string_view step;
  int (*run)(Machine& machine, std::span<const std::string> args);
  // False for words that work on files alone, which then need no --port or
  // --virtual; none: the command always talks to the sampler.
  bool (*needsSampler)(std::span<const std::string> args) = nullptr;
  // The command's options, as OptionShapes gives them, so that the global
  // options can stand among them; none: it takes none.
  std::vector<Option> (*options)() = nullptr;
};

// The command of that name in the table, or nullptr. Defined with the table
// (Commands.cpp), which a group reaches only through this declaration.
const Command* FindCommand(std::string_view name);

// The usage line of a command: "usage: s9link-cli [OPTIONS] NAME ARGUMENTS";
// without the options of the line for one that has no `run` (opens none).
std::string UsageLine(const Command& command);
// Reports bad usage of a command on stderr and returns kExitUsage.
int UsageError(const Command& command, std::string_view problem);

// The options of a command whose one option is --json (catalog, detect), and
// the reading of its words: whether --json was given; nothing after a usage
// error, which is reported.
std::vector<Option> JsonOnlyOptionShapes();
std::optional<bool> ParseJsonOnly(const Command& command, std::span<const std::string> args);

// Writes the document and a newline to stdout, as the one thing there, for a
// command's --json; kExitFailed after a message when it could not.
int PrintJson(Frontend& fe, const JsonWriter& json);
// How a command that transfers ends: its report's reason becomes the line
// stderr shows for a failure (CliFrontend::SetFailureReason), with `json` the
// report is printed as the one document on stdout (cli/Report.h), and the
// exit status follows the outcome (0 done, else 1).
//
//   const CliFrontend::JsonScope quiet(machine.frontend(), json);
//   return FinishCommand(machine.frontend(), "put", SendFiles(...), json);
int FinishCommand(Frontend& fe, std::string_view command, const OperationReport& report, bool json);
// Adds {"number":N,"name":"..."} to an array: a catalog entry or a program,
// its name as UTF-8 text.
void AddNumberedName(JsonWriter& json, int number, std::string_view nameBytes);

// True, after a message, when a command must not write to `path`: a file the
// user has is replaced only when asked to (--overwrite), and a device, pipe or
// folder never. Checked before a byte goes to the sampler; the writer checks
// again, should something appear at the path meanwhile.
bool RefuseExistingFile(Frontend& fe, const std::filesystem::path& path, bool overwrite);

// Called once a command holds the busy guard: a stop asked for before the
// command began (a signal that came while it started) is asked for again now
// that the guard has cleared the old request, so it is not lost.
void RenewPendingStop(Machine& machine);

// How a command that talks to the sampler starts: it takes the busy guard,
// then renews a pending stop. False when another command holds the line
// (IsBusy has said so); the command then fails.
//
//   const BusyGuard busy(machine);
//   if (!busy) return kExitFailed;
class BusyGuard {
 public:
  explicit BusyGuard(Machine& machine);
  explicit operator bool() const { return scope_.has_value(); }

 private:
  std::optional<BusyScope> scope_;
};

}  // namespace s9::cli
