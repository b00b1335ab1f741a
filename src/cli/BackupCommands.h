// s9link-cli detect, backup and restore: finding the sampler's rate, and
// saving or putting back everything the sampler holds.
#pragma once

#include <span>
#include <string>

namespace s9 {
class Machine;
}

namespace s9::cli {

int RunDetect(Machine& machine, std::span<const std::string> args);
int RunBackup(Machine& machine, std::span<const std::string> args);
int RunRestore(Machine& machine, std::span<const std::string> args);

}  // namespace s9::cli
