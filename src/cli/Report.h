// SPDX-License-Identifier: GPL-3.0-or-later
// How a command that transfers ends: the report of its operation becomes the
// exit status and, with --json, the one JSON document on standard output,
// also when the command failed or was stopped.
//
//   {"command":"put","outcome":"partial","headline":"...","reason":"...",
//    "items":[{"name":"kick.wav","status":"done"},
//             {"name":"snare.wav","status":"partial","reason":"...",
//              "left":{"number":3,"name":"03","words":120,"length":1000}},
//             {"name":"hat.wav","status":"not reached"}]}
#pragma once

#include <string_view>

#include "core/op/Operation.h"

namespace s9::cli {

class JsonWriter;

// 0 when the operation is done; 1 when it failed, went in part, was refused
// or stopped (a stop by a signal gets the signal's status where the process
// ends).
int ExitStatusOf(const OperationReport& report);

// The report as one object: command, outcome, headline, reason and items,
// each item with its name, status, its reason when it has one and what it
// left on the sampler when it went in part.
void WriteReport(JsonWriter& json, std::string_view command, const OperationReport& report);

}  // namespace s9::cli
