// SPDX-License-Identifier: GPL-3.0-or-later
// The sample transfers as operations: receiving one sample into a file, and
// sending a batch of files (sound and .aki files as samples, then the
// programs of the last .prg file).
//
//   OperationControl control(machine, machine.frontend());
//   const OperationReport report = SendFiles(machine, {files, options}, control);
//   if (!report.Done()) machine.frontend().ShowMessage(SendFilesMessage(report));
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/io/File.h"
#include "core/op/Operation.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"

namespace s9 {

class Machine;

struct ReceiveSampleOptions {
  // The sample as the user named it, as text: the report's item and the
  // name the catalog is searched for (NameText.h turns it into bytes).
  std::string sample;
  // Its catalog index; nothing: the first sample of exactly that name in a
  // catalog read first.
  std::optional<int> index;
  // A .aki file (".aki" in any case) or a WAV file.
  std::filesystem::path path;
  ExistingFile existing = ExistingFile::kRefuse;
  ReceiveOptions receive;
};

// Receives the sample into the file, as GetSample does. Runs inside a command
// that holds the busy guard (the caller's). Refused, with nothing asked of the
// sampler's sample, when the name is not in the catalog or a file the user
// has is in the way; stopped when the user asked to stop; failed otherwise.
// The headline: The sample "KICK" was not saved.
OperationReport ReceiveSample(Machine& line, const ReceiveSampleOptions& options,
                              OperationControl& control);

struct SendFilesOptions {
  std::vector<std::filesystem::path> files;
  SendOptions send;
};

// Sends the files in list order, each sample file under the busy guard of its
// own, then the last .prg file. The first sample that does not arrive whole
// ends the batch: its item is failed, or partial with what it left on the
// sampler; the files after it are not reached. A .prg file before the one that
// counts is skipped. The log lists the files not sent; the message that says
// why is the caller's to show (SendFilesMessage), and Machine's front-end
// shows the warning about several .prg files, as before.
OperationReport SendFiles(Machine& line, const SendFilesOptions& options,
                          OperationControl& control);

// The one message of a batch that did not go through, e.g.
//   Could not send "b.wav": only 120 of 1000 sample words arrived.
//   Partial sample 3 "03" (120 of 1000 words, without its name) is left on the sampler: ...
//   Not sent:
//   "b.wav"
//   "c.wav"
// The headline, then the partial sample's sentence, then, for more than one,
// the files not sent. Empty for a report that went through.
std::string SendFilesMessage(const OperationReport& report);

// SendFiles through Machine's own front-end, which shows the message of a
// batch that did not go through. True when every file went through.
bool SendFileList(Machine& machine, const std::vector<std::filesystem::path>& files,
                  const SendOptions& options = {});

}  // namespace s9
