// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual sampler's memory kept in a folder between runs, in the
// project's own formats: one sample-NN.aki file per sample, programs.prg with
// every program, and settings.syx with the 89-byte settings message.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/sim/VirtualSampler.h"

namespace s9sim {

// Loads what the folder holds into the sampler. Problems with single files are
// added to `warnings`; the rest still loads. A missing folder loads nothing.
// False, with a message that names the file in `error`, for settings no
// sampler can run with (a baud rate outside 300 to 115200): the simulator
// must not start at a rate no computer can meet, nor save over the file.
bool LoadState(const std::filesystem::path& dir, s9::VirtualSampler& sampler,
               std::vector<std::string>& warnings, std::string& error);

// Writes the sampler's memory into the folder (created when missing), each
// file through a temporary file renamed into place. False with a reason in
// `error` when something could not be written.
bool SaveState(const std::filesystem::path& dir, const s9::VirtualSampler& sampler,
               std::string& error);

}  // namespace s9sim
