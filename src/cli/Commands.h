// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of s9link-cli: the table of every command the program runs,
// one row each (the row and the groups' shared helpers are CommandSupport.h).
//
// A new command is one row in the table of Commands.cpp.
#pragma once

#include <span>

#include "cli/CommandSupport.h"

namespace s9::cli {

std::span<const Command> Commands();

}  // namespace s9::cli
