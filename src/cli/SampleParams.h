// SPDX-License-Identifier: GPL-3.0-or-later
// The sample-params command: one sample's parameters, shown or changed, on the
// sampler or in a .aki file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Options.h"

namespace s9 {
class Machine;
}

namespace s9::cli {

// Without change options prints the parameters as the editor window's log
// lists them. With options applies the editor's checks to the fields as the
// editor would show them with the changes typed in (its messages, exit 1,
// nothing sent or written), then sends the new header to the sampler and
// prints what the sampler then holds, or rewrites the .aki file's record
// (bytes 4 to 75, nothing else) and prints it.
int RunSampleParams(Machine& machine, std::span<const std::string> args);
// A .aki file is read and rewritten without a sampler.
bool SampleParamsNeedsSampler(std::span<const std::string> args);
// Its options, as OptionShapes gives them; --json shows the parameters as one
// JSON document.
std::vector<Option> SampleParamsOptionShapes();

// The words --mode takes, from kLoopModes: `between` between two of them,
// `last` before the last ("a, b or c", "a|b|c").
std::string LoopModeWords(std::string_view between, std::string_view last);

}  // namespace s9::cli
