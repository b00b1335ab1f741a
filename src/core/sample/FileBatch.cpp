// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sample/FileBatch.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/SampleSend.h"
#include "core/sample/SoundFiles.h"

namespace s9 {

namespace {

std::string Quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

// Tells the user why the batch stopped and which files did not reach the
// sampler: in the log, and once in a message.
void ReportStoppedBatch(Frontend& fe, const std::string& headline,
                        const std::vector<std::filesystem::path>& notSent) {
  fe.LogLine("files not sent:");
  for (const auto& path : notSent) {
    fe.LogLine("  " + Quoted(path));
  }
  std::string message = headline;
  if (notSent.size() > 1) {
    message += "\nNot sent:";
    for (const auto& path : notSent) {
      message += "\n" + Quoted(path);
    }
  }
  fe.ShowMessage(message);
}

}  // namespace

bool SendFileList(Machine& machine, const std::vector<std::filesystem::path>& files,
                  const SendOptions& options) {
  if (files.empty()) {
    return true;
  }
  Frontend& fe = machine.frontend();

  std::filesystem::path programs;
  int programFiles = 0;
  std::size_t stoppedAt = files.size();
  std::string headline;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& path = files[i];
    if (LowerExtension(path) == kProgramFileExtension) {
      // Programs go after the samples they play; of several, the last counts.
      programs = path;
      ++programFiles;
      continue;
    }
    SampleSendAttempt attempt;
    const bool sent = PutSample(machine, path, attempt, options);
    // Each file is a command of its own, which starts by clearing a stop
    // request; one made while this file was finishing must still end the
    // batch here.
    if (sent && machine.StopRequested()) {
      stoppedAt = i + 1;
      headline = "Stopped by the user after " + Quoted(path) + ".";
      break;
    }
    if (!sent) {
      stoppedAt = i;
      const std::string& why = attempt.failure;
      headline = "Could not send " + Quoted(path) + (why.empty() ? "" : ": " + why) + ".";
      // What the sampler kept of it is the user's to delete: no message can.
      if (attempt.partial) {
        headline += "\n" + DescribePartialSample(*attempt.partial) + ".";
      }
      break;
    }
  }
  std::vector<std::filesystem::path> notSent(files.begin() + static_cast<std::ptrdiff_t>(stoppedAt),
                                             files.end());

  // A programs file that stood before a sample the sampler refused still goes
  // (what stood after it is not seen); after a stop request nothing more does.
  bool programsSent = true;
  if (programFiles > 0 && machine.StopRequested()) {
    if (std::find(notSent.begin(), notSent.end(), programs) == notSent.end()) {
      notSent.push_back(programs);
    }
    // A stop before any sample went (a batch of programs alone) still says so.
    if (headline.empty()) {
      headline = "Stopped by the user before " + Quoted(programs) + ".";
    }
  } else if (programFiles > 0) {
    programsSent = SendPrgFile(machine, programs);
    if (programFiles > 1) {
      fe.ShowMessage("Warning: You chose " + std::to_string(programFiles) +
                     " .prg files! Only one should be chosen...\nSent programs file \"" +
                     programs.string() + "\"\nEach .prg file contains multiple Akai programs.");
    }
    if (!programsSent) {
      notSent.push_back(programs);
      if (headline.empty()) {
        headline =
            "Could not send " + Quoted(programs) + ": the programs did not all reach the sampler.";
      }
    }
  }

  // A stop request that came after the last file had gone leaves nothing unsent.
  if (notSent.empty()) {
    return true;
  }
  ReportStoppedBatch(fe, headline, notSent);
  return false;
}

}  // namespace s9
