// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Report.h"

#include "cli/Json.h"

namespace s9::cli {

// Both functions read one finished report and leave it unchanged: the first reduces it to a
// process status, the second writes it out in full. Only Outcome::kDone gives 0, so an operation
// that went in part gives 1 even when some of its items arrived.
int ExitStatusOf(const OperationReport& report) {
  return report.outcome == Outcome::kDone ? 0 : 1;
}

void WriteReport(JsonWriter& json, std::string_view command, const OperationReport& report) {
  json.BeginObject()
      .Key("command")
      .String(command)
      .Key("outcome")
      .String(OutcomeName(report.outcome))
      .Key("headline")
      .String(report.headline)
      .Key("reason")
      .String(report.reason)
      .Key("items")
      .BeginArray();
  for (const ItemReport& item : report.items) {
    json.BeginObject().Key("name").String(item.name).Key("status").String(
        ItemStatusName(item.status));
    // The reason and left keys are omitted when there is nothing to say, so a reader must test for
    // them.
    if (!item.reason.empty()) {
      json.Key("reason").String(item.reason);
    }
    if (item.left) {
      json.Key("left")
          .BeginObject()
          .Key("number")
          .Number(item.left->number)
          .Key("name")
          .String(item.left->name)
          .Key("words")
          .Number(static_cast<int64_t>(item.left->words))
          .Key("length")
          .Number(item.left->length)
          .EndObject();
    }
    json.EndObject();
  }
  json.EndArray().EndObject();
}

}  // namespace s9::cli
