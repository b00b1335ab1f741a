// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "core/codec/S9utils.h"
#include "core/program/Program.h"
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

// Over a MIDI line the line's rate is not the sampler's RS-232 rate: the
// restore asks the sampler for that rate and keeps it.
TEST_F(BackupRestore, OverAMidiLineTheSamplersOwnRateStays) {
  demo.sampler.SetBaud(9600);
  demo.machine.ConfigurePort(9600);
  ASSERT_EQ(Backup(demo, dir / "b"), BackupResult::kComplete);

  // The sampler's RS-232 port is at 38400; the link knows only MIDI's rate.
  empty.machine.MidiLine = true;
  empty.machine.Baud = 31250;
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
  p.pitch = 60 * 16;
  p.loopingMode = kLoopOneShot;
  p.end = length - 1;
  std::vector<int16_t> words(length);
  for (uint32_t i = 0; i < length; ++i) {
    words[i] = static_cast<int16_t>(static_cast<int>(i % 400) * 10 - 2000);
  }
  return {p, std::move(words)};
}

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
    held.push_back(std::string(NameText(sample.parms.name)) + ":" +
                   std::to_string(sample.words.size()));
  }
  return held;
}

// Gives a file of the backup the size and checksum it has now in the
// manifest, as someone who wants a damaged file to pass would.
void Restamp(const fs::path& folder, const std::string& file) {
  std::string error;
  std::optional<Manifest> manifest = ParseManifest(ReadText(folder / kManifestFileName), error);
  ASSERT_TRUE(manifest) << error;
  std::vector<BackupFile*> files{&manifest->settings};
  if (manifest->programs) {
    files.push_back(&*manifest->programs);
  }
  for (ManifestSample& sample : manifest->samples) {
    files.push_back(&sample.file);
  }
  const auto bytes = ReadFileBytes(folder / file);
  for (BackupFile* entry : files) {
    if (entry->file == file) {
      entry->size = bytes.size();
      entry->crc = Crc32(bytes);
    }
  }
  const std::string text = ManifestText(*manifest);
  test::WriteFileBytes(folder / kManifestFileName, {text.begin(), text.end()});
}

TEST_F(BackupRestore, SamplesOfOneNameOrOfNoNameComeBackEachAsASampleOfItsOwn) {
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
           text += "sample 1 5 00000000 \"01 SAW LOOP.aki\" \"SAW LOOP\"\n";
         }
         test::WriteFileBytes(b / kManifestFileName, {text.begin(), text.end()});
       },
       folder + "cannot be read: the manifest names 101 samples, more than the 100 a sampler "
                "holds. Nothing was sent."},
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
    three.SetProgram(static_cast<int>(three.ProgramMessages().size()), header, {kg});
  }
  SimMachine target{std::move(three)};
  ASSERT_EQ(Restore(target, dir / "b", {false, true, false}), RestoreResult::kDone)
      << target.fe.lines.back();
  EXPECT_TRUE(Logged(target.fe.lines,
                     "the backup's 2 programs are sent as programs 0 and 1, over the sampler's "
                     "program 0 \"OLD A\" and program 1 \"OLD B\"."));
  EXPECT_TRUE(Logged(target.fe.lines, "the sampler keeps program 2 \"THIRD\" as it is."));
  ASSERT_GE(target.fe.lines.size(), 2u);
  EXPECT_EQ(target.fe.lines[target.fe.lines.size() - 2], "kept as they were: program 2 \"THIRD\".");
  EXPECT_EQ(target.sampler.ProgramMessages().size(), 3u);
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

}  // namespace
}  // namespace s9
