// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/op/ProgramOps.h"

#include <string>
#include <utility>
#include <vector>

#include "core/codec/NameText.h"
#include "core/codec/S9utils.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/program/ProgramTransfer.h"

namespace s9 {

namespace {

// The items of a transfer that came to `t`: the programs before the one it
// ended at as `before`, that one failed with the reason, the rest not
// reached; the file as one item when its programs are not known.
std::vector<ItemReport> ProgramItems(const ProgramsTransfer& t, const std::filesystem::path& file,
                                     bool done, ItemStatus before, const std::string& beforeWhy) {
  std::vector<ItemReport> items;
  // Without a list of programs there is nothing to number, so the file stands for all of them and
  // carries the reason itself.
  if (t.programs.empty()) {
    items.push_back({file.string(),
                     done ? ItemStatus::kDone : ItemStatus::kFailed,
                     done ? std::string() : t.why,
                     {}});
    return items;
  }
  for (std::size_t i = 0; i < t.programs.size(); ++i) {
    ItemReport item{
        ProgramItemName(t.programs[i].index, t.programs[i].name), ItemStatus::kNotReached, {}, {}};
    // The count of programs transferred is also the index of the one that ended the transfer. With
    // five programs and a count of 2, items 0 and 1 get `before`, item 2 fails with the reason,
    // and 3 and 4 stay not reached. Should the count equal the number of programs, every item gets
    // `before` and none carries `t.why`.
    const auto at = static_cast<std::size_t>(t.transferred);
    if (done) {
      item.status = ItemStatus::kDone;
    } else if (i < at) {
      item.status = before;
      item.reason = beforeWhy;
    } else if (i == at) {
      item.status = ItemStatus::kFailed;
      item.reason = t.why;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The outcome of a transfer that did not go through.
Outcome FailedOutcome(const OperationControl& control, bool someWent) {
  // The stop is asked about first, so a transfer the user stopped is kStopped even when some
  // programs went.
  if (control.StopRequested()) {
    return Outcome::kStopped;
  }
  return someWent ? Outcome::kPartial : Outcome::kFailed;
}

std::string QuotedPath(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

}  // namespace

// Blanks are trimmed from the name bytes before they become text, so the padding of a short name
// does not end up in the item's name.
std::string ProgramItemName(int number, std::string_view nameBytes) {
  return std::to_string(number) + " " + NameBytesToText(TrimTrailingBlanks(nameBytes));
}

OperationReport ReceivePrograms(Machine& machine, const ReceiveProgramsOptions& options,
                                OperationControl& control) {
  OperationReport report;
  ProgramsTransfer t = ReceiveProgramsFile(machine, options.path, options.existing);
  // The reason is set here, before any report is built, because both the items and the report
  // below take it from `t.why`.
  if (t.result == kGetProgramsNone) {
    t.why = kNoProgramsOnSampler;
    if (!options.noProgramsLine.empty()) {
      control.Log().LogLine(options.noProgramsLine);
      t.why = options.noProgramsLine;
    }
  }
  ReportGetProgramsResult(control.Log(), t.result);
  // The result is the number of programs once it is 1 or more, and the headline below prints it.
  // SendPrograms differs: there 0 counts as done too.
  const bool done = t.result >= 1;
  // Nothing of a receive that failed is kept: the file is written whole or
  // not at all.
  if (t.refused) {
    // The file is the one item here, whatever `t.programs` holds, and kRefused makes its status
    // not reached. The log has had its closing line by now, as ReportGetProgramsResult runs before
    // this return.
    return SingleItemReport(Outcome::kRefused, options.path.string(),
                            "The programs were not saved to " + QuotedPath(options.path) + ".",
                            t.why);
  }
  report.items = ProgramItems(t, options.path, done, ItemStatus::kFailed,
                              "received, but the file was not written");
  if (done) {
    report.outcome = Outcome::kDone;
    report.headline =
        std::to_string(t.result) + " programs saved to " + QuotedPath(options.path) + ".";
    return report;
  }
  // Passing false rules out kPartial: programs that arrived without a file are of no use, so only
  // kStopped or kFailed can come out.
  report.outcome = FailedOutcome(control, false);
  report.headline = "The programs were not saved to " + QuotedPath(options.path) + ".";
  report.reason = t.why;
  return report;
}

OperationReport SendPrograms(Machine& machine, const SendProgramsOptions& options,
                             OperationControl& control) {
  OperationReport report;
  ProgramsTransfer t = SendPrgPrograms(machine, options.path);
  const bool done = t.result >= 0;
  if (t.refused && t.why.empty()) {
    // Another command holds the line; IsBusy has told the user.
    t.why = "Communications busy. Try Again...";
  }
  // This must follow the step that fills in an empty reason, or a send refused because the line is
  // busy would reach the user without one.
  if (t.refused) {
    return SingleItemReport(Outcome::kRefused, options.path.string(),
                            "The programs of " + QuotedPath(options.path) + " were not sent.",
                            t.why);
  }
  // Programs sent before a failure count as done, with no reason, unlike those of a failed
  // receive: each is a transfer of its own and does not wait for a file to be written.
  report.items = ProgramItems(t, options.path, done, ItemStatus::kDone, {});
  if (done) {
    report.outcome = Outcome::kDone;
    report.headline = std::to_string(t.result) + " programs successfully sent!";
    return report;
  }
  report.outcome = FailedOutcome(control, t.transferred > 0);
  report.headline = "The programs of " + QuotedPath(options.path) + " were not sent.";
  // Reached with at least one program sent and no stop requested. With 3 of 10 sent the headline
  // ends "were sent in part: 3 of 10.", and the items show three done, the fourth failed and six
  // not reached.
  if (report.outcome == Outcome::kPartial) {
    report.headline = "The programs of " + QuotedPath(options.path) +
                      " were sent in part: " + std::to_string(t.transferred) + " of " +
                      std::to_string(t.programs.size()) + ".";
  }
  report.reason = t.why;
  return report;
}

}  // namespace s9
