// SPDX-License-Identifier: GPL-3.0-or-later
// A batch of files to send, chosen together or dropped as a group: every
// sample file goes to the sampler in list order, then the one programs file.
#pragma once

namespace s9 {

class Machine;

// Sends the files of Machine::FileList and empties it. The first sample that
// does not arrive whole ends the batch; the last .prg file in the list goes
// after the samples. When the batch stops, the log lists the files that were
// not sent and a message names the file that failed, why, and the partial
// sample it left on the sampler, if any. True when every file went through.
bool SendFileList(Machine& machine);

}  // namespace s9
