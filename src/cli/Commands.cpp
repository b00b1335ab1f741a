#include "cli/Commands.h"

#include <array>
#include <cstdio>

#include "core/link/Machine.h"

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

constexpr std::array kCommands{
    Command{"catalog", "", "List the samples and programs in the sampler's memory.", "GetCatalog()",
            RunCatalog},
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
