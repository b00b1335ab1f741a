// SPDX-License-Identifier: GPL-3.0-or-later
// The one shape of every transfer. An operation takes the line (Machine), its
// own options as a plain struct and an OperationControl, and returns an
// OperationReport: what happened as a whole, in one headline and one reason,
// and what became of every item. The window builds its message box from the
// report, the command line its exit status and its --json document; nobody
// reads a failure back out of the log.
//
//   OperationControl control(machine, frontend);
//   const OperationReport report = SendFiles(machine, files, options, control);
//   if (report.outcome != Outcome::kDone) ShowBox(report.headline, report.reason);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup/ItemProgress.h"
#include "core/transfer/SampleSend.h"

namespace s9 {

class Frontend;
class Machine;

// What an operation came to as a whole.
enum class Outcome {
  kDone,     // every item went through
  kPartial,  // some items went through and others did not
  kFailed,   // nothing went through, or what did is of no use on its own
  kRefused,  // nothing was sent: bad input, a failed check, another command busy
  kStopped,  // the user asked to stop
};

// What became of one item (a file, a sample, the programs, the settings).
enum class ItemStatus {
  kDone,
  kPartial,  // it went only in part; `left` says what it left
  kFailed,
  kSkipped,     // left out on purpose (a sample that holds no words)
  kNotReached,  // the operation ended before it came to this item
};

// "done", "partial", "failed", "refused", "stopped": the words of --json.
std::string_view OutcomeName(Outcome outcome);
// "done", "partial", "failed", "skipped", "not reached".
std::string_view ItemStatusName(ItemStatus status);

struct ItemReport {
  // The file or the sample as the user gave it.
  std::string name;
  ItemStatus status = ItemStatus::kNotReached;
  // Why it did not go through, in a few words; empty for one that did.
  std::string reason;
  // The sample a send that went in part left on the sampler.
  std::optional<PartialSample> left;

  bool operator==(const ItemReport&) const = default;
};

struct OperationReport {
  Outcome outcome = Outcome::kDone;
  // What happened, as the first line of a message box: "Failed to send file".
  // Empty for an operation that went through and has nothing to say.
  std::string headline;
  // Why, in one sentence: the reason of the item that failed, or of the
  // whole; empty when it went through.
  std::string reason;
  std::vector<ItemReport> items;

  bool Done() const { return outcome == Outcome::kDone; }
  // The item of that name, or nullptr.
  const ItemReport* Find(std::string_view name) const;
};

// A report of one item that ended as `outcome`: its status follows it.
OperationReport SingleItemReport(Outcome outcome, std::string name, std::string headline = {},
                                 std::string reason = {});
// The outcome of a batch from its items: done when all are done (or skipped),
// stopped when the user asked to stop, partial when some are done, else failed.
Outcome OutcomeOfItems(const std::vector<ItemReport>& items, bool stopped);

// What an operation is given to report through and to be stopped by: the log
// and the packet progress (the front-end), the item progress, and the stop
// request, which the user makes through the front-end (Escape, Stop, a
// signal) and the line honours at every wait.
class OperationControl {
 public:
  OperationControl(Machine& machine, Frontend& log, ItemProgressObserver onItem = {});

  Frontend& Log() { return log_; }
  // Item progress as each item starts (the window's status bar, a queue).
  const ItemProgressObserver& OnItem() const { return onItem_; }
  void ItemStarted(const ItemProgress& progress) const;
  // The user has asked to stop the running operation.
  bool StopRequested() const;

 private:
  Machine& machine_;
  Frontend& log_;
  ItemProgressObserver onItem_;
};

}  // namespace s9
