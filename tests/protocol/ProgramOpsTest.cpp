// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of receiving and sending the programs, against the virtual
// S950 on virtual time: what the outcome, headline, reason and every
// program's status say, and what the sampler and the files hold then.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/op/ProgramOps.h"
#include "core/program/Program.h"
#include "core/program/ProgramTransfer.h"
#include "core/sim/Fault.h"
#include "support/Bytes.h"
#include "support/Records.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::ReadFileBytes;
using test::SimMachine;
using test::TempDir;
using test::WriteFileBytes;

// ASSERT_TRUE ends only this helper when it fails, not the test that called it. The test is marked
// failed but runs on, and its later checks then see a sampler without this program.
void AddProgram(VirtualSampler& sampler, int number, const std::string& name,
                std::size_t keygroups) {
  ASSERT_TRUE(test::AddProgram(sampler, number, name, keygroups));
}

// Flattens the report to one status per item, in report order, so that a single vector comparison
// checks the number of items, their order and their statuses together.
std::vector<ItemStatus> Statuses(const OperationReport& report) {
  std::vector<ItemStatus> statuses;
  for (const ItemReport& item : report.items) {
    statuses.push_back(item.status);
  }
  return statuses;
}

// An item's name is the program's number and its name in one string, such as "3 PIANO", so
// comparing these also checks the numbering.
std::vector<std::string> Names(const OperationReport& report) {
  std::vector<std::string> names;
  for (const ItemReport& item : report.items) {
    names.push_back(item.name);
  }
  return names;
}

constexpr ItemStatus kDone = ItemStatus::kDone;
constexpr ItemStatus kFailed = ItemStatus::kFailed;
constexpr ItemStatus kNotReached = ItemStatus::kNotReached;

// What goes wrong while the programs move, and when.
struct Trouble {
  // Becomes the last part of the gtest name through the suites' naming lambda, so it has to be
  // unique within a suite and made of letters, digits or underscores.
  const char* name;
  // Null means no fault. Only the receive test reads this field; a send case that set it would run
  // as if it had none.
  const char* fault = nullptr;        // a fault of the virtual sampler
  // The progress callback compares this with the count directly. An empty optional equals no
  // number, so a case without a stop needs no check of its own.
  std::optional<std::size_t> stopAt;  // the user stops once this many programs are done
  std::optional<std::size_t> pullAt;  // the adapter is pulled out then
};
Trouble Clean() {
  return {"clean", nullptr, std::nullopt, std::nullopt};
}
Trouble WithFault(const char* name, const char* fault) {
  return {name, fault, std::nullopt, std::nullopt};
}
Trouble StopAt(std::size_t done) {
  return {"stopped", nullptr, done, std::nullopt};
}
// Two pulls in one suite need different names, or gtest rejects the duplicate; a single pull can
// keep the default.
Trouble PullAt(std::size_t done, const char* name = "pulled") {
  return {name, nullptr, std::nullopt, done};
}

// What a receive should report for one trouble. The statuses are those of programs 3, 7 and 9, in
// that order.
struct ReceiveCase {
  Trouble trouble;
  Outcome outcome;
  std::string reason;
  std::vector<ItemStatus> statuses;
};

class ReceiveProgramsReport : public ::testing::TestWithParam<ReceiveCase> {};

// One receive of three programs over an existing file, with the trouble striking from inside the
// progress callback. The same checks serve every case: either all three programs are in the new
// file, or the old file is untouched and the report says why.
TEST_P(ReceiveProgramsReport, SaysWhatBecameOfEachProgram) {
  const ReceiveCase& c = GetParam();
  TempDir dir;
  SimMachine sim{VirtualSampler()};
  // The numbers have gaps so that the names in the report can be told from mere positions: 3, 7
  // and 9, not 0, 1 and 2.
  AddProgram(sim.sampler, 3, "PIANO", 1);
  AddProgram(sim.sampler, 7, "DRUMS", 2);
  AddProgram(sim.sampler, 9, "BASS", 3);
  if (c.trouble.fault != nullptr) {
    sim.sampler.AddFault(*ParseFault(c.trouble.fault));
  }
  // Runs inside ReceivePrograms, so a stop or a pull takes effect between two programs: with
  // stopAt 1, PIANO is already in when the abort is requested.
  sim.fe.onProgress = [&](std::size_t done, std::size_t) {
    if (c.trouble.stopAt == done) {
      sim.machine.RequestAbort();
    }
    if (c.trouble.pullAt == done) {
      sim.port.vanished = true;
    }
  };
  const std::filesystem::path path = dir / "all.prg";
  // The user's old file: it goes only for a complete one.
  WriteFileBytes(path, {1, 2, 3});
  OperationControl control(sim.machine, sim.fe);
  const OperationReport report =
      ReceivePrograms(sim.machine, {.path = path, .existing = ExistingFile::kReplace}, control);

  EXPECT_EQ(report.outcome, c.outcome);
  EXPECT_EQ(report.reason, c.reason);
  EXPECT_EQ(Statuses(report), c.statuses);
  // Holds for every case: programs that were never reached are still listed by number and name.
  EXPECT_EQ(Names(report), (std::vector<std::string>{"3 PIANO", "7 DRUMS", "9 BASS"}));
  if (c.outcome == Outcome::kDone) {
    EXPECT_EQ(report.headline, "3 programs saved to \"" + path.string() + "\".");
    // The old file had 3 bytes, so a larger one shows that it was replaced.
    EXPECT_GT(ReadFileBytes(path).size(), 3u);
  } else {
    EXPECT_EQ(report.headline, "The programs were not saved to \"" + path.string() + "\".");
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    // The items before the one that failed arrived, but are in no file.
    for (const ItemReport& item : report.items) {
      // Only failed items must carry a reason of their own; items not reached are not checked for
      // one.
      if (item.status == kFailed) {
        EXPECT_FALSE(item.reason.empty()) << item.name;
      }
    }
  }
  if (c.outcome == Outcome::kDone) {
    EXPECT_EQ(sim.fe.lines.back(), "3 programs successfully saved!");
  }
}

// A failure takes the earlier programs down with it, because nothing is saved unless all arrive.
// With StopAt(1) PIANO has arrived and DRUMS is cut off: both are failed and BASS is not reached.
// With PullAt(2) the break comes at BASS, the last, so all three are failed. The short reply is
// one byte less than the 225 of a program with one keygroup, hence 224.
INSTANTIATE_TEST_SUITE_P(
    Troubles, ReceiveProgramsReport,
    ::testing::Values(ReceiveCase{Clean(), Outcome::kDone, "", {kDone, kDone, kDone}},
                      ReceiveCase{WithFault("silent", "no-reply:2"),
                                  Outcome::kFailed,
                                  "receive timeout!",
                                  {kFailed, kNotReached, kNotReached}},
                      ReceiveCase{WithFault("short", "short-program-reply"),
                                  Outcome::kFailed,
                                  "insufficient bytes received: 224",
                                  {kFailed, kNotReached, kNotReached}},
                      ReceiveCase{StopAt(1),
                                  Outcome::kStopped,
                                  "receive aborted by user!",
                                  {kFailed, kFailed, kNotReached}},
                      ReceiveCase{PullAt(2),
                                  Outcome::kFailed,
                                  "Serial port /dev/ttyUSB0 stopped working.",
                                  {kFailed, kFailed, kFailed}}),
    [](const auto& info) { return std::string(info.param.trouble.name); });

TEST(ReceiveProgramsRefusals, NothingOnTheSamplerAndAFileThatStays) {
  TempDir dir;
  SimMachine sim{VirtualSampler()};
  OperationControl control(sim.machine, sim.fe);
  const std::filesystem::path path = dir / "all.prg";
  OperationReport report =
      ReceivePrograms(sim.machine, {.path = path, .existing = ExistingFile::kReplace}, control);
  EXPECT_EQ(report.outcome, Outcome::kFailed);
  EXPECT_EQ(report.reason, kNoProgramsOnSampler);
  // With no programs to list, the report's one item is the target file.
  EXPECT_EQ(Names(report), std::vector<std::string>{path.string()});
  EXPECT_FALSE(std::filesystem::exists(path));

  // With a program to fetch, the existing file is the only ground left for refusing.
  AddProgram(sim.sampler, 0, "A", 1);
  WriteFileBytes(path, {1, 2, 3});
  // The first receive has already sent its requests, so the count is compared with this mark and
  // not with zero.
  const std::size_t sent = sim.sim.SentBytes().size();
  report = ReceivePrograms(sim.machine, {.path = path, .existing = ExistingFile::kRefuse}, control);
  EXPECT_EQ(report.outcome, Outcome::kRefused);
  EXPECT_EQ(report.reason,
            "File already exists, delete or move it first!\n(\"" + path.string() + "\")");
  EXPECT_EQ(Statuses(report), std::vector<ItemStatus>{kNotReached});
  EXPECT_EQ(sim.sim.SentBytes().size(), sent) << "nothing is asked of the sampler";
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

struct SendCase {
  Trouble trouble;
  Outcome outcome;
  std::string reason;
  std::vector<ItemStatus> statuses;
  // Counted at the sampler, so it can exceed the number of kDone items: a program may have arrived
  // although the report calls it failed.
  std::size_t held;  // programs the sampler holds afterwards
};

class SendProgramsReport : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendProgramsReport, SaysWhatBecameOfEachProgram) {
  const SendCase& c = GetParam();
  TempDir dir;
  const std::filesystem::path path = dir / "three.prg";
  {
    // The file is made with a machine of its own, gone at the end of this block. The sampler sent
    // to below starts empty, so what it holds afterwards came from the send alone.
    SimMachine source{VirtualSampler()};
    AddProgram(source.sampler, 3, "ONE", 1);
    AddProgram(source.sampler, 7, "TWO", 2);
    AddProgram(source.sampler, 9, "THREE", 3);
    ASSERT_EQ(GetPrograms(source.machine, path), 3);
  }
  SimMachine sim{VirtualSampler()};
  sim.fe.onProgress = [&](std::size_t done, std::size_t) {
    if (c.trouble.stopAt == done) {
      sim.machine.RequestAbort();
    }
    if (c.trouble.pullAt == done) {
      sim.port.vanished = true;
    }
  };
  OperationControl control(sim.machine, sim.fe);
  const OperationReport report = SendPrograms(sim.machine, {.path = path}, control);

  EXPECT_EQ(report.outcome, c.outcome);
  EXPECT_EQ(report.reason, c.reason);
  // Programs stored as 3, 7 and 9 are reported under the numbers they get on the sampler, counted
  // from 0 in file order.
  EXPECT_EQ(Names(report), (std::vector<std::string>{"0 ONE", "1 TWO", "2 THREE"}));
  EXPECT_EQ(Statuses(report), c.statuses);
  EXPECT_EQ(sim.sampler.ProgramMessages().size(), c.held);
  // The link has to be released after a stop or a failure too, or the next operation would be
  // refused as busy.
  EXPECT_EQ(sim.machine.BusyCount(), 0);
}

// Unlike a receive, a send keeps what has already gone, so ONE stays kDone when TWO fails. A
// failure is then kPartial if a program was done before it and kFailed if none was, while a stop
// by the user is kStopped even with one done.
INSTANTIATE_TEST_SUITE_P(
    Troubles, SendProgramsReport,
    ::testing::Values(SendCase{Clean(), Outcome::kDone, "", {kDone, kDone, kDone}, 3},
                      SendCase{StopAt(1),
                               Outcome::kStopped,
                               "user aborted transmit!",
                               {kDone, kFailed, kNotReached},
                               1},
                      // The line gives out before the first program is seen to
                      // leave: it is not counted, though this sampler has it.
                      SendCase{PullAt(1, "pulledAtTheFirst"),
                               Outcome::kFailed,
                               "transmit error!",
                               {kFailed, kNotReached, kNotReached},
                               1},
                      SendCase{PullAt(2, "pulledAtTheSecond"),
                               Outcome::kPartial,
                               "transmit error!",
                               {kDone, kFailed, kNotReached},
                               2}),
    [](const auto& info) { return std::string(info.param.trouble.name); });

TEST(SendProgramsRefusals, NothingIsSentOfAFileThatCannotGoWhole) {
  TempDir dir;
  SimMachine sim{VirtualSampler()};
  OperationControl control(sim.machine, sim.fe);
  const std::filesystem::path missing = dir / "none.prg";
  OperationReport report = SendPrograms(sim.machine, {.path = missing}, control);
  EXPECT_EQ(report.outcome, Outcome::kRefused);
  EXPECT_EQ(report.reason, "can't open file to read: \"" + missing.string() + "\"");
  EXPECT_EQ(Names(report), std::vector<std::string>{missing.string()});

  const std::filesystem::path junk = dir / "junk.prg";
  // The file exists and can be opened, so the refusal has to come from its contents.
  WriteFileBytes(junk, std::vector<uint8_t>(40, 0x11));
  report = SendPrograms(sim.machine, {.path = junk}, control);
  EXPECT_EQ(report.outcome, Outcome::kRefused);
  EXPECT_EQ(report.reason, "file is either corrupt or not a valid .prg file!");
  EXPECT_EQ(report.headline, "The programs of \"" + junk.string() + "\" were not sent.");

  {
    // Marks the link busy for the next send only. The file is still the junk one, so the reason
    // checked below also shows that busy is reported ahead of bad contents.
    const BusyScope busy(sim.machine);
    report = SendPrograms(sim.machine, {.path = junk}, control);
  }
  EXPECT_EQ(report.outcome, Outcome::kRefused);
  EXPECT_EQ(report.reason, "Communications busy. Try Again...");
  // One sampler served all three attempts, so this covers each of them.
  EXPECT_TRUE(sim.sampler.ProgramMessages().empty());
}

}  // namespace
}  // namespace s9
