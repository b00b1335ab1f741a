// SPDX-License-Identifier: GPL-3.0-or-later
// The settings command: the sampler's overall settings, shown or changed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace s9 {
class Machine;
}

namespace s9::cli {

// Without options prints the settings, one labelled line each as the editor
// window shows them. With options reads the settings, applies the editor's
// checks to the changed fields (their messages, exit 1, nothing sent), sends
// them, and after a new --machine-baud moves the port to that rate and reads
// the settings back there to prove that the link survived.
// --json shows them as one JSON document instead.
int RunSettings(Machine& machine, std::span<const std::string> args);
// Its options, as OptionShapes gives them.
std::vector<Option> SettingsOptionShapes();

// The lines of the command's help that list its options, each indented as
// the help's lines are, built from kSettingsFields.
std::string SettingsOptionsHelp();

}  // namespace s9::cli
