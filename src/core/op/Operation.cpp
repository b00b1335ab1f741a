// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/op/Operation.h"

#include <algorithm>
#include <utility>

#include "core/link/Machine.h"

namespace s9 {

// Puts outcomes and item statuses into words, and builds, searches and sums up the reports that
// operations return. SingleItemReport goes from an outcome to the status of its one item, while
// OutcomeOfItems goes the other way, from the items of a batch to one outcome. OperationControl
// holds no state of the run itself: it passes item progress to the observer and asks the Machine
// about a stop.
std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone:
      return "done";
    case Outcome::kPartial:
      return "partial";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kRefused:
      return "refused";
    case Outcome::kStopped:
      return "stopped";
  }
  return "failed";
}

std::string_view ItemStatusName(ItemStatus status) {
  switch (status) {
    case ItemStatus::kDone:
      return "done";
    case ItemStatus::kPartial:
      return "partial";
    case ItemStatus::kFailed:
      return "failed";
    case ItemStatus::kSkipped:
      return "skipped";
    case ItemStatus::kNotReached:
      return "not reached";
  }
  return "failed";
}

// The first of several items with the same name wins. The pointer leads into `items`, so it is
// good only until that vector changes or the report goes away.
const ItemReport* OperationReport::Find(std::string_view name) const {
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const ItemReport& i) { return i.name == name; });
  return it == items.end() ? nullptr : &*it;
}

OperationReport SingleItemReport(Outcome outcome, std::string name, std::string headline,
                                 std::string reason) {
  ItemStatus status = ItemStatus::kFailed;
  switch (outcome) {
    case Outcome::kDone:
      status = ItemStatus::kDone;
      break;
    case Outcome::kPartial:
      status = ItemStatus::kPartial;
      break;
    case Outcome::kRefused:
      status = ItemStatus::kNotReached;
      break;
    case Outcome::kFailed:
    case Outcome::kStopped:
      status = ItemStatus::kFailed;
      break;
  }
  OperationReport report;
  report.outcome = outcome;
  report.headline = std::move(headline);
  // The reason is copied here and moved only on the next line; the other way round the item would
  // get an emptied string.
  report.items.push_back({std::move(name), status, outcome == Outcome::kDone ? "" : reason, {}});
  report.reason = std::move(reason);
  return report;
}

// A stop outweighs the items, even when all are done. An empty list gives kDone. Only kDone counts
// as progress: one done and one failed give kPartial, but one skipped and one failed give kFailed.
Outcome OutcomeOfItems(const std::vector<ItemReport>& items, bool stopped) {
  if (stopped) {
    return Outcome::kStopped;
  }
  const auto went = [](const ItemReport& i) {
    return i.status == ItemStatus::kDone || i.status == ItemStatus::kSkipped;
  };
  if (std::all_of(items.begin(), items.end(), went)) {
    return Outcome::kDone;
  }
  const bool someDone = std::any_of(items.begin(), items.end(), [](const ItemReport& i) {
    return i.status == ItemStatus::kDone;
  });
  return someDone ? Outcome::kPartial : Outcome::kFailed;
}

OperationControl::OperationControl(Machine& machine, Frontend& log, ItemProgressObserver onItem)
    : machine_(machine), log_(log), onItem_(std::move(onItem)) {}

void OperationControl::ItemStarted(const ItemProgress& progress) const {
  if (onItem_) {
    onItem_(progress);
  }
}

bool OperationControl::StopRequested() const {
  return machine_.StopRequested();
}

}  // namespace s9
