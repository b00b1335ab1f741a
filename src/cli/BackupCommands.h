// SPDX-License-Identifier: GPL-3.0-or-later
// s9link-cli detect, backup and restore: finding the sampler's rate, and
// saving or putting back everything the sampler holds.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace s9 {
class Machine;
}

namespace s9::cli {

int RunDetect(Machine& machine, std::span<const std::string> args);
int RunBackup(Machine& machine, std::span<const std::string> args);
int RunRestore(Machine& machine, std::span<const std::string> args);
// Their options, as OptionShapes gives them (detect's is JsonOnlyOptionShapes).
std::vector<Option> BackupOptionShapes();
std::vector<Option> RestoreOptionShapes();

}  // namespace s9::cli
