// SPDX-License-Identifier: GPL-3.0-or-later
// The program command: programs as CSV files, on the sampler or in a .prg
// file, through the program editor's own model and commands, so that a script
// gets the editor's checks and messages.
//
//   program list [--file F.prg] [--json]
//   program export NAME OUT.csv [--file F.prg] [--overwrite]
//   program import IN.csv [--file F.prg] [--overwrite]
//   program delete NAME --file F.prg
//   program new OUT.csv [--overwrite]
//   program layout TOOL IN.csv OUT.csv [--rows LIST] [--overwrite]
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace s9 {
class Machine;
}

namespace s9::cli {

int RunProgram(Machine& machine, std::span<const std::string> args);

// The words that work on files alone need no sampler.
bool ProgramNeedsSampler(std::span<const std::string> args);
// Its options, as OptionShapes gives them.
std::vector<Option> ProgramOptionShapes();

}  // namespace s9::cli
