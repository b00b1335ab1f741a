// SPDX-License-Identifier: GPL-3.0-or-later
// The backup manifest: its text read back to the same items (quotes, missing
// items), lines that are refused with the line named, the checksum against
// its published check value, and sample file names that any file system
// takes.
#include <gtest/gtest.h>

#include <string>

#include "core/backup/Manifest.h"

namespace s9 {
namespace {

// Checks the backup manifest as text and as items, together with the checksum and the file names
// that go into it. Example() gives the first two tests a manifest with stored, missing and empty
// samples; one compares its exact text and reads it back, the other removes items until the backup
// is whole. The refusal test writes its texts by hand, and ParseManifest must return nothing and
// fill in the error. No backup files are made here, so the sizes and checksums in the example are
// only numbers to carry through.
Manifest Example() {
  Manifest m;
  m.date = "2026-12-15 13:28:34";
  // Sample 1 has neither a file nor the empty mark, so it counts as missing, while sample 3 has
  // the mark and does not. The quote and the backslash in the second name make both writer and
  // parser deal with escapes.
  m.samples = {{0, "KICK", {true, "00 KICK.aki", 8896, 0x1c291ca3}},
               {1, "SAW \"X\"\\", {}},
               {2, "PAD ALT", {true, "02 PAD ALT.aki", 100, 0xdeadbeef}},
               {3, "EMPTY", {}, true}};
  m.programs = BackupFile{true, "programs.prg", 1200, 0x0a1b2c3d};
  m.programNames = {{0, "DEMO KIT"}, {1, "PAD"}};
  m.settings = {true, "settings.syx", 89, 0x5e6f7a8b};
  return m;
}

TEST(Manifest, TextReadsBackToTheSameItems) {
  const Manifest m = Example();
  const std::string text = ManifestText(m);
  // The state line and the count after "programs" follow from the items: sample 1 is missing, and
  // there are two program names. Checksums keep their leading zero, as in 0a1b2c3d.
  EXPECT_EQ(text,
            "s9link backup 1\n"
            "date 2026-12-15 13:28:34\n"
            "state incomplete\n"
            "sample 0 8896 1c291ca3 \"00 KICK.aki\" \"KICK\"\n"
            "sample 1 missing \"SAW \\\"X\\\"\\\\\"\n"
            "sample 2 100 deadbeef \"02 PAD ALT.aki\" \"PAD ALT\"\n"
            "sample 3 empty \"EMPTY\"\n"
            "programs 2 1200 0a1b2c3d \"programs.prg\"\n"
            "program 0 \"DEMO KIT\"\n"
            "program 1 \"PAD\"\n"
            "settings 89 5e6f7a8b \"settings.syx\"\n");
  std::string error;
  const auto back = ParseManifest(text, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, m);
  EXPECT_EQ(back->MissingItems(), std::vector<std::string>{"sample 1 \"SAW \\\"X\\\"\\\\\""});
  EXPECT_FALSE(back->Complete());
  // A sample of no words has no file to miss.
  EXPECT_EQ(back->EmptySamples(), std::vector<std::string>{"sample 3 \"EMPTY\""});
}

TEST(Manifest, WholeWhenEveryItemArrivedAndNoProgramsLineWithoutPrograms) {
  Manifest m = Example();
  // This takes out the missing sample. The empty one stays and does not stop the manifest from
  // being complete, and the numbers 0, 2 and 3 read back with their gap.
  m.samples.erase(m.samples.begin() + 1);
  m.programs.reset();
  // The names go with the file, because a program line without a programs line before it is
  // refused.
  m.programNames.clear();
  EXPECT_TRUE(m.Complete());
  const std::string text = ManifestText(m);
  EXPECT_NE(text.find("state complete\n"), std::string::npos);
  EXPECT_EQ(text.find("programs"), std::string::npos);
  std::string error;
  EXPECT_EQ(ParseManifest(text, error), m);
}

TEST(Manifest, RefusesBadLinesNamingThem) {
  const std::string head = "s9link backup 1\ndate x\n";
  const std::string settings = "settings 89 5e6f7a8b \"settings.syx\"\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "the manifest is empty"},
      {"hello\n", "line 1 of the manifest does not start an s9link backup manifest"},
      {head, "the manifest has no settings line"},
      {head + "sample 0 12 0000000g \"a.aki\" \"A\"\n" + settings,
       "line 3 of the manifest is not a sample line"},
      {head + "sample 0 12 00000000 \"../a.aki\" \"A\"\n" + settings,
       "line 3 of the manifest is not a sample line"},
      {head + "sample 0 12 00000000 \"a.aki\" \"A\n" + settings,
       "line 3 of the manifest has a text without its closing quote"},
      {head + "program 0 \"P\"\n" + settings, "line 3 of the manifest is not a program line"},
      {head + "programs 2 10 00000000 \"p.prg\"\nprogram 0 \"P\"\n" + settings,
       "the manifest names 1 of its 2 programs"},
      {head + settings + settings, "line 4 of the manifest is not a settings line"},
      {head + "tape 1\n", "line 3 of the manifest holds an unknown item \"tape\""},
      {head + "sample 0 empty\n" + settings, "line 3 of the manifest is not a sample line"},
      // One file named twice would be sent twice.
      {head + "sample 0 12 00000000 \"a.aki\" \"A\"\nsample 1 12 00000000 \"a.aki\" \"B\"\n" +
           settings,
       "line 4 of the manifest names \"a.aki\", which line 3 names already"},
      {head + "sample 0 12 00000000 \"settings.syx\" \"A\"\n" + settings,
       "line 4 of the manifest names \"settings.syx\", which line 3 names already"},
      {head + "programs 0 12 00000000 \"a.aki\"\nsample 0 12 00000000 \"a.aki\" \"A\"\n" + settings,
       "line 4 of the manifest names \"a.aki\", which line 3 names already"},
  };
  for (const auto& c : cases) {
    // A new string for each case, so a message left by the case before cannot pass for this one.
    std::string error;
    EXPECT_FALSE(ParseManifest(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Manifest, Crc32MatchesTheCheckValue) {
  const std::string check = "123456789";
  // The size is passed along, so the checksum covers the nine digits and not the terminating zero.
  EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(Manifest, SampleFileNamesAreSafe) {
  EXPECT_EQ(SampleFileName(0, "KICK"), "00 KICK.aki");
  // Each refused character becomes one underscore, so the three in a row after C give three.
  EXPECT_EQ(SampleFileName(7, "A/B:C*?\"D"), "07 A_B_C___D.aki");
  // Dots and blanks at the end are dropped; Windows does not keep them in file names.
  EXPECT_EQ(SampleFileName(12, "END.. "), "12 END.aki");
  EXPECT_EQ(SampleFileName(99, ""), "99.aki");
}

}  // namespace
}  // namespace s9
