// SPDX-License-Identifier: GPL-3.0-or-later
// Backing up the virtual S950 and restoring it, on virtual time: a backup
// restored into an empty sampler backs up again file for file the same; a
// damaged, missing or incomplete backup is refused before a byte is sent; a
// backup cut short keeps what arrived under a manifest that says so; an item
// that fails is tried once more and then named; the sampler's rate stays
// unless the backup's is asked for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/backup/Backup.h"
#include "core/codec/S9utils.h"
#include "core/formats/AkiFile.h"
#include "core/op/BackupOps.h"
#include "core/program/Program.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "core/sim/Fault.h"
#include "core/transfer/SampleSend.h"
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
  // A directory iterator gives its entries in no set order. The map sorts them by name, so
  // comparing two of these with == compares the names and all the bytes of two folders.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path());
  }
  return files;
}

// The date is a fixed text unless a test gives one, so that two backups of the same sampler can
// have equal manifests. Tests that need progress reports or overwriting fill in BackupOptions
// themselves.
BackupResult Backup(SimMachine& sim, const fs::path& folder, std::string date = "day one") {
  BackupOptions options;
  options.folder = folder;
  options.date = std::move(date);
  return BackupSampler(sim.machine, options);
}

// Default parts restore everything. Where a test names them, the three flags stand for samples,
// programs and overall settings, in that order.
RestoreResult Restore(SimMachine& sim, const fs::path& folder, RestoreParts parts = {},
                      bool withBaud = false) {
  RestoreOptions options;
  options.folder = folder;
  options.parts = parts;
  options.withBaud = withBaud;
  return RestoreSampler(sim.machine, options);
}

// The usual path is a backup from demo into a folder under dir, some change to that folder or a
// fault set on a sampler, and a restore into empty or a target of the test's own. Results are read
// from three places: the returned code, the lines and messages the front end collected, and what
// the virtual sampler then holds. GoogleTest builds a new fixture for each test, so faults and
// rates do not carry over.
class BackupRestore : public ::testing::Test {
 protected:
  TempDir dir;
  // Starts with three samples (KICK, SAW LOOP, PAD ALT), two programs and overall settings, the
  // content most of the tests back up.
  SimMachine demo;
  // Holds no samples or programs and runs at 38400 baud, so what is found here after a restore
  // came from the backup.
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

  // The user's choices for sending files do not change what a restore sends:
  // every sample by its name, at the width it was stored.
  RestoreOptions restore;
  restore.folder = dir / "first";
  restore.send.autoRename = false;
  restore.send.sendAs12Bits = true;
  ASSERT_EQ(RestoreSampler(empty.machine, restore), RestoreResult::kDone) << empty.fe.lines.back();
  EXPECT_EQ(empty.fe.lines.back(),
            "restore complete: 3 samples, 2 programs and the overall settings sent; the "
            "sampler's catalog lists every name.");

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
  // Read before any case spoils the file; the cases build their damaged versions from it. Each
  // later backup must give the same bytes, because the expected sizes come from here too.
  const auto original = ReadFileBytes(saw);
  const std::string quoted = "\"" + (dir / "b").string() + "\"";
  // The messages are put together here, but each spoil function runs only in the loop below, on a
  // new backup. The lambdas hold references to the locals above.
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string message;
  } cases[] = {
      {"one byte changed",
       [&] {
         auto bytes = original;
         // Flipping one bit leaves the size as it was, so only the checksum can tell that the file
         // changed.
         bytes[200] ^= 0x01;
         test::WriteFileBytes(saw, bytes);
       },
       "The backup in " + quoted + " is damaged: \"" + saw.string() +
           "\" has changed since it was backed up (its checksum differs). Nothing was sent."},
      {"cut short",
       [&] {
         // The last byte is dropped. Size and checksum are both wrong now, and the message
         // expected is the one about the size.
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
    // The folder has to go first, since a backup into a folder that already holds one is refused,
    // as checked above.
    fs::remove_all(dir / "b");
    ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
    c.spoil();
    SimMachine target{VirtualSampler()};
    // From here on SentBytes() holds only what the restore sends, so an empty list proves that the
    // refusal came first.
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
    // One transfer ended means that KICK is through. The stop then comes at the third packet of
    // SAW LOOP, in the middle of a sample.
    if (demo.fe.transfersEnded == 1 && done == 3) {
      demo.machine.RequestAbort();
    }
  };
  EXPECT_EQ(Backup(demo, dir / "b"), BackupResult::kStopped);
  const auto files = Files(dir / "b");
  EXPECT_EQ(files.size(), 2u);  // the first sample and the manifest; no temporary file
  EXPECT_TRUE(files.contains("00 KICK.aki"));
  const std::string manifest = ReadText(dir / "b" / kManifestFileName);
  // The newline in the searched text ties the match to the end of a manifest line, so a longer
  // word there would not pass.
  EXPECT_NE(manifest.find("state incomplete\n"), std::string::npos);
  EXPECT_NE(manifest.find("sample 1 missing \"SAW LOOP\"\n"), std::string::npos);
  EXPECT_NE(manifest.find("settings missing\n"), std::string::npos);
  EXPECT_EQ(demo.fe.lines.back(), "backup stopped by the user: what arrived is in \"" +
                                      (dir / "b").string() +
                                      "\", and its manifest says the backup is incomplete.");

  // Such a backup restores only the parts it holds whole.
  SimMachine target{VirtualSampler()};
  // All parts are asked for, and the whole restore is refused although KICK is there complete.
  EXPECT_EQ(Restore(target, dir / "b"), RestoreResult::kRefused);
  EXPECT_EQ(target.fe.messages.back(),
            "The backup in \"" + (dir / "b").string() +
                "\" is incomplete: it lacks sample 1 \"SAW LOOP\", sample 2 \"PAD ALT\", the "
                "programs and the overall settings. Nothing was sent.");
}

TEST_F(BackupRestore, AFailedItemIsTriedOnceMoreThenNamed) {
  // The dump of the first sample fails once: the second try brings it.
  demo.sampler.AddFault({FaultKind::kNoReply, kFaultDumpRequest, 1});
  // The fault's last number is how often it strikes. With 1 it is used up by the first try, so the
  // second gets its dump and the backup is still complete.
  EXPECT_EQ(Backup(demo, dir / "once"), BackupResult::kComplete);
  EXPECT_TRUE(Logged(demo.fe.lines, "trying sample 0 \"KICK\" once more..."));

  // The programs never come: the rest still arrives.
  demo.sampler.AddFault({FaultKind::kNoReply, kFuncRequestProgram, 2});
  // With 2 both tries go unanswered and the item is given up. The backup goes to another folder
  // because "once" already holds one.
  EXPECT_EQ(Backup(demo, dir / "twice"), BackupResult::kIncomplete);
  const auto files = Files(dir / "twice");
  // Three samples, the settings and the manifest: the settings come after the programs, so the
  // failure did not end the run.
  EXPECT_EQ(files.size(), 5u);
  EXPECT_FALSE(files.contains(kProgramsFileName));
  EXPECT_NE(ReadText(dir / "twice" / kManifestFileName).find("programs 2 missing\n"),
            std::string::npos);
  // The two leading blanks belong to the line: it is the entry for the failed item, not a sentence
  // that mentions it.
  EXPECT_TRUE(Logged(demo.fe.lines, "  the programs"));
}

TEST_F(BackupRestore, AFolderWithFilesIsLeftAloneUnlessOverwriteIsGiven) {
  fs::create_directories(dir / "b");
  test::WriteFileBytes(dir / "b" / "letter.txt", {'h', 'i'});
  demo.sim.ClearSentBytes();
  EXPECT_EQ(Backup(demo, dir / "b"), BackupResult::kRefused);
  // The folder is judged before the sampler is asked for anything, so a refusal costs no transfer.
  EXPECT_TRUE(demo.sim.SentBytes().empty());
  EXPECT_EQ(demo.fe.messages.back(),
            "\"" + (dir / "b").string() + "\" holds other files: choose an empty or a new folder.");

  BackupOptions options;
  options.folder = dir / "b";
  options.overwrite = true;
  EXPECT_EQ(BackupSampler(demo.machine, options), BackupResult::kComplete);
  // Overwriting lets the backup in among the files that are there; it does not clear the folder.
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
  EXPECT_EQ(empty.machine.Baud(), 9600);
  EXPECT_EQ(empty.sampler.SettingsMessage(), demo.sampler.SettingsMessage());
}

// Over a MIDI line the line's rate is not the sampler's RS-232 rate: the
// restore asks the sampler for that rate and keeps it.
TEST_F(BackupRestore, OverAMidiLineTheSamplersOwnRateStays) {
  demo.sampler.SetBaud(9600);
  demo.machine.ConfigurePort(9600);
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);

  // The sampler's RS-232 port is at 38400; the link knows only MIDI's rate.
  empty.machine.SetMidiLine(true);
  empty.machine.SetBaud(31250);
  EXPECT_EQ(Restore(empty, dir / "b", {false, false, true}), RestoreResult::kDone);
  EXPECT_EQ(empty.sampler.Baud(), 38400u);
  EXPECT_TRUE(Logged(empty.fe.lines,
                     "the backup's settings are for 9600 baud; the sampler stays at 38400 baud."));
  EXPECT_EQ(empty.sampler.Settings().programName, demo.sampler.Settings().programName);
}

// The settings message's checksum stands before its EEX.
constexpr std::size_t kSettingsChecksum = kOverallSettingsLength - 2;

// A one-shot sample of `length` words: a ramp, so that two samples of one
// name differ in their words as well as their length.
VirtualSampler::Sample Ramp(std::string_view name, uint32_t length) {
  SampParms p;
  CopyName(name, p.name);
  p.frequency = 22050;
  // Pitch counts sixteenths of a semitone, so note 60 is stored as 960.
  p.pitch = 60 * 16;
  p.loopingMode = kLoopOneShot;
  // The end point is the index of the last word, so length must be at least 1: with 0 the unsigned
  // subtraction would wrap round.
  p.end = length - 1;
  std::vector<int16_t> words(length);
  for (uint32_t i = 0; i < length; ++i) {
    // The ramp climbs by 10 a word from -2000 to 1990 and starts again every 400 words: word 0 is
    // -2000, word 200 is 0 and word 400 is -2000 again.
    words[i] = static_cast<int16_t>(static_cast<int>(i % 400) * 10 - 2000);
  }
  return {p, std::move(words)};
}

// Samples take their numbers from the order of the list, starting at 0. The tests rely on that
// when they expect numbers in messages.
VirtualSampler SamplerWith(const std::vector<VirtualSampler::Sample>& samples) {
  VirtualSampler s;
  for (const auto& sample : samples) {
    s.AddSample(sample.parms, sample.words);
  }
  return s;
}

// The sampler's samples as "name:length", in number order.
std::vector<std::string> Held(const VirtualSampler& s) {
  std::vector<std::string> held;
  for (const auto& [number, sample] : s.Samples()) {
    // Counts the words themselves instead of reading the header's length, which a send rounds up
    // to an even number.
    held.push_back(std::string(NameText(sample.parms.name)) + ":" +
                   std::to_string(sample.words.size()));
  }
  return held;
}

// A sample of no words, as a send cut short right after its dump header
// leaves on the sampler.
VirtualSampler::Sample Empty(std::string_view name) {
  VirtualSampler::Sample sample = Ramp(name, 1);
  sample.words.clear();
  sample.parms.end = 0;
  return sample;
}

// Rewrites the record of a .aki file; the manifest is left as it was.
void EditRecord(const fs::path& aki, const std::function<void(SampParms&)>& edit) {
  auto bytes = ReadFileBytes(aki);
  SampParms rec;
  SampParmsFromBytes(std::span<const uint8_t>(bytes).subspan<kAkiRecordStart, kSampParmsSize>(),
                     rec);
  edit(rec);
  SampParmsToBytes(rec, std::span(bytes).subspan<kAkiRecordStart, kSampParmsSize>());
  test::WriteFileBytes(aki, bytes);
}

// The lines of a text, for looking one up whole.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Gives a file of the backup the size and checksum it has now in the
// manifest, as someone who wants a damaged file to pass would.
void Restamp(const fs::path& folder, const std::string& file) {
  // With the manifest in agreement, a changed file passes the size and checksum comparison, and
  // the restore has to judge its content.
  std::string error;
  std::optional<Manifest> manifest = ParseManifest(ReadText(folder / kManifestFileName), error);
  // ASSERT leaves only this function. The calling test goes on, though it is marked as failed.
  ASSERT_TRUE(manifest) << error;
  // The pointers lead into the manifest itself, so changing an entry through them changes what is
  // written back below. No sample may be added to or removed from the manifest while they are in
  // use.
  std::vector<BackupFile*> files{&manifest->settings};
  if (manifest->programs) {
    files.push_back(&*manifest->programs);
  }
  for (ManifestSample& sample : manifest->samples) {
    files.push_back(&sample.file);
  }
  const auto bytes = ReadFileBytes(folder / file);
  for (BackupFile* entry : files) {
    // A name the manifest does not list changes no entry.
    if (entry->file == file) {
      entry->size = bytes.size();
      entry->crc = Crc32(bytes);
    }
  }
  const std::string text = ManifestText(*manifest);
  test::WriteFileBytes(folder / kManifestFileName, {text.begin(), text.end()});
}

TEST_F(BackupRestore, SamplesOfOneNameOrOfNoNameComeBackEachAsASampleOfItsOwn) {
  // The numbers are 0 to 4 in this order: the two "DUP" are 1 and 2, the two without a name 3 and
  // 4, as the messages below say.
  SimMachine source{SamplerWith(
      {Ramp("KICK", 200), Ramp("DUP", 300), Ramp("DUP", 500), Ramp("", 120), Ramp("", 240)})};
  ASSERT_EQ(Backup(source, dir / "b"), BackupResult::kComplete);
  EXPECT_TRUE(Logged(source.fe.lines,
                     "the sampler holds 2 samples named \"DUP\" (numbers 1 and 2): each is backed "
                     "up in a file of its own and restored as a sample of its own."));
  EXPECT_TRUE(Logged(source.fe.lines,
                     "the sampler holds 2 samples with no name (numbers 3 and 4): each is backed "
                     "up in a file of its own and restored as a sample of its own, named \"_\"."));

  // Into an empty sampler: five samples, each of its length.
  ASSERT_EQ(Restore(empty, dir / "b"), RestoreResult::kDone) << empty.fe.lines.back();
  // The lengths tell samples of one name apart: had the second "DUP" replaced the first, only
  // "DUP:500" would be left.
  EXPECT_EQ(Held(empty.sampler),
            (std::vector<std::string>{"KICK:200", "DUP:300", "DUP:500", "_:120", "_:240"}));
  EXPECT_TRUE(Logged(empty.fe.lines,
                     "each of the backup's 5 samples arrives as a sample of its own: 5 as new "
                     "samples."));
  EXPECT_TRUE(Logged(empty.fe.lines,
                     "the backup holds 2 samples named \"DUP\": each arrives as a sample of its "
                     "own."));
  EXPECT_TRUE(Logged(empty.fe.lines, "sample 3 \"\" arrives named \"_\"."));

  // Into a sampler that holds one "DUP" and another sample: the first of the
  // backup's replaces it, the second is added, the other stays.
  SimMachine target{SamplerWith({Ramp("DUP", 100), Ramp("OTHER", 60)})};
  ASSERT_EQ(Restore(target, dir / "b", {true, false, false}), RestoreResult::kDone)
      << target.fe.lines.back();
  // The list is in number order. "DUP" keeps number 0 and grows from 100 to 300 words, "OTHER"
  // stays at 1, and the four new samples take 2 to 5.
  EXPECT_EQ(Held(target.sampler), (std::vector<std::string>{"DUP:300", "OTHER:60", "KICK:200",
                                                            "DUP:500", "_:120", "_:240"}));
  EXPECT_TRUE(Logged(target.fe.lines,
                     "each of the backup's 5 samples arrives as a sample of its own: 1 replaces "
                     "the sampler's sample 0 \"DUP\" (the same name), 4 as new samples."));
  EXPECT_TRUE(Logged(target.fe.lines, "the sampler keeps its 1 other sample."));
  EXPECT_EQ(target.fe.lines.back(),
            "restore complete: 5 samples sent; the sampler's catalog lists every name.");
}

TEST_F(BackupRestore, ShortSamplesGoThereAndBackWhole) {
  // A single-cycle waveform shorter than one packet, one just over a packet,
  // and a sample of one word.
  SimMachine source{SamplerWith({Ramp("CYCLE", 59), Ramp("CYCLE 61", 61), Ramp("ONE", 1)})};
  ASSERT_EQ(Backup(source, dir / "b"), BackupResult::kComplete);
  ASSERT_EQ(Restore(empty, dir / "b"), RestoreResult::kDone) << empty.fe.lines.back();
  EXPECT_EQ(Held(empty.sampler), Held(source.sampler));
  for (const auto& [number, sample] : source.sampler.Samples()) {
    SCOPED_TRACE(number);
    const VirtualSampler::Sample* restored = empty.sampler.FindSample(number);
    ASSERT_NE(restored, nullptr);
    // No padding may turn up among the words: "CYCLE 61" must come back with 61 of them, even
    // though its header then says 62.
    EXPECT_EQ(restored->words, sample.words);
    // The send gives the sampler's header an even length.
    EXPECT_EQ(restored->parms.length, sample.words.size() + sample.words.size() % 2);
  }
}

// Backups that are wrong in ways the manifest does not show: each is refused
// before a byte goes to the sampler, with a message that names the file and
// what is wrong with it.
TEST_F(BackupRestore, AHostileBackupIsRefusedBeforeAnythingIsSent) {
  const fs::path b = dir / "b";
  const std::string folder = "The backup in \"" + b.string() + "\" ";
  const std::string settings = "\"" + (b / kSettingsFileName).string() + "\" cannot be sent: ";
  const auto spoilSettings = [&](std::function<void(std::vector<uint8_t>&)> spoil) {
    return [&b, spoil] {
      auto bytes = ReadFileBytes(b / kSettingsFileName);
      spoil(bytes);
      test::WriteFileBytes(b / kSettingsFileName, bytes);
      Restamp(b, kSettingsFileName);
    };
  };
  // The record of a sample rewritten, the manifest restamped to match.
  const fs::path sawFile = b / "01 SAW LOOP.aki";
  const std::string saw = folder + "is damaged: \"" + sawFile.string() + "\" cannot be sent: ";
  const auto spoilSaw = [&](std::function<void(SampParms&)> edit) {
    return [&b, &sawFile, edit] {
      EditRecord(sawFile, edit);
      Restamp(b, "01 SAW LOOP.aki");
    };
  };
  const auto checksumFixed = [](std::vector<uint8_t>& bytes) {
    SetXorChecksum(kChecksumStart, kSettingsChecksum, bytes.data());
  };
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string message;
  } cases[] = {
      {"a sample replaced by junk, the manifest restamped",
       [&] {
         test::WriteFileBytes(b / "01 SAW LOOP.aki", std::vector<uint8_t>(500, 0x5A));
         Restamp(b, "01 SAW LOOP.aki");
       },
       folder + "is damaged: \"" + (b / "01 SAW LOOP.aki").string() +
           "\" cannot be sent: File is not the right kind. Nothing was sent."},
      {"a sample cut short, the manifest restamped",
       [&] {
         auto bytes = ReadFileBytes(b / "02 PAD ALT.aki");
         bytes.resize(bytes.size() - 1000);
         test::WriteFileBytes(b / "02 PAD ALT.aki", bytes);
         Restamp(b, "02 PAD ALT.aki");
       },
       ""},
      {"the programs replaced by junk, the manifest restamped",
       [&] {
         test::WriteFileBytes(b / kProgramsFileName, std::vector<uint8_t>(300, 0x01));
         Restamp(b, kProgramsFileName);
       },
       folder + "is damaged: \"" + (b / kProgramsFileName).string() +
           "\" cannot be sent: file is either corrupt or not a valid .prg file. Nothing was "
           "sent."},
      {"the settings with a wrong checksum",
       spoilSettings([](auto& bytes) { bytes[kSettingsChecksum] ^= 0x01; }),
       folder + "is damaged: " + settings + "its checksum is wrong. Nothing was sent."},
      {"the settings with a wrong function byte",
       spoilSettings([](auto& bytes) { bytes[3] = kFuncProgram; }),
       folder + "is damaged: " + settings +
           "it does not start as a settings message (F0 47 <channel> 08 40). Nothing was sent."},
      {"the settings without their final F7",
       spoilSettings([](auto& bytes) { bytes.back() = 0x00; }),
       folder + "is damaged: " + settings + "it does not end with F7. Nothing was sent."},
      {"the settings with a byte of 0x80 or more", spoilSettings([&](auto& bytes) {
         bytes[40] = 0x85;
         checksumFixed(bytes);
       }),
       folder + "is damaged: " + settings +
           "its byte 40 is 85, which no settings message holds (0x80 or more). Nothing was "
           "sent."},
      {"the settings replaced by 89 bytes of junk", spoilSettings([](auto& bytes) {
         for (std::size_t i = 0; i < bytes.size(); ++i) {
           bytes[i] = static_cast<uint8_t>(i * 37 + 11);
         }
       }),
       folder + "is damaged: " + settings +
           "it does not start as a settings message (F0 47 <channel> 08 40). Nothing was sent."},
      {"the settings one byte too long", spoilSettings([](auto& bytes) { bytes.push_back(0x00); }),
       folder + "is damaged: " + settings +
           "it has more than the 89 bytes of a settings message. Nothing was sent."},
      {"a manifest that links to /dev/zero",
       [&] {
         fs::remove(b / kManifestFileName);
         fs::create_symlink("/dev/zero", b / kManifestFileName);
       },
       folder + "cannot be read: cannot read \"" + (b / kManifestFileName).string() +
           "\": it is not a regular file (a device, a pipe, a socket or a folder). Nothing "
           "was sent."},
      {"a manifest larger than any backup's",
       [&] {
         std::string text = ReadText(b / kManifestFileName);
         text.append(300 * 1024, '\n');
         test::WriteFileBytes(b / kManifestFileName, {text.begin(), text.end()});
       },
       folder + "cannot be read: cannot read \"" + (b / kManifestFileName).string() +
           "\": it is too large for a file of its kind. Nothing was sent."},
      {"a manifest that names more samples than a sampler holds",
       [&] {
         std::string text = ReadText(b / kManifestFileName);
         for (int i = 0; i < 98; ++i) {
           text += "sample 1 5 00000000 \"copy " + std::to_string(i) + ".aki\" \"SAW LOOP\"\n";
         }
         test::WriteFileBytes(b / kManifestFileName, {text.begin(), text.end()});
       },
       folder + "cannot be read: the manifest names 101 samples, more than the 100 a sampler "
                "holds. Nothing was sent."},
      {"a manifest that lists one file twice",
       [&] {
         std::string text = ReadText(b / kManifestFileName);
         const std::size_t at = text.find("sample 0 ");
         const std::string line = text.substr(at, text.find('\n', at) - at);
         text += "sample 3" + line.substr(8) + "\n";
         test::WriteFileBytes(b / kManifestFileName, {text.begin(), text.end()});
       },
       folder + "cannot be read: line 11 of the manifest names \"00 KICK.aki\", which line 4 names "
                "already. Nothing was sent."},
      {"a sample whose record names another sample",
       spoilSaw([](SampParms& rec) { CopyName("OTHER", rec.name); }),
       saw + "its record names the sample \"OTHER\", not \"SAW LOOP\" as the manifest does. "
             "Nothing was sent."},
      {"a sample of rate 0", spoilSaw([](SampParms& rec) { rec.frequency = 0; }),
       saw + "its record gives a sample rate of 0 Hz, which no sample has. Nothing was sent."},
      {"a sample of period 0", spoilSaw([](SampParms& rec) { rec.period = 0; }),
       saw + "its record gives a sample period of 0 ns, which no sample has. Nothing was sent."},
      {"a sample whose end point lies beyond its words",
       spoilSaw([](SampParms& rec) { rec.end = rec.length; }),
       saw + "its record puts the end point at word 8000, beyond its 8000 words (the last is word "
             "7999). Nothing was sent."},
      {"a sample that links to /dev/zero",
       [&] {
         fs::remove(b / "00 KICK.aki");
         fs::create_symlink("/dev/zero", b / "00 KICK.aki");
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(b);
    ASSERT_EQ(Backup(demo, b), BackupResult::kComplete);
    c.spoil();
    SimMachine target{VirtualSampler()};
    target.sim.ClearSentBytes();
    EXPECT_EQ(Restore(target, b), RestoreResult::kRefused);
    EXPECT_TRUE(target.sim.SentBytes().empty());
    EXPECT_TRUE(target.sampler.Samples().empty());
    EXPECT_EQ(target.sampler.SettingsMessage(), VirtualSampler().SettingsMessage());
    ASSERT_EQ(target.fe.messages.size(), 1u);
    if (c.message.empty()) {
      EXPECT_TRUE(target.fe.messages[0].starts_with(folder + "is damaged: "))
          << target.fe.messages[0];
      EXPECT_TRUE(target.fe.messages[0].ends_with(". Nothing was sent."));
    } else {
      EXPECT_EQ(target.fe.messages[0], c.message);
    }
  }
}

TEST_F(BackupRestore, TheSettingsAreReadBackToConfirmThatTheSamplerTookThem) {
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
  // The settings sent twice, and twice the sampler does not answer the
  // request that reads them back.
  empty.sampler.AddFault({FaultKind::kNoReply, kFuncRequestSettings, 2});
  // The fault strikes twice, once for each try, so neither read-back succeeds. Sending alone does
  // not count as success: the item is reported as failed.
  EXPECT_EQ(Restore(empty, dir / "b", {false, false, true}), RestoreResult::kFailed);
  EXPECT_TRUE(Logged(empty.fe.lines,
                     "the overall settings were sent, but could not be read back to confirm "
                     "them."));
  EXPECT_EQ(empty.fe.lines.back(), "the restore is incomplete; not sent: the overall settings.");
}

TEST_F(BackupRestore, TheProgramsOfTheBackupOverwriteByNumberAndTheOthersAreKept) {
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
  VirtualSampler three;
  ProgramHeader header;
  HeaderLoadDefaults(header, 1);
  Keygroup kg;
  KeygroupLoadDefaults(kg);
  for (const char* name : {"OLD A", "OLD B", "THIRD"}) {
    CopyName(name, header.name);
    // The number is the count of programs held so far, so the three become 0, 1 and 2. The header
    // is used again with only its name changed.
    three.SetProgram(static_cast<int>(three.ProgramMessages().size()), header, {kg});
  }
  SimMachine target{std::move(three)};
  // Only the programs are restored. The backup's two go to 0 and 1, and number 2 lies beyond them.
  ASSERT_EQ(Restore(target, dir / "b", {false, true, false}), RestoreResult::kDone)
      << target.fe.lines.back();
  EXPECT_TRUE(Logged(target.fe.lines,
                     "the backup's 2 programs are sent as programs 0 and 1, over the sampler's "
                     "program 0 \"OLD A\" and program 1 \"OLD B\"."));
  EXPECT_TRUE(Logged(target.fe.lines, "the sampler keeps program 2 \"THIRD\" as it is."));
  ASSERT_GE(target.fe.lines.size(), 2u);
  // The closing summary repeats what was kept, on the line before the last.
  EXPECT_EQ(target.fe.lines[target.fe.lines.size() - 2], "kept as they were: program 2 \"THIRD\".");
  EXPECT_EQ(target.sampler.ProgramMessages().size(), 3u);
  // The whole message is compared, not just the name, so nothing of "OLD A" may be left in program
  // 0.
  EXPECT_EQ(*target.sampler.FindProgramMessage(0), *demo.sampler.FindProgramMessage(0));
}

TEST_F(BackupRestore, ARetriedSampleLeavesOnePartialSampleWhichTheSummaryNames) {
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
  // Packet 2 of the first sample is refused on every transmission of both
  // attempts: the retry goes to the number the first attempt took.
  empty.sampler.AddFault({FaultKind::kNakPacket, 2, 6});
  EXPECT_EQ(Restore(empty, dir / "b"), RestoreResult::kFailed);
  const std::vector<std::string> demoHeld = Held(demo.sampler);
  EXPECT_EQ(Held(empty.sampler), (std::vector<std::string>{"00:120", demoHeld[1], demoHeld[2]}));
  ASSERT_GE(empty.fe.lines.size(), 2u);
  EXPECT_EQ(empty.fe.lines[empty.fe.lines.size() - 2],
            "Partial sample 0 \"00\" (120 of 4410 words, without its name) is left on the "
            "sampler: delete it "
            "there.");
  EXPECT_EQ(empty.fe.lines.back(), "the restore is incomplete; not sent: sample 0 \"KICK\".");
}

TEST_F(BackupRestore, APortThatVanishesMidRestoreStillGetsItsSummary) {
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
  empty.fe.onProgress = [&](std::size_t done, std::size_t) {
    if (empty.fe.transfersEnded == 1 && done == 3) {
      empty.port.vanished = true;
    }
  };
  RestoreResult result = RestoreResult::kDone;
  EXPECT_NO_THROW(result = Restore(empty, dir / "b"));
  EXPECT_EQ(result, RestoreResult::kFailed);
  EXPECT_TRUE(Logged(empty.fe.lines, "the sampler no longer answers: the restore stops here."));
  // The summary names the sample the cut left behind, though nothing could
  // look at the catalog any more.
  ASSERT_GE(empty.fe.lines.size(), 2u);
  EXPECT_EQ(empty.fe.lines[empty.fe.lines.size() - 2],
            "The sampler may hold a partial sample 1 \"01\" (180 of 8000 words sent, without its "
            "name): look for it in its catalog and delete it there.");
  EXPECT_EQ(empty.fe.lines.back(),
            "the restore is incomplete; not sent: sample 1 \"SAW LOOP\", sample 2 \"PAD ALT\", "
            "the programs and the overall settings.");
}

// A sampler that holds a sample of no words among others: the backup is whole
// without it and says so, and every restore of it brings the others back and
// says what it skipped, a backup that an earlier version made with a file of
// no words for it included.
TEST_F(BackupRestore, ASampleOfNoWordsIsNamedAndTheRestComesBack) {
  SimMachine source{
      SamplerWith({Ramp("KICK", 200), Ramp("SAW", 300), Empty("EMPTY"), Ramp("PAD", 150)})};
  const fs::path b = dir / "b";
  ASSERT_EQ(Backup(source, b), BackupResult::kComplete) << source.fe.lines.back();
  ASSERT_GE(source.fe.lines.size(), 2u);
  EXPECT_EQ(source.fe.lines[source.fe.lines.size() - 2],
            "sample 2 \"EMPTY\" holds no words: not backed up");
  EXPECT_EQ(source.fe.lines.back(),
            "backup complete: 3 samples, 0 programs and the overall "
            "settings in \"" +
                b.string() + "\".");
  const std::vector<std::string> manifest = Lines(ReadText(b / kManifestFileName));
  EXPECT_TRUE(Logged(manifest, "state complete"));
  EXPECT_TRUE(Logged(manifest, "sample 2 empty \"EMPTY\""));
  auto files = Files(b);
  EXPECT_EQ(files.size(), 5u);  // three samples, the settings and the manifest
  EXPECT_FALSE(files.contains("02 EMPTY.aki"));

  const std::vector<std::string> others{"KICK:200", "SAW:300", "PAD:150"};
  const std::string skipped = "not restored: sample 2 \"EMPTY\", which holds no words.";
  const std::string plan = "sample 2 \"EMPTY\" holds no words: it is not restored.";
  const std::string whole =
      "restore complete: 3 samples, 0 programs and the overall settings sent; the sampler's "
      "catalog lists every name.";
  // What a backup of such a sampler held before: a file whose record
  // announces no words, listed as any other.
  const auto earlierVersion = [&] {
    auto bytes = ReadFileBytes(b / "00 KICK.aki");
    bytes.resize(kAkiHeaderLength);
    test::WriteFileBytes(b / "02 EMPTY.aki", bytes);
    EditRecord(b / "02 EMPTY.aki", [](SampParms& rec) {
      CopyName("EMPTY", rec.name);
      rec.length = 0;
      rec.end = 0;
    });
    std::string text = ReadText(b / kManifestFileName);
    const std::string line = "sample 2 empty \"EMPTY\"";
    text.replace(text.find(line), line.size(), "sample 2 0 00000000 \"02 EMPTY.aki\" \"EMPTY\"");
    test::WriteFileBytes(b / kManifestFileName, {text.begin(), text.end()});
    Restamp(b, "02 EMPTY.aki");
  };
  const struct {
    const char* what;
    std::function<void()> before;
    RestoreParts parts;
    std::vector<std::string> held;
    std::vector<std::string> logged;  // each somewhere in the log
    std::string last;
  } cases[] = {
      {"the whole backup", [] {}, {}, others, {plan, skipped}, whole},
      {"--only samples",
       [] {},
       {true, false, false},
       others,
       {plan, skipped},
       "restore complete: 3 samples sent; the sampler's catalog lists every name."},
      {"--only settings: nothing to skip",
       [] {},
       {false, false, true},
       {},
       {},
       "restore complete: the overall settings sent."},
      {"a backup with a file of no words", earlierVersion, {}, others, {plan, skipped}, whole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    SimMachine target{VirtualSampler()};
    EXPECT_EQ(Restore(target, b, c.parts), RestoreResult::kDone) << target.fe.lines.back();
    EXPECT_TRUE(target.fe.messages.empty());
    EXPECT_EQ(Held(target.sampler), c.held);
    for (const std::string& line : c.logged) {
      EXPECT_TRUE(Logged(target.fe.lines, line)) << line;
    }
    if (c.logged.empty()) {
      EXPECT_FALSE(Logged(target.fe.lines, skipped));
    }
    EXPECT_EQ(target.fe.lines.back(), c.last);
  }
}

// A send that the sampler takes the dump header of and then refuses every
// packet leaves a sample of no words, as a real sampler keeps one; the
// restore's summary names it as it names any partial sample.
TEST_F(BackupRestore, ARestoreThatLeavesASampleOfNoWordsNamesIt) {
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
  // Packet 0 of the first sample refused on every transmission of both
  // attempts.
  empty.sampler.AddFault({FaultKind::kNakPacket, 0, 6});
  EXPECT_EQ(Restore(empty, dir / "b"), RestoreResult::kFailed);
  const std::vector<std::string> demoHeld = Held(demo.sampler);
  EXPECT_EQ(Held(empty.sampler), (std::vector<std::string>{"00:0", demoHeld[1], demoHeld[2]}));
  PartialSample left;
  left.number = 0;
  left.name = "00";
  left.words = 0;
  left.length = demo.sampler.FindSample(0)->parms.length;
  left.confirmed = true;
  ASSERT_GE(empty.fe.lines.size(), 2u);
  EXPECT_EQ(empty.fe.lines[empty.fe.lines.size() - 2], DescribePartialSample(left) + ".");
  EXPECT_EQ(empty.fe.lines.back(), "the restore is incomplete; not sent: sample 0 \"KICK\".");
}

// backup --overwrite into a folder that holds a whole backup: the new backup
// is made in a folder of its own beside it and takes the earlier one's place
// only once it is whole. Stopped or cut short, it leaves the earlier backup
// as it was, restorable, and says where what arrived is.
TEST_F(BackupRestore, AnOverwriteReplacesTheEarlierBackupOnlyOnceTheNewOneIsWhole) {
  const fs::path b = dir / "b";
  const fs::path beside = dir / "b.new-backup";
  const std::string earlier = "the earlier backup in \"" + b.string() +
                              "\" is as it was, and restores as before; what arrived is in \"" +
                              beside.string() +
                              "\", and its manifest says the backup is incomplete.";
  const struct {
    const char* what;
    std::function<void(SimMachine&)> arrange;
    BackupResult result;
    bool replaced;
    std::string last;
  } cases[] = {
      {"stopped during the second sample",
       [](SimMachine& sim) {
         sim.fe.onProgress = [&sim](std::size_t done, std::size_t) {
           if (sim.fe.transfersEnded == 1 && done == 3) {
             sim.machine.RequestAbort();
           }
         };
       },
       BackupResult::kStopped, false, "backup stopped by the user: " + earlier},
      {"the settings never come",
       [](SimMachine& sim) {
         sim.sampler.AddFault({FaultKind::kNoReply, kFuncRequestSettings, 2});
       },
       BackupResult::kIncomplete, false, "the backup is incomplete (1 item missing): " + earlier},
      {"whole", [](SimMachine&) {}, BackupResult::kComplete, true,
       "backup complete: 2 samples, 0 programs and the overall settings in \"" + b.string() +
           "\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(b);
    fs::remove_all(beside);
    ASSERT_EQ(Backup(demo, b), BackupResult::kComplete);
    const auto before = Files(b);
    SimMachine other{SamplerWith({Ramp("KICK", 300), Ramp("NEW", 2000)})};
    c.arrange(other);
    BackupOptions options;
    options.folder = b;
    options.overwrite = true;
    EXPECT_EQ(BackupSampler(other.machine, options), c.result);
    EXPECT_EQ(other.fe.lines.back(), c.last);
    SimMachine target{VirtualSampler()};
    ASSERT_EQ(Restore(target, b), RestoreResult::kDone) << target.fe.lines.back();
    if (c.replaced) {
      EXPECT_FALSE(fs::exists(beside));
      EXPECT_EQ(Held(target.sampler), Held(other.sampler));
      // The earlier backup's files of other names stay, as any other file.
      const auto after = Files(b);
      EXPECT_TRUE(after.contains("01 NEW.aki"));
      EXPECT_EQ(after.at("01 SAW LOOP.aki"), before.at("01 SAW LOOP.aki"));
      EXPECT_NE(after.at("00 KICK.aki"), before.at("00 KICK.aki"));
    } else {
      EXPECT_EQ(Files(b), before);
      EXPECT_EQ(Held(target.sampler), Held(demo.sampler));
      EXPECT_TRUE(Logged(Lines(ReadText(beside / kManifestFileName)), "state incomplete"));
      EXPECT_TRUE(Files(beside).contains("00 KICK.aki"));
    }
  }
}

// The folder beside is one the backup creates: a folder of that name that is
// there already is left alone, and the next free name is taken.
TEST_F(BackupRestore, AnOverwriteNeverUsesAFolderItDidNotCreate) {
  const fs::path b = dir / "b";
  ASSERT_EQ(Backup(demo, b), BackupResult::kComplete);
  fs::create_directories(dir / "b.new-backup");
  test::WriteFileBytes(dir / "b.new-backup" / "mine.txt", {'h', 'i'});
  const int ended = demo.fe.transfersEnded;
  demo.fe.onProgress = [&](std::size_t done, std::size_t) {
    if (demo.fe.transfersEnded == ended + 1 && done == 3) {
      demo.machine.RequestAbort();
    }
  };
  BackupOptions options;
  options.folder = b;
  options.overwrite = true;
  EXPECT_EQ(BackupSampler(demo.machine, options), BackupResult::kStopped);
  EXPECT_EQ(Files(dir / "b.new-backup").size(), 1u);
  EXPECT_TRUE(fs::exists(dir / "b.new-backup-2" / kManifestFileName));

  // The next command starts afresh, as its busy guard makes it.
  demo.fe.onProgress = nullptr;
  demo.machine.ForgetStopRequest();
  EXPECT_EQ(BackupSampler(demo.machine, options), BackupResult::kComplete);
  EXPECT_EQ(Files(dir / "b.new-backup").size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "b.new-backup-3"));
  // What the stopped run left beside is kept: it holds what arrived then.
  EXPECT_TRUE(fs::exists(dir / "b.new-backup-2" / kManifestFileName));
}

// A folder the backup cannot be made in is refused by the reason the system
// gave for it, once, and nothing is received; a file of a name beside the
// folder is passed over as a folder of that name is, and only when every name
// is taken is the backup refused. A link to nothing is not followed, as no
// writer follows one.
TEST_F(BackupRestore, AFolderThatCannotBeMadeIsToldByItsOwnReason) {
  const fs::path file = dir / "letter.txt";
  test::WriteFileBytes(file, {'h', 'i'});
  const fs::path b = dir / "b";
  ASSERT_EQ(Backup(demo, b), BackupResult::kComplete);
  const auto beside = [&](int n) {
    return dir / ("b.new-backup" + (n == 1 ? std::string() : "-" + std::to_string(n)));
  };
  fs::create_directory_symlink(dir / "nowhere", dir / "link");
  const struct {
    const char* what;
    fs::path folder;
    bool overwrite;
    int taken;  // the names beside the folder that files hold
    BackupResult result;
    std::string message;
  } cases[] = {
      {"in a file", file / "b", false, 0, BackupResult::kRefused,
       "The backup cannot be written into \"" + (file / "b").string() + "\": cannot create \"" +
           (file / "b").string() + "\": Not a directory. Nothing was received."},
      {"through a link to nothing", dir / "link", false, 0, BackupResult::kRefused,
       "The backup cannot be written into \"" + (dir / "link").string() + "\": cannot write \"" +
           (dir / "link").string() +
           "\": it is a symbolic link to a file that does not exist. Nothing was received."},
      {"beside, where a file has the name", b, true, 1, BackupResult::kComplete, ""},
      {"beside, where files have every name", b, true, 100, BackupResult::kRefused,
       "The new backup cannot be made beside \"" + b.string() + "\": no free name for a folder " +
           "beside \"" + b.string() + "\" (\"b.new-backup\" to \"-100\" are all taken). Nothing " +
           "was received; the folder is as it was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n = 1; n <= c.taken; ++n) {
      test::WriteFileBytes(beside(n), {'h', 'i'});
    }
    demo.fe.messages.clear();
    BackupOptions options;
    options.folder = c.folder;
    options.overwrite = c.overwrite;
    EXPECT_EQ(BackupSampler(demo.machine, options), c.result) << demo.fe.lines.back();
    if (c.message.empty()) {
      EXPECT_TRUE(demo.fe.messages.empty());
    } else {
      EXPECT_EQ(demo.fe.messages, std::vector<std::string>{c.message});
    }
    for (int n = 1; n <= c.taken; ++n) {
      EXPECT_EQ(ReadText(beside(n)), "hi");
    }
    EXPECT_FALSE(fs::is_directory(beside(c.taken + 1)));
  }
}

// A file of the earlier backup that is a link is written through, as every
// writer does: the link stays, and the file it leads to takes the new
// contents.
TEST_F(BackupRestore, AnOverwriteWritesThroughALink) {
  const fs::path b = dir / "b";
  ASSERT_EQ(Backup(demo, b), BackupResult::kComplete);
  fs::create_directories(dir / "store");
  fs::rename(b / "00 KICK.aki", dir / "store" / "kick.aki");
  fs::create_symlink(dir / "store" / "kick.aki", b / "00 KICK.aki");
  SimMachine other{SamplerWith({Ramp("KICK", 300)})};
  BackupOptions options;
  options.folder = b;
  options.overwrite = true;
  EXPECT_EQ(BackupSampler(other.machine, options), BackupResult::kComplete)
      << other.fe.lines.back();
  EXPECT_TRUE(fs::is_symlink(b / "00 KICK.aki"));
  SimMachine target{VirtualSampler()};
  ASSERT_EQ(Restore(target, b), RestoreResult::kDone) << target.fe.lines.back();
  EXPECT_EQ(Held(target.sampler), std::vector<std::string>{"KICK:300"});
}

// A pipe of the name of one of the backup's files stands in the way: none of
// the new backup's files moves, and it stays whole beside the folder.
TEST_F(BackupRestore, AnOverwriteThatAPipeStandsInTheWayOfMovesNothing) {
  const fs::path b = dir / "b";
  ASSERT_EQ(Backup(demo, b), BackupResult::kComplete);
  fs::remove(b / "02 PAD ALT.aki");
  ASSERT_EQ(mkfifo((b / "02 PAD ALT.aki").c_str(), 0600), 0);
  BackupOptions options;
  options.folder = b;
  options.overwrite = true;
  EXPECT_EQ(BackupSampler(demo.machine, options), BackupResult::kIncomplete);
  ASSERT_GE(demo.fe.lines.size(), 2u);
  EXPECT_EQ(demo.fe.lines[demo.fe.lines.size() - 2],
            "cannot write \"" + (b / "02 PAD ALT.aki").string() +
                "\": it is not a regular file (a device, a pipe, a socket or a folder).");
  EXPECT_EQ(demo.fe.lines.back(),
            "the new backup is whole in \"" + (dir / "b.new-backup").string() +
                "\", but it cannot take the place of the files in \"" + b.string() +
                "\", which are as they were: restore it from where it is, or move what stands in "
                "its way and back up again.");
  EXPECT_TRUE(fs::is_fifo(b / "02 PAD ALT.aki"));
  SimMachine target{VirtualSampler()};
  ASSERT_EQ(Restore(target, dir / "b.new-backup"), RestoreResult::kDone);
  EXPECT_EQ(Held(target.sampler), Held(demo.sampler));
}

// With the backup's rate, the sampler moves, and whoever runs the next
// commands is told the rate they need.
TEST_F(BackupRestore, ARestoreWithTheBackupsRateSaysTheRateMoved) {
  demo.sampler.SetBaud(9600);
  demo.machine.ConfigurePort(9600);
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);
  std::vector<int> moved;
  RestoreOptions options;
  options.folder = dir / "b";
  options.parts = {false, false, true};
  options.withBaud = true;
  options.onSamplerBaudMoved = [&](int baud) { moved.push_back(baud); };
  EXPECT_EQ(RestoreSampler(empty.machine, options), RestoreResult::kDone) << empty.fe.lines.back();
  EXPECT_EQ(moved, std::vector<int>{9600});
  EXPECT_TRUE(Logged(empty.fe.lines, "the sampler now runs at 9600 baud, and this port with it."));
  EXPECT_EQ(empty.sampler.Baud(), 9600u);
  // Once there, a second restore moves nothing.
  moved.clear();
  EXPECT_EQ(RestoreSampler(empty.machine, options), RestoreResult::kDone);
  EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace s9
