// A batch of files to send, chosen together or dropped as a group: every
// sample file goes to the sampler in list order, then the one programs file.
#pragma once

namespace s9 {

class Machine;

// Sends the files of Machine::FileList and empties it. The first sample that
// fails ends the batch; the last .prg file in the list goes after the samples.
// True when every file it took on went through (a sample with an undelivered
// packet counts as done, as it does for the batch).
bool SendFileList(Machine& machine);

}  // namespace s9
