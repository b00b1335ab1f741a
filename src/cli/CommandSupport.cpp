// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CliFrontend.h"
#include "cli/CommandLine.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/Report.h"
#include "cli/StopSignals.h"
#include "core/codec/NameText.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"

namespace s9::cli {

namespace {

// The options of a command whose one option is --json.
std::vector<Option> JsonOnlyOptions(bool& json) {
  return {Flag(kJsonOption, json)};
}

}  // namespace

// Flag needs a bool to refer to, but the local ends with this call. The shapes therefore serve
// only to describe the options: ParseCommandLine replaces their setters before it parses with
// them.
std::vector<Option> JsonOnlyOptionShapes() {
  bool unused = false;
  return OptionShapes(JsonOnlyOptions(unused));
}

// The result has three states: nothing after a usage error, otherwise true or false for --json.
// Callers must test the optional before its value. "catalog x" gives "catalog takes no arguments",
// from which UsageError drops the leading name.
std::optional<bool> ParseJsonOnly(const Command& command, std::span<const std::string> args) {
  bool json = false;
  std::vector<std::string> words;
  std::string problem = ParseOptions(args, JsonOnlyOptions(json), command.name, words);
  if (problem.empty() && !words.empty()) {
    problem = std::string(command.name) + " takes no arguments";
  }
  if (!problem.empty()) {
    UsageError(command, problem);
    return std::nullopt;
  }
  return json;
}

// ProcessEvents is the way in because any Frontend has it; the CLI's own runs CheckStop, which
// asks the Machine to stop if a stop is pending.
void RenewPendingStop(Machine& machine) {
  machine.frontend().ProcessEvents();
}

// The guard must be taken first, since taking it clears an older request. Without it nothing is
// renewed, as this command will not run.
BusyGuard::BusyGuard(Machine& machine) : scope_(BusyScope::TryEnter(machine)) {
  if (scope_) {
    RenewPendingStop(machine);
  }
}

std::string UsageLine(const Command& command) {
  // A command that opens no line (ports, help) takes none of its options.
  std::string line =
      command.run == nullptr
          ? "usage: s9link-cli "
          : "usage: s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N] "
            "[--rtscts] ";
  line += command.name;
  if (!command.arguments.empty()) {
    line += ' ';
    line += command.arguments;
  }
  return line;
}

int UsageError(const Command& command, std::string_view problem) {
  // Like every message of a command: "s9link-cli: put: needs at least one
  // file", the command's name said once.
  if (problem.starts_with(command.name) && problem.substr(command.name.size()).starts_with(' ')) {
    // For "put needs a file" this drops four characters, the name and its space.
    problem.remove_prefix(command.name.size() + 1);
  }
  // The views need not end in a null character, so their lengths are passed as the precision.
  std::fprintf(stderr, "s9link-cli: %.*s: %.*s\n%s\n", static_cast<int>(command.name.size()),
               command.name.data(), static_cast<int>(problem.size()), problem.data(),
               UsageLine(command).c_str());
  return kExitUsage;
}

// The failure reason is recorded before the document is printed, so it is there for stderr with or
// without --json.
int FinishCommand(Frontend& fe, std::string_view command, const OperationReport& report,
                  bool json) {
  if (!report.Done()) {
    // A report that gives no reason still has its headline to say.
    CliFrontend::SetFailureReason(fe, report.reason.empty() ? report.headline : report.reason);
  }
  const int status = ExitStatusOf(report);
  if (!json) {
    return status;
  }
  JsonWriter document;
  WriteReport(document, command, report);
  // A document that could not be written turns even a finished operation into exit status 1,
  // because a script would otherwise read success and find no report.
  return PrintJson(fe, document) == kExitOk ? status : kExitFailed;
}

int PrintJson(Frontend& fe, const JsonWriter& json) {
  const std::string& text = json.Text();
  // Written to stdout directly, not through the front-end, so a JsonScope that silences log lines
  // does not hold back the document.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Text may sit in the stream's buffer until now, so a full disk or closed pipe can first show in
  // this flush. `errno` is read right after it, before another call can change it.
  if (std::fflush(stdout) == 0) {
    return kExitOk;
  }
  if (errno == EPIPE) {
    // Whoever read it has gone: a stop, as for a log line (CliFrontend).
    RecordStop(SIGPIPE);
    // Has the front-end act on the recorded stop now rather than at its next event.
    fe.ProcessEvents();
  } else {
    fe.ShowMessage("the JSON document could not be written to stdout: " +
                   std::error_code(errno, std::generic_category()).message() + ".");
  }
  return kExitFailed;
}

void AddNumberedName(JsonWriter& json, int number, std::string_view nameBytes) {
  json.BeginObject()
      .Key("number")
      .Number(number)
      .Key("name")
      .String(NameBytesToText(nameBytes))
      .EndObject();
}

bool RefuseExistingFile(Frontend& fe, const std::filesystem::path& path, bool overwrite) {
  // CheckWriteTarget decides; `overwrite` only changes how an ordinary existing file is treated.
  // Other errors, such as a folder at the path, get their own text below.
  const std::error_code ec =
      CheckWriteTarget(path, overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse);
  if (!ec) {
    return false;
  }
  if (ec == std::errc::file_exists) {
    fe.ShowMessage("File already exists, delete or move it first!\n(\"" + path.string() +
                   "\")\nGive --overwrite to replace it.");
  } else {
    fe.ShowMessage(DescribeFileError(ec, path, FileStep::kReplace));
  }
  return true;
}

}  // namespace s9::cli
