#include "cli/Commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/FileBatch.h"
#include "core/sample/SampleDump.h"

namespace s9::cli {

namespace {

// "Get list of samples and programs": the catalog, printed as the log shows it.
int RunCatalog(Machine& machine, std::span<const std::string> args) {
  if (!args.empty()) {
    return UsageError(*FindCommand("catalog"), "catalog takes no arguments");
  }
  if (machine.IsBusy()) {
    return kExitFailed;
  }
  BusyScope busy(machine);
  const int code = machine.GetCatalog(/*print=*/true, /*leadDelay=*/false);
  if (code != 0) {
    machine.LogCatalogError(code);
    return kExitFailed;
  }
  return kExitOk;
}

// Receives the first sample of that exact name into a .aki file (".aki" in any
// case) or a WAV file (any other name).
int RunGetSample(Machine& machine, std::span<const std::string> args) {
  if (args.size() != 2) {
    return UsageError(*FindCommand("get-sample"), "get-sample needs a sample name and a file");
  }
  if (machine.IsBusy()) {
    return kExitFailed;
  }
  BusyScope busy(machine);
  const int code = machine.GetCatalog(false, false);
  if (code != 0) {
    machine.LogCatalogError(code);
    return kExitFailed;
  }
  const auto samples = machine.GetSampleNameList();
  const auto found = std::find_if(samples.begin(), samples.end(),
                                  [&](const NamedIndex& s) { return s.name == args[0]; });
  if (found == samples.end()) {
    machine.frontend().ShowMessage("There is no sample named \"" + args[0] +
                                   "\" in the sampler (names are compared exactly; "
                                   "'s9link-cli catalog' lists them).");
    return kExitFailed;
  }
  const std::filesystem::path path(args[1]);
  const int result = GetSample(machine, path, found->index);
  if (result < 0) {
    machine.frontend().LogLine("not able to save sample! (code=" + std::to_string(result) + ")");
    return kExitFailed;
  }
  machine.frontend().LogLine("sample saved as: \"" + path.string() + "\"");
  return kExitOk;
}

// Receives every program into one .prg file.
int RunGetPrograms(Machine& machine, std::span<const std::string> args) {
  if (args.size() != 1) {
    return UsageError(*FindCommand("get-programs"), "get-programs needs a file");
  }
  if (machine.IsBusy()) {
    return kExitFailed;
  }
  BusyScope busy(machine);
  const int result = GetPrograms(machine, args[0]);
  if (result >= 1) {
    machine.frontend().LogLine(std::to_string(result) + " programs successfully saved!");
    return kExitOk;
  }
  if (result != -1) {
    machine.frontend().LogLine("unable to save programs... (code: " + std::to_string(result) + ")");
  }
  return kExitFailed;
}

// Sends .wav and .aki files in the order given, then the last .prg file.
int RunPut(Machine& machine, std::span<const std::string> args) {
  machine.FileList.clear();
  for (const std::string& arg : args) {
    if (arg == "--12bit") {
      machine.SendAs12Bits = true;
    } else if (arg == "--left") {
      machine.UseRightChan = false;
    } else if (arg == "--no-rename") {
      machine.AutoRename = false;
    } else if (arg.rfind("--", 0) == 0) {
      return UsageError(*FindCommand("put"), "unknown option \"" + arg + "\" for put");
    } else {
      machine.FileList.emplace_back(arg);
    }
  }
  if (machine.FileList.empty()) {
    return UsageError(*FindCommand("put"), "put needs at least one file");
  }
  return SendFileList(machine) ? kExitOk : kExitFailed;
}

constexpr std::array kCommands{
    Command{"catalog", "", "List the samples and programs in the sampler's memory.", "GetCatalog()",
            RunCatalog},
    Command{"get-sample", "NAME FILE",
            "Receive the sample NAME into FILE: a .aki file, or a 12-bit WAV file.", "GetSample()",
            RunGetSample},
    Command{"get-programs", "FILE", "Receive every program into one .prg FILE.", "GetPrograms()",
            RunGetPrograms},
    Command{"put", "[--12bit] [--left] [--no-rename] FILE...",
            "Send .wav and .aki files as samples, then the programs of the last .prg file.\n"
            "      --12bit: 12-bit words instead of 14; --left: the left channel of stereo\n"
            "      files; --no-rename: new samples keep their numbers as names.",
            "SendFileList()", RunPut},
};

}  // namespace

std::span<const Command> Commands() {
  return kCommands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}

std::string UsageLine(const Command& command) {
  std::string line = "usage: s9link-cli [--port DEVICE | --virtual] [--baud N] [--rtscts] ";
  line += command.name;
  if (!command.arguments.empty()) {
    line += ' ';
    line += command.arguments;
  }
  return line;
}

int UsageError(const Command& command, std::string_view problem) {
  std::fprintf(stderr, "s9link-cli: %.*s\n%s\n", static_cast<int>(problem.size()), problem.data(),
               UsageLine(command).c_str());
  return kExitUsage;
}

}  // namespace s9::cli
