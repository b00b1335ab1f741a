// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/op/SampleOps.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/codec/NameText.h"
#include "core/formats/SoundFiles.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"

namespace s9 {

namespace {

std::string Quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

bool IsProgramFile(const std::filesystem::path& path) {
  return FileKindOf(path) == FileKind::kPrograms;
}

// What the log said when the catalog could not be read: the line
// Machine::LogCatalogError wrote, or the line of a stopped receive.
std::string CatalogFailure(const Machine& line, int code) {
  const bool named = code == kCatalogNotSent || code == kCatalogGarbled ||
                     code == kCatalogBadLength ||
                     (code == kCatalogTimeout && !line.StopRequested());
  if (!named) {
    return line.StopRequested() ? std::string(kReceiveStoppedLine) : std::string();
  }
  std::string text = CatalogErrorText(code);
  text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
  return text;
}

// The catalog index of the first sample of exactly that name; nothing after
// a report of why not.
std::optional<int> FindSample(Machine& line, const std::string& name, Frontend& fe,
                              std::string& why, bool& listed) {
  Catalog catalog;
  const int code = line.GetCatalog(false, false, catalog);
  if (code != 0) {
    line.LogCatalogError(code);
    why = CatalogFailure(line, code);
    listed = true;
    return std::nullopt;
  }
  const auto found = std::find_if(
      catalog.samples.begin(), catalog.samples.end(),
      [&, wanted = TextToNameBytes(name)](const NamedIndex& s) { return s.name == wanted; });
  if (found == catalog.samples.end()) {
    why = "There is no sample named \"" + name +
          "\" in the sampler (names are compared exactly; 's9link-cli catalog' lists them).";
    fe.ShowMessage(why);
    listed = false;
    return std::nullopt;
  }
  return found->index;
}

// The files of a batch that did not reach the sampler, in the order the batch
// names them: the files from the one that ended it on, then the programs
// file, which goes after the samples (its reason says it was reached: a file
// not reached has none).
std::vector<std::string> NotSent(const OperationReport& report) {
  std::vector<std::string> names;
  std::optional<std::string> programs;
  for (const ItemReport& item : report.items) {
    if (item.status == ItemStatus::kDone || item.status == ItemStatus::kSkipped) {
      continue;
    }
    if (IsProgramFile(item.name) && !item.reason.empty()) {
      programs = item.name;
    } else {
      names.push_back(item.name);
    }
  }
  if (programs) {
    names.push_back(*programs);
  }
  return names;
}

// The programs file that counts, after the samples, unless the user has asked
// to stop; several of them are warned of. Its item and, when it is what ended
// the batch, the report's headline say how it went.
void SendProgramsLast(Machine& line, OperationControl& control, const std::filesystem::path& path,
                      int programFiles, ItemReport& item, OperationReport& report) {
  if (control.StopRequested()) {
    item.status = ItemStatus::kNotReached;
    item.reason = "stopped by the user before it was sent";
    // A stop before any sample went (a batch of programs alone) still says so.
    if (report.headline.empty()) {
      report.headline = "Stopped by the user before " + Quoted(path) + ".";
      report.reason = "stopped by the user";
    }
    return;
  }
  const bool sent = SendPrgFile(line, path);
  if (programFiles > 1) {
    control.Log().ShowMessage("Warning: You chose " + std::to_string(programFiles) +
                              " .prg files! Only one should be chosen...\nSent programs file \"" +
                              path.string() +
                              "\"\nEach .prg file contains multiple Akai programs.");
  }
  if (sent) {
    item.status = ItemStatus::kDone;
    return;
  }
  item.status = ItemStatus::kFailed;
  item.reason = "the programs did not all reach the sampler";
  if (report.headline.empty()) {
    report.headline = "Could not send " + Quoted(path) + ": " + item.reason + ".";
    report.reason = item.reason;
  }
}

}  // namespace

OperationReport ReceiveSample(Machine& line, const ReceiveSampleOptions& options,
                              OperationControl& control) {
  Frontend& fe = control.Log();
  const std::string headline = "The sample \"" + options.sample + "\" was not saved.";
  std::string why;
  std::optional<int> index = options.index;
  if (!index) {
    bool catalogRead = false;
    index = FindSample(line, options.sample, fe, why, catalogRead);
    if (!index) {
      const Outcome outcome = control.StopRequested() ? Outcome::kStopped
                              : catalogRead           ? Outcome::kFailed
                                                      : Outcome::kRefused;
      OperationReport report = SingleItemReport(outcome, options.sample, headline, why);
      report.items.front().status = ItemStatus::kNotReached;  // its receive never began
      return report;
    }
  }
  control.ItemStarted(
      ItemProgress{1, 1, "sample " + std::to_string(*index) + " \"" + options.sample + "\"", {}});
  const bool existed = [&] {
    std::error_code ec;
    return std::filesystem::exists(options.path, ec);
  }();
  const int result = GetSample(line, options.path, *index, options.existing, options.receive, &why);
  if (result >= 0) {
    return SingleItemReport(Outcome::kDone, options.sample);
  }
  Outcome outcome = Outcome::kFailed;
  if (control.StopRequested()) {
    outcome = Outcome::kStopped;
  } else if (existed && options.existing == ExistingFile::kRefuse &&
             why.starts_with("File already exists")) {
    outcome = Outcome::kRefused;
  }
  OperationReport report = SingleItemReport(outcome, options.sample, headline, why);
  report.items.front().status = ItemStatus::kFailed;
  return report;
}

OperationReport SendFiles(Machine& line, const SendFilesOptions& options,
                          OperationControl& control) {
  Frontend& fe = control.Log();
  const std::vector<std::filesystem::path>& files = options.files;
  OperationReport report;
  for (const std::filesystem::path& path : files) {
    report.items.push_back({path.string(), ItemStatus::kNotReached, {}, {}});
  }
  if (files.empty()) {
    return report;
  }

  std::optional<std::size_t> programs;  // the .prg file that counts
  int programFiles = 0;
  bool refused = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path& path = files[i];
    ItemReport& item = report.items[i];
    const FileKind kind = FileKindOf(path);
    if (kind == FileKind::kPrograms) {
      // Programs go after the samples they play; of several, the last counts.
      if (programs) {
        report.items[*programs].status = ItemStatus::kSkipped;
        report.items[*programs].reason = "only the last .prg file of a batch is sent";
      }
      programs = i;
      ++programFiles;
      continue;
    }
    control.ItemStarted(ItemProgress{i + 1, files.size(), Quoted(path), {}});
    SampleSendAttempt attempt;
    attempt.kind = kind;
    const bool sent = PutSample(line, path, attempt, options.send);
    if (sent) {
      item.status = ItemStatus::kDone;
      // Each file is a command of its own, which starts by clearing a stop
      // request; one made while this file was finishing must still end the
      // batch here.
      if (control.StopRequested()) {
        report.headline = "Stopped by the user after " + Quoted(path) + ".";
        report.reason = "stopped by the user";
        break;
      }
      continue;
    }
    refused = attempt.refused && i == 0;
    item.reason = attempt.failure;
    item.left = attempt.partial;
    item.status = attempt.partial ? ItemStatus::kPartial : ItemStatus::kFailed;
    report.headline = "Could not send " + Quoted(path) +
                      (attempt.failure.empty() ? "" : ": " + attempt.failure) + ".";
    report.reason = attempt.failure;
    break;
  }
  refused =
      refused && std::none_of(report.items.begin(), report.items.end(),
                              [](const ItemReport& i) { return i.status == ItemStatus::kDone; });

  // A programs file that stood before a sample the sampler refused still goes
  // (what stood after it is not seen); after a stop request nothing more does.
  if (programs) {
    SendProgramsLast(line, control, files[*programs], programFiles, report.items[*programs],
                     report);
    refused = refused && report.items[*programs].status == ItemStatus::kNotReached;
  }

  const std::vector<std::string> notSent = NotSent(report);
  // A stop request that came after the last file had gone leaves nothing unsent.
  if (notSent.empty()) {
    report.outcome = Outcome::kDone;
    report.headline.clear();
    report.reason.clear();
    return report;
  }
  report.outcome =
      refused ? Outcome::kRefused : OutcomeOfItems(report.items, control.StopRequested());
  fe.LogLine("files not sent:");
  for (const std::string& name : notSent) {
    fe.LogLine("  \"" + name + "\"");
  }
  return report;
}

std::string SendFilesMessage(const OperationReport& report) {
  if (report.Done()) {
    return {};
  }
  std::string message = report.headline;
  // What the sampler kept of a file is the user's to delete: no message can.
  for (const ItemReport& item : report.items) {
    if (item.left) {
      message += "\n" + DescribePartialSample(*item.left) + ".";
    }
  }
  const std::vector<std::string> notSent = NotSent(report);
  if (notSent.size() > 1) {
    message += "\nNot sent:";
    for (const std::string& name : notSent) {
      message += "\n\"" + name + "\"";
    }
  }
  return message;
}

bool SendFileList(Machine& machine, const std::vector<std::filesystem::path>& files,
                  const SendOptions& options) {
  OperationControl control(machine, machine.frontend());
  const OperationReport report = SendFiles(machine, {files, options}, control);
  if (!report.Done()) {
    machine.frontend().ShowMessage(SendFilesMessage(report));
  }
  return report.Done();
}

}  // namespace s9
