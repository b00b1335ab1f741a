#include "core/sample/FileBatch.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/SampleSend.h"

namespace s9 {

bool SendFileList(Machine& machine) {
  if (machine.FileList.empty()) {
    return true;
  }
  bool ok = true;
  std::filesystem::path programs;
  int programFiles = 0;
  for (const auto& path : machine.FileList) {
    if (LowerExtension(path) == ".prg") {
      // Programs go after the samples they play; of several, the last counts.
      programs = path;
      ++programFiles;
      continue;
    }
    if (!PutSample(machine, path)) {
      ok = false;
      break;
    }
  }
  machine.FileList.clear();
  if (programFiles > 0) {
    ok = SendPrgFile(machine, programs) && ok;
    if (programFiles > 1) {
      machine.frontend().ShowMessage(
          "Warning: You chose " + std::to_string(programFiles) +
          " .prg files! Only one should be chosen...\nSent programs file \"" + programs.string() +
          "\"\nEach .prg file contains multiple Akai programs.");
    }
  }
  return ok;
}

}  // namespace s9
