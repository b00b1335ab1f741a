// Backing up the virtual S950 and restoring it, on virtual time: a backup
// restored into an empty sampler backs up again file for file the same; a
// damaged, missing or incomplete backup is refused before a byte is sent; a
// backup cut short keeps what arrived under a manifest that says so; an item
// that fails is tried once more and then named; the sampler's rate stays
// unless the backup's is asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/backup/Backup.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "core/sim/Fault.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

namespace fs = std::filesystem;
using test::Logged;
using test::ReadFileBytes;
using test::SimMachine;
using test::TempDir;

std::string ReadText(const fs::path& path) {
  const auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// The files of a folder, by name.
std::map<std::string, std::vector<uint8_t>> Files(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path());
  }
  return files;
}

BackupResult Backup(SimMachine& sim, const fs::path& folder, std::string date = "day one") {
  BackupOptions options;
  options.folder = folder;
  options.date = std::move(date);
  return BackupSampler(sim.machine, options);
}

RestoreResult Restore(SimMachine& sim, const fs::path& folder, RestoreParts parts = {},
                      bool withBaud = false) {
  RestoreOptions options;
  options.folder = folder;
  options.parts = parts;
  options.withBaud = withBaud;
  return RestoreSampler(sim.machine, options);
}

class BackupRestore : public ::testing::Test {
 protected:
  TempDir dir;
  SimMachine demo;
  SimMachine empty{VirtualSampler()};
};

TEST_F(BackupRestore, RestoredIntoAnEmptySamplerBacksUpTheSameFileForFile) {
  std::vector<ItemProgress> items;
  BackupOptions options;
  options.folder = dir / "first";
  options.date = "day one";
  options.onItem = [&](const ItemProgress& p) { items.push_back(p); };
  ASSERT_EQ(BackupSampler(demo.machine, options), BackupResult::kComplete);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].what, "sample 0 \"KICK\"");
  EXPECT_EQ(items[3].what, "the programs");
  EXPECT_EQ(items[4].what, "the overall settings");
  // The time left shrinks as the items go through.
  EXPECT_GT(*items[0].leftMs, *items[2].leftMs);
  EXPECT_TRUE(Logged(demo.fe.lines,
                     "backup complete: 3 samples, 2 programs and the overall "
                     "settings in \"" +
                         (dir / "first").string() + "\"."));

  ASSERT_EQ(Restore(empty, dir / "first"), RestoreResult::kDone) << empty.fe.lines.back();
  EXPECT_EQ(empty.fe.lines.back(),
            "restore complete: 3 samples, 2 programs and the overall settings sent; the "
            "sampler's catalog lists every name.");
  // The user's choices for sending files are theirs again.
  EXPECT_TRUE(empty.machine.AutoRename);

  ASSERT_EQ(Backup(empty, dir / "second", "day two"), BackupResult::kComplete);
  auto first = Files(dir / "first");
  auto second = Files(dir / "second");
  const std::string firstManifest = ReadText(dir / "first" / kManifestFileName);
  std::string secondManifest = ReadText(dir / "second" / kManifestFileName);
  EXPECT_EQ(secondManifest.replace(secondManifest.find("day two"), 7, "day one"), firstManifest);
  first.erase(kManifestFileName);
  second.erase(kManifestFileName);
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(first, second);
}

TEST_F(BackupRestore, ABadBackupIsRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
  // A second backup into the same folder leaves the first alone.
  EXPECT_EQ(Backup(demo, dir / "b", "again"), BackupResult::kRefused);
  EXPECT_EQ(demo.fe.messages.back(),
            "\"" + (dir / "b").string() +
                "\" already holds a backup, which is left as it is: choose another folder.");
  const fs::path saw = dir / "b" / "01 SAW LOOP.aki";
  const auto original = ReadFileBytes(saw);
  const std::string quoted = "\"" + (dir / "b").string() + "\"";
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string message;
  } cases[] = {
      {"one byte changed",
       [&] {
         auto bytes = original;
         bytes[200] ^= 0x01;
         test::WriteFileBytes(saw, bytes);
       },
       "The backup in " + quoted + " is damaged: \"" + saw.string() +
           "\" has changed since it was backed up (its checksum differs). Nothing was sent."},
      {"cut short",
       [&] {
         test::WriteFileBytes(saw, {original.begin(), original.end() - 1});
       },
       "The backup in " + quoted + " is damaged: \"" + saw.string() + "\" has " +
           std::to_string(original.size() - 1) + " bytes, not the " +
           std::to_string(original.size()) + " it had when it was backed up. Nothing was sent."},
      {"gone", [&] { fs::remove(saw); },
       "The backup in " + quoted + " is damaged: \"" + saw.string() +
           "\" is missing. Nothing was sent."},
      {"no manifest", [&] { fs::remove(dir / "b" / kManifestFileName); },
       quoted + " holds no backup (it has no manifest.txt). Nothing was sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "b");
    ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
    c.spoil();
    SimMachine target{VirtualSampler()};
    target.sim.ClearSentBytes();
    EXPECT_EQ(Restore(target, dir / "b"), RestoreResult::kRefused);
    EXPECT_TRUE(target.sim.SentBytes().empty());
    ASSERT_EQ(target.fe.messages.size(), 1u);
    EXPECT_EQ(target.fe.messages[0], c.message);
  }
}

TEST_F(BackupRestore, AStoppedBackupKeepsWhatArrivedAndSaysItIsIncomplete) {
  // Escape during the second sample's packets.
  demo.fe.onProgress = [&](std::size_t done, std::size_t) {
    if (demo.fe.transfersEnded == 1 && done == 3) {
      demo.machine.RequestAbort();
    }
  };
  EXPECT_EQ(Backup(demo, dir / "b"), BackupResult::kStopped);
  const auto files = Files(dir / "b");
  EXPECT_EQ(files.size(), 2u);  // the first sample and the manifest; no temporary file
  EXPECT_TRUE(files.contains("00 KICK.aki"));
  const std::string manifest = ReadText(dir / "b" / kManifestFileName);
  EXPECT_NE(manifest.find("state incomplete\n"), std::string::npos);
  EXPECT_NE(manifest.find("sample 1 missing \"SAW LOOP\"\n"), std::string::npos);
  EXPECT_NE(manifest.find("settings missing\n"), std::string::npos);
  EXPECT_EQ(demo.fe.lines.back(), "backup stopped by the user: what arrived is in \"" +
                                      (dir / "b").string() +
                                      "\", and its manifest says the backup is incomplete.");

  // Such a backup restores only the parts it holds whole.
  SimMachine target{VirtualSampler()};
  EXPECT_EQ(Restore(target, dir / "b"), RestoreResult::kRefused);
  EXPECT_EQ(target.fe.messages.back(),
            "The backup in \"" + (dir / "b").string() +
                "\" is incomplete: it lacks sample 1 \"SAW LOOP\", sample 2 \"PAD ALT\", the "
                "programs and the overall settings. Nothing was sent.");
}

TEST_F(BackupRestore, AFailedItemIsTriedOnceMoreThenNamed) {
  // The dump of the first sample fails once: the second try brings it.
  demo.sampler.AddFault({FaultKind::kNoReply, kFaultDumpRequest, 1});
  EXPECT_EQ(Backup(demo, dir / "once"), BackupResult::kComplete);
  EXPECT_TRUE(Logged(demo.fe.lines, "trying sample 0 \"KICK\" once more..."));

  // The programs never come: the rest still arrives.
  demo.sampler.AddFault({FaultKind::kNoReply, kFuncRequestProgram, 2});
  EXPECT_EQ(Backup(demo, dir / "twice"), BackupResult::kIncomplete);
  const auto files = Files(dir / "twice");
  EXPECT_EQ(files.size(), 5u);
  EXPECT_FALSE(files.contains(kProgramsFileName));
  EXPECT_NE(ReadText(dir / "twice" / kManifestFileName).find("programs 2 missing\n"),
            std::string::npos);
  EXPECT_TRUE(Logged(demo.fe.lines, "  the programs"));
}

TEST_F(BackupRestore, AFolderWithFilesIsLeftAloneUnlessOverwriteIsGiven) {
  fs::create_directories(dir / "b");
  test::WriteFileBytes(dir / "b" / "letter.txt", {'h', 'i'});
  demo.sim.ClearSentBytes();
  EXPECT_EQ(Backup(demo, dir / "b"), BackupResult::kRefused);
  EXPECT_TRUE(demo.sim.SentBytes().empty());
  EXPECT_EQ(demo.fe.messages.back(),
            "\"" + (dir / "b").string() + "\" holds other files: choose an empty or a new folder.");

  BackupOptions options;
  options.folder = dir / "b";
  options.overwrite = true;
  EXPECT_EQ(BackupSampler(demo.machine, options), BackupResult::kComplete);
  EXPECT_TRUE(fs::exists(dir / "b" / "letter.txt"));
}

TEST_F(BackupRestore, TheSamplersRateStaysUnlessTheBackupsIsAskedFor) {
  demo.sampler.SetBaud(9600);
  demo.machine.ConfigurePort(9600);
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);

  EXPECT_EQ(Restore(empty, dir / "b", {false, false, true}), RestoreResult::kDone);
  EXPECT_EQ(empty.sampler.Baud(), 38400u);
  EXPECT_TRUE(Logged(empty.fe.lines,
                     "the backup's settings are for 9600 baud; the sampler stays at 38400 baud."));
  EXPECT_EQ(empty.sampler.Settings().programName, demo.sampler.Settings().programName);

  EXPECT_EQ(Restore(empty, dir / "b", {false, false, true}, true), RestoreResult::kDone);
  EXPECT_EQ(empty.sampler.Baud(), 9600u);
  EXPECT_EQ(empty.machine.Baud, 9600);
  EXPECT_EQ(empty.sampler.SettingsMessage(), demo.sampler.SettingsMessage());
}

}  // namespace
}  // namespace s9
