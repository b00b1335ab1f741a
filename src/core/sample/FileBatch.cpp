#include "core/sample/FileBatch.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/SampleSend.h"

namespace s9 {

namespace {

std::string Quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

// Tells the user which file stopped the batch and why, and which files did
// not reach the sampler: in the log, and once in a message.
void ReportStoppedBatch(Frontend& fe, const std::filesystem::path& failed, const std::string& why,
                        const std::vector<std::filesystem::path>& notSent) {
  std::string message = "Could not send " + Quoted(failed);
  if (!why.empty()) {
    message += ": " + why;
  }
  message += ".";
  fe.LogLine("files not sent:");
  for (const auto& path : notSent) {
    fe.LogLine("  " + Quoted(path));
  }
  if (notSent.size() > 1) {
    message += "\nNot sent:";
    for (const auto& path : notSent) {
      message += "\n" + Quoted(path);
    }
  }
  fe.ShowMessage(message);
}

}  // namespace

bool SendFileList(Machine& machine) {
  if (machine.FileList.empty()) {
    return true;
  }
  Frontend& fe = machine.frontend();
  const std::vector<std::filesystem::path> files = std::move(machine.FileList);
  machine.FileList.clear();

  std::filesystem::path programs;
  int programFiles = 0;
  std::size_t stoppedAt = files.size();
  std::string why;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& path = files[i];
    if (LowerExtension(path) == ".prg") {
      // Programs go after the samples they play; of several, the last counts.
      programs = path;
      ++programFiles;
      continue;
    }
    if (!PutSample(machine, path, &why)) {
      stoppedAt = i;
      break;
    }
  }

  // A programs file that stood before the failed sample still goes; what
  // stood after it is not seen.
  bool programsSent = true;
  if (programFiles > 0) {
    programsSent = SendPrgFile(machine, programs);
    if (programFiles > 1) {
      fe.ShowMessage("Warning: You chose " + std::to_string(programFiles) +
                     " .prg files! Only one should be chosen...\nSent programs file \"" +
                     programs.string() + "\"\nEach .prg file contains multiple Akai programs.");
    }
  }

  if (stoppedAt < files.size()) {
    std::vector<std::filesystem::path> notSent(
        files.begin() + static_cast<std::ptrdiff_t>(stoppedAt), files.end());
    if (!programsSent) {
      notSent.push_back(programs);
    }
    ReportStoppedBatch(fe, files[stoppedAt], why, notSent);
    return false;
  }
  if (!programsSent) {
    ReportStoppedBatch(fe, programs, "the programs did not all reach the sampler", {programs});
    return false;
  }
  return true;
}

}  // namespace s9
