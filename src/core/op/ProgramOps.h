// SPDX-License-Identifier: GPL-3.0-or-later
// The programs as operations: every program of the sampler into one .prg
// file, and the programs of a .prg file to the
// sampler. Each report names the programs by number and name where
// the operation knows them, else the file as one item.
//
//   OperationControl control(machine, frontend);
//   const OperationReport report =
//       ReceivePrograms(machine, {.path = "all.prg", .existing = ExistingFile::kRefuse}, control);
#pragma once

#include <filesystem>
#include <string>

#include "core/io/File.h"
#include "core/op/Operation.h"

namespace s9 {

class Machine;

struct ReceiveProgramsOptions {
  std::filesystem::path path;
  // What to do with a file at the path: it is replaced only once every
  // program has arrived.
  ExistingFile existing = ExistingFile::kRefuse;
  // Logged when the sampler holds no programs, before the line that ends the
  // receive, and then the reason: the command line's own words for it.
  std::string noProgramsLine{};
};

struct SendProgramsOptions {
  // A .prg file; its programs go as programs 0..N-1.
  std::filesystem::path path;
};

// The reason of a receive that found no programs on the sampler.
inline constexpr std::string_view kNoProgramsOnSampler = "There are no programs in the sampler.";

// An item's name: the program's number and its name as text, "0 DEMO KIT".
std::string ProgramItemName(int number, std::string_view nameBytes);

// Every program of the catalog into one .prg file. The caller holds the busy
// guard (a backup receives the programs as one of its steps).
OperationReport ReceivePrograms(Machine& machine, const ReceiveProgramsOptions& options,
                                OperationControl& control);

// Every program of a .prg file, checked whole before the first is sent.
// Takes the busy guard.
OperationReport SendPrograms(Machine& machine, const SendProgramsOptions& options,
                             OperationControl& control);

}  // namespace s9
