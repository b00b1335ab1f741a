// SPDX-License-Identifier: GPL-3.0-or-later
// Backup and restore as operations: what their reports say of every item,
// a stop at every item of a restore, and what each reads of the sampler
// (every sample header once for a backup, the catalog once before a restore
// and once after each sample's dump).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/op/BackupOps.h"
#include "core/sim/Fault.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

namespace fs = std::filesystem;
using test::SimMachine;
using test::TempDir;

const std::vector<uint8_t> kCatalogRequest = {0xF0, 0x47, 0x00, kFuncRequestCatalog, 0x40};

std::vector<uint8_t> HeaderRequest(int number) {
  return {0xF0, 0x47, 0x00, kFuncRequestSampleHeader, 0x40, static_cast<uint8_t>(number), 0x00};
}

OperationReport BackUp(SimMachine& sim, const fs::path& folder) {
  BackupOptions options;
  options.folder = folder;
  options.date = "day one";
  OperationControl control(sim.machine, sim.fe);
  return Backup(sim.machine, options, control);
}

OperationReport PutBack(SimMachine& sim, const fs::path& folder) {
  RestoreOptions options;
  options.folder = folder;
  OperationControl control(sim.machine, sim.fe);
  return Restore(sim.machine, options, control);
}

std::vector<ItemStatus> Statuses(const OperationReport& report) {
  std::vector<ItemStatus> statuses;
  for (const ItemReport& item : report.items) {
    statuses.push_back(item.status);
  }
  return statuses;
}

const std::vector<std::string> kDemoItems = {"sample 0 \"KICK\"", "sample 1 \"SAW LOOP\"",
                                             "sample 2 \"PAD ALT\"", "the programs",
                                             "the overall settings"};

std::vector<std::string> Names(const OperationReport& report) {
  std::vector<std::string> names;
  for (const ItemReport& item : report.items) {
    names.push_back(item.name);
  }
  return names;
}

class BackupOps : public ::testing::Test {
 protected:
  TempDir dir;
  SimMachine demo;
};

TEST_F(BackupOps, AWholeBackupAndRestoreReportEveryItemDone) {
  const OperationReport backup = BackUp(demo, dir / "b");
  EXPECT_EQ(backup.outcome, Outcome::kDone);
  EXPECT_EQ(Names(backup), kDemoItems);
  EXPECT_EQ(Statuses(backup), std::vector<ItemStatus>(5, ItemStatus::kDone));
  EXPECT_TRUE(backup.headline.empty());

  SimMachine empty{VirtualSampler()};
  const OperationReport restore = PutBack(empty, dir / "b");
  EXPECT_EQ(restore.outcome, Outcome::kDone) << empty.fe.lines.back();
  EXPECT_EQ(Names(restore), kDemoItems);
  EXPECT_EQ(Statuses(restore), std::vector<ItemStatus>(5, ItemStatus::kDone));
}

TEST_F(BackupOps, ABackupReadsEverySampleHeaderOnce) {
  ASSERT_EQ(BackUp(demo, dir / "b").outcome, Outcome::kDone);
  for (int number = 0; number < 3; ++number) {
    EXPECT_EQ(demo.CountSent(HeaderRequest(number)), 1) << "sample " << number;
  }
  // The catalog before anything else, and once more by the receive of the
  // programs, which finds their numbers there.
  EXPECT_EQ(demo.CountSent(kCatalogRequest), 2);
}

TEST_F(BackupOps, ARetriedSampleAsksForItsHeaderAgain) {
  // The first dump request of sample 0 gets no answer: the retry reads the
  // header afresh, as a retry of any receive does.
  demo.sampler.AddFault({FaultKind::kNoReply, kFaultDumpRequest, 1});
  ASSERT_EQ(BackUp(demo, dir / "b").outcome, Outcome::kDone);
  EXPECT_EQ(demo.CountSent(HeaderRequest(0)), 2);
  EXPECT_EQ(demo.CountSent(HeaderRequest(1)), 1);
}

TEST_F(BackupOps, ARestoreReadsTheCatalogBeforeItsSamplesAndOnceAfterEachDump) {
  ASSERT_EQ(BackUp(demo, dir / "b").outcome, Outcome::kDone);
  SimMachine empty{VirtualSampler()};
  ASSERT_EQ(PutBack(empty, dir / "b").outcome, Outcome::kDone) << empty.fe.lines.back();
  // One before the first sample, one after each of the three dumps (where the
  // sampler lists the new sample), one to confirm everything arrived.
  EXPECT_EQ(empty.CountSent(kCatalogRequest), 1 + 3 + 1);
}

TEST_F(BackupOps, AFailedBackupItemIsNamedAndTheOthersAreDone) {
  demo.sampler.AddFault({FaultKind::kNoReply, kFuncRequestProgram, 2});
  const OperationReport report = BackUp(demo, dir / "b");
  EXPECT_EQ(report.outcome, Outcome::kPartial);
  EXPECT_EQ(report.headline, "The backup is not complete.");
  EXPECT_EQ(Statuses(report),
            (std::vector<ItemStatus>{ItemStatus::kDone, ItemStatus::kDone, ItemStatus::kDone,
                                     ItemStatus::kFailed, ItemStatus::kDone}));
  EXPECT_EQ(report.reason, demo.fe.lines.back());
}

TEST_F(BackupOps, ABackupRefusedOrWithoutCatalogReceivesNothing) {
  fs::create_directories(dir / "full");
  test::WriteFileBytes(dir / "full" / "other.txt", {'x'});
  const OperationReport refused = BackUp(demo, dir / "full");
  EXPECT_EQ(refused.outcome, Outcome::kRefused);
  EXPECT_EQ(refused.reason, demo.fe.messages.back());
  EXPECT_TRUE(refused.items.empty());

  demo.sampler.AddFault({FaultKind::kNoReply, kFuncRequestCatalog, 3});
  const OperationReport failed = BackUp(demo, dir / "new");
  EXPECT_EQ(failed.outcome, Outcome::kFailed);
  EXPECT_EQ(failed.reason, "nothing was backed up: the sampler's catalog could not be read.");
}

TEST_F(BackupOps, ARestoreOfADamagedBackupIsRefusedWithTheMessagesReason) {
  ASSERT_EQ(BackUp(demo, dir / "b").outcome, Outcome::kDone);
  fs::remove(dir / "b" / "settings.syx");
  SimMachine empty{VirtualSampler()};
  const OperationReport report = PutBack(empty, dir / "b");
  EXPECT_EQ(report.outcome, Outcome::kRefused);
  EXPECT_EQ(report.headline, "Nothing was restored.");
  ASSERT_FALSE(empty.fe.messages.empty());
  EXPECT_EQ(report.reason, empty.fe.messages.back());
  EXPECT_TRUE(empty.sampler.Samples().empty());
}

TEST_F(BackupOps, APartialSampleIsReportedWithWhatItLeft) {
  ASSERT_EQ(BackUp(demo, dir / "b").outcome, Outcome::kDone);
  SimMachine empty{VirtualSampler()};
  // Packet 2 of the first sample is refused at every transmission of both
  // attempts.
  empty.sampler.AddFault({FaultKind::kNakPacket, 2, 6});
  const OperationReport report = PutBack(empty, dir / "b");
  EXPECT_EQ(report.outcome, Outcome::kPartial);
  EXPECT_EQ(report.headline, "The backup was not restored whole.");
  ASSERT_EQ(report.items.size(), 5u);
  const ItemReport& first = report.items[0];
  EXPECT_EQ(first.status, ItemStatus::kPartial);
  ASSERT_TRUE(first.left.has_value());
  EXPECT_EQ(first.left->number, 0);
  EXPECT_EQ(first.left->words, 120u);
  EXPECT_NE(first.reason.find("only 120 of 4410 sample words arrived"), std::string::npos)
      << first.reason;
  EXPECT_EQ(Statuses(report)[1], ItemStatus::kDone);
  EXPECT_EQ(report.reason, "the restore is incomplete; not sent: sample 0 \"KICK\".");
}

// A stop as each item of a restore gets under way (at the first line its send
// logs): the restore ends stopped, the items before are done, the one under
// way is not, and the rest are not reached and named as not sent.
struct StopCase {
  std::size_t item;  // counted from 0
  std::vector<ItemStatus> statuses;
  std::string reason;
};

class RestoreStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RestoreStop, AStopAtEveryItemEndsTheRestoreThere) {
  const StopCase& c = GetParam();
  TempDir dir;
  SimMachine demo;
  ASSERT_EQ(BackUp(demo, dir / "b").outcome, Outcome::kDone);
  SimMachine empty{VirtualSampler()};
  const std::string starts = "restoring " + std::to_string(c.item + 1) + " of 5:";
  bool armed = false;
  bool stopped = false;
  empty.fe.onLine = [&](const std::string& line) {
    if (line.starts_with(starts)) {
      armed = true;
    } else if (armed && !stopped) {
      stopped = true;
      empty.machine.RequestAbort();
    }
  };
  const OperationReport report = PutBack(empty, dir / "b");
  EXPECT_EQ(report.outcome, Outcome::kStopped);
  EXPECT_EQ(report.headline, "The restore was stopped.");
  EXPECT_EQ(Names(report), kDemoItems);
  EXPECT_EQ(Statuses(report), c.statuses);
  EXPECT_EQ(report.reason, c.reason);
  EXPECT_EQ(report.reason, empty.fe.lines.back());
}

constexpr ItemStatus kDone = ItemStatus::kDone;
constexpr ItemStatus kPartial = ItemStatus::kPartial;
constexpr ItemStatus kFailed = ItemStatus::kFailed;
constexpr ItemStatus kNotReached = ItemStatus::kNotReached;

INSTANTIATE_TEST_SUITE_P(
    EveryItem, RestoreStop,
    ::testing::Values(
        StopCase{0,
                 {kPartial, kNotReached, kNotReached, kNotReached, kNotReached},
                 "restore stopped by the user; not sent: sample 0 \"KICK\", sample 1 \"SAW "
                 "LOOP\", sample 2 \"PAD ALT\", the programs and the overall settings."},
        StopCase{1,
                 {kDone, kPartial, kNotReached, kNotReached, kNotReached},
                 "restore stopped by the user; not sent: sample 1 \"SAW LOOP\", sample 2 \"PAD "
                 "ALT\", the programs and the overall settings."},
        StopCase{2,
                 {kDone, kDone, kPartial, kNotReached, kNotReached},
                 "restore stopped by the user; not sent: sample 2 \"PAD ALT\", the programs and "
                 "the overall settings."},
        StopCase{3,
                 {kDone, kDone, kDone, kFailed, kNotReached},
                 "restore stopped by the user; not sent: the programs and the overall settings."},
        StopCase{4,
                 {kDone, kDone, kDone, kDone, kDone},
                 "restore stopped by the user after its last item was sent; the sampler's catalog "
                 "was not read back to confirm it."}));

}  // namespace
}  // namespace s9
