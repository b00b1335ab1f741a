// SPDX-License-Identifier: GPL-3.0-or-later
// A batch of files to send, chosen together or dropped as a group: every
// sample file goes to the sampler in list order, then the one programs file.
#pragma once

#include <filesystem>
#include <vector>

#include "core/sample/SampleSend.h"

namespace s9 {

class Machine;

// Sends the files with the options. The first sample that
// does not arrive whole ends the batch; the last .prg file in the list goes
// after the samples. When the batch stops, the log lists the files that were
// not sent and a message names the file that failed, why, and the partial
// sample it left on the sampler, if any. True when every file went through.
bool SendFileList(Machine& machine, const std::vector<std::filesystem::path>& files,
                  const SendOptions& options = {});

}  // namespace s9
