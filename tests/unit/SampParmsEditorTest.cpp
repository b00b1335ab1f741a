// SPDX-License-Identifier: GPL-3.0-or-later
// The sample parameter editor's rules without a window: the checks of every
// field with their messages and focus, and the rewrite of a .aki file's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/sampleedit/SampParmsEditor.h"
#include "support/RecordingFrontend.h"
#include "support/Records.h"
#include "support/ScriptedPort.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::ReadFileBytes;
using test::RecordingFrontend;
using test::SampParmsWithEveryField;
using test::TempDir;
using test::WriteFileBytes;
using F = SampParmsField;

// The record holds a loop length, the fields a loop point: end - loopLength, here 7999 - 3000 =
// 4999. The pitch splits by 16, as 965 = 60 * 16 + 5.
TEST(SampParmsFields, ShowThePitchAsKeyAndFineAndTheLoopAtLeastTheStart) {
  SampParms rec = SampParmsWithEveryField();  // pitch 965 = key 60, fine 5
  SampParmsFields f = SampParmsToFields(rec);
  EXPECT_EQ(f.name, "LOOP ME");
  EXPECT_EQ(f.nominalPitch, "+3C");
  EXPECT_EQ(f.finePitch, "5");
  EXPECT_EQ(f.loudness, "-5");
  EXPECT_EQ(f.positions, (SamplePositions{12, 7999, 4999}));
  EXPECT_EQ(f.loopingMode, kLoopLooping);
  EXPECT_TRUE(f.reversed);

  // 7999 - 9000 would put the loop point at -1001, so the start point 12 is shown instead.
  rec.loopLength = 9000;  // beyond the end
  rec.loopingMode = 'x';
  f = SampParmsToFields(rec);
  EXPECT_EQ(f.positions.loop, 12);
  EXPECT_EQ(f.loopingMode, 0);
}

// A record and its fields as the editor shows them, ready to be checked.
struct Checked {
  SampParms rec = SampParmsWithEveryField();
  // Initialised from rec, so it must stay declared after it. A test that changes rec later has to
  // rebuild the fields itself.
  SampParmsFields fields = SampParmsToFields(rec);
};

// Key and fine pitch are added into one number, 60 * 16 - 15 = 945, which is 59 * 16 + 1. The
// record does not remember how it was typed, so the fields then show the key below with a fine
// pitch of 1.
TEST(SampParmsFields, PitchBelowTheKeyBorrowsFromTheKeyBelow) {
  Checked c;
  c.fields.nominalPitch = "+3C";
  c.fields.finePitch = "-15";
  ASSERT_FALSE(CheckSampParmsFields(c.fields, c.rec));
  EXPECT_EQ(c.rec.pitch, 59 * 16 + 1);
  const SampParmsFields shown = SampParmsToFields(c.rec);
  EXPECT_EQ(shown.nominalPitch, "+2B");
  EXPECT_EQ(shown.finePitch, "1");
}

// Octaves count from -2, so a name's key is (octave + 2) * 12 plus the note: +8G is 10 * 12 + 7 =
// 127, the highest key. A name without an octave lies in octave 0, making C# 24 + 1 = 25. +8B
// would be 131 and -2Cb would be -1, so both are refused although they are well formed.
TEST(SampParmsFields, NominalPitchTakesKeyNumbersAndNames) {
  const struct {
    const char* text;
    int key;  // -1: refused
  } cases[] = {{"60", 60}, {" 60 ", 60}, {"C#", 25},  {"-2Eb", 3},  {"+8G", 127},
               {"H3", -1}, {"128", -1},  {"+8B", -1}, {"-2Cb", -1}, {"", -1}};
  for (const auto& k : cases) {
    Checked c;
    c.fields.nominalPitch = k.text;
    // With no fine part the stored pitch is exactly 16 times the key.
    c.fields.finePitch = "0";
    const auto error = CheckSampParmsFields(c.fields, c.rec);
    if (k.key < 0) {
      ASSERT_TRUE(error) << k.text;
      EXPECT_EQ(error->field, F::kNominalPitch);
      EXPECT_EQ(error->message, "Nominal pitch is of the form -2Eb, +8G, C#, or midi key 0-127!");
    } else {
      ASSERT_FALSE(error) << k.text << ": " << error->message;
      EXPECT_EQ(c.rec.pitch, k.key * 16) << k.text;
    }
  }
}

// The bounds come from the record's 8000 words and start point 12: the last word is 7999, and the
// longest loop 7999 - 12 = 7987. Loop point 7995 leaves 4 words, one too few, and loop point 11
// gives 7988, one too many.
TEST(SampParmsFields, EachBadFieldIsRefusedWithItsMessageAndFocusAndTheRecordStays) {
  const struct {
    const char* what;
    std::function<void(SampParmsFields&)> edit;
    F field;
    const char* message;
  } cases[] = {
      {"empty name", [](auto& f) { f.name = "   "; }, F::kName,
       "Sample name must be 1-10 ASCII characters!"},
      {"long name", [](auto& f) { f.name = "ELEVEN CHRS"; }, F::kName,
       "Sample name must be 1-10 ASCII characters!"},
      {"name with a byte above 0x7E", [](auto& f) { f.name = "CAF\xC9"; }, F::kName,
       "Sample name must be 1-10 ASCII characters!"},
      {"fine 16", [](auto& f) { f.finePitch = "16"; }, F::kFinePitch,
       "Fine pitch is +/-15 in 1/16 semitone steps!"},
      {"fine text", [](auto& f) { f.finePitch = "one"; }, F::kFinePitch,
       "Fine pitch is +/-15 in 1/16 semitone steps!"},
      {"fine below key 0",
       [](auto& f) {
         // -2C is key 0, so a fine pitch of -1 would make the whole pitch -1. Each text is valid
         // alone; only the sum is refused, and the focus goes to the fine pitch.
         f.nominalPitch = "-2C";
         f.finePitch = "-1";
       },
       F::kFinePitch, "Fine pitch can't go below -2C (midi key 0)!"},
      {"loudness text", [](auto& f) { f.loudness = "abc"; }, F::kLoudness, "Loudness is +/- 50!"},
      {"loudness 51", [](auto& f) { f.loudness = "51"; }, F::kLoudness, "Loudness is +/- 50!"},
      {"end past the words", [](auto& f) { f.positions.end = 8000; }, F::kEnd,
       "Endpoint must be 0 to 7999!"},
      {"start after the end", [](auto& f) { f.positions.start = 8000; }, F::kStart,
       "Startpoint must be 0 to 7999!"},
      {"loop of 4 words", [](auto& f) { f.positions.loop = 7995; }, F::kLoop,
       "Loop length must be 5 to 7987!"},
      {"loop point before the start", [](auto& f) { f.positions.loop = 11; }, F::kLoop,
       "Loop length must be 5 to 7987!"},
      // The first bad field is the one reported.
      {"name and loudness",
       [](auto& f) {
         f.name = "";
         f.loudness = "abc";
       },
       F::kName, "Sample name must be 1-10 ASCII characters!"},
  };
  for (const auto& k : cases) {
    Checked c;
    // Compared as a whole after the refusal: a check that stored the good fields before it met the
    // bad one would leave a half-edited record.
    const SampParms before = c.rec;
    k.edit(c.fields);
    const auto error = CheckSampParmsFields(c.fields, c.rec);
    ASSERT_TRUE(error) << k.what;
    EXPECT_EQ(error->field, k.field) << k.what;
    EXPECT_EQ(error->message, k.message) << k.what;
    EXPECT_EQ(c.rec, before) << k.what;
  }
}

// Every replay mode of the table is shown, printed and kept by a check as its
// own row says; a byte that is no mode shows no mode, prints "unknown" and is
// sent back as one-shot.
TEST(SampParmsFields, EachLoopModeRoundTripsThroughTheFieldsAndThePrintout) {
  struct Case {
    char byte;
    char shown;
    std::string printed;
    char kept;
  };
  std::vector<Case> cases;
  for (const LoopMode& mode : kLoopModes) {
    // Compares addresses, not contents: FindLoopMode must return the entry of kLoopModes itself,
    // and the loop has to take each mode by reference for this to hold.
    EXPECT_EQ(FindLoopMode(mode.byte), &mode);
    cases.push_back({mode.byte, mode.byte, "looping mode: " + std::string(mode.text), mode.byte});
  }
  cases.push_back({'X', 0, "looping mode: unknown", kLoopOneShot});
  for (const Case& k : cases) {
    Checked c;
    c.rec.loopingMode = k.byte;
    // Checked filled its fields from the mode the record had before, so they are made again here.
    c.fields = SampParmsToFields(c.rec);
    EXPECT_EQ(c.fields.loopingMode, k.shown) << k.byte;
    RecordingFrontend printout;
    PrintSampParms(c.rec, /*extended=*/true, printout);
    EXPECT_TRUE(test::Logged(printout.lines, k.printed)) << k.byte;
    ASSERT_FALSE(CheckSampParmsFields(c.fields, c.rec)) << k.byte;
    EXPECT_EQ(c.rec.loopingMode, k.kept) << k.byte;
  }
}

// An empty loop is refused here even for a one-shot, because the record came with a loop of 3000
// words and the edit took it away. The bound uses the sample's last word, not the chosen end
// point: 7999 - 100 = 7899, where the end point would give 4900.
TEST(SampParmsFields, OneShotWithLoopAtTheEndIsRefused) {
  Checked c;
  c.fields.loopingMode = kLoopOneShot;
  c.fields.positions = {100, 5000, 5000};
  const auto error = CheckSampParmsFields(c.fields, c.rec);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->field, F::kLoop);
  EXPECT_EQ(error->message, "Loop length must be 5 to 7899!");  // n - start
}

// The highest end point is length - 1, which is -1 for no words, so even end point 0 is refused.
// The bound has to be worked out in signed numbers, or the message would show a huge one.
TEST(SampParmsFields, SampleOfNoWordsCannotBeSaved) {
  Checked c;
  c.rec.length = 0;
  c.fields.positions = {0, 0, 0};
  const auto error = CheckSampParmsFields(c.fields, c.rec);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->field, F::kEnd);
  EXPECT_EQ(error->message, "Endpoint must be 0 to -1!");
}

// The check also writes to the fields it is given: the name comes back without its trailing
// blanks. The loop point is turned back into a length, 7000 - 2000 = 5000, and the pitch is 25 *
// 16 + 7 = 407.
TEST(SampParmsFields, AcceptedFieldsReachTheRecordAndNothingElseChanges) {
  Checked c;
  c.fields.name = "NEW NAME  ";
  c.fields.nominalPitch = "C#";
  c.fields.finePitch = "+7";
  c.fields.loudness = " 50";
  c.fields.positions = {3, 7000, 2000};
  c.fields.loopingMode = kLoopAlternating;
  c.fields.reversed = false;
  // Only the fields have been edited so far, so this is still the record as it was loaded.
  const SampParms before = c.rec;
  ASSERT_FALSE(CheckSampParmsFields(c.fields, c.rec));

  EXPECT_EQ(c.fields.name, "NEW NAME");  // shown trimmed
  SampParms expected = before;
  CopyName("NEW NAME", expected.name);
  expected.pitch = 25 * 16 + 7;
  expected.loudnessOffset = 50;
  expected.start = 3;
  expected.end = 7000;
  expected.loopLength = 5000;
  expected.loopingMode = kLoopAlternating;
  expected.flags = kFlagVelocityCrossfade;  // reverse cleared, crossfade kept
  EXPECT_EQ(c.rec, expected);

  c.fields.loopingMode = 0;  // no replay mode chosen
  c.fields.reversed = true;
  ASSERT_FALSE(CheckSampParmsFields(c.fields, c.rec));
  EXPECT_EQ(c.rec.loopingMode, kLoopOneShot);
  // Direction is one bit of the flags: setting or clearing it must leave the crossfade bit beside
  // it alone.
  EXPECT_EQ(c.rec.flags, kFlagVelocityCrossfade | kFlagReverse);
}

// A one-shot sample as the sampler holds it: no loop (0 words), loop point
// at the end point. The demo's KICK is one.
SampParms OneShotWithoutLoop() {
  SampParms rec = SampParmsWithEveryField("KICK");
  rec.length = 4410;
  rec.start = 0;
  rec.end = 4409;
  // Shown as loop point 4409 - 0 = 4409, the end point itself. Read as an edit, that would be a
  // loop of 0 words, below the least of 5.
  rec.loopLength = 0;
  rec.loopingMode = kLoopOneShot;
  return rec;
}

// A sample whose loop length (5000) is longer than the sample (1000 words):
// the controls show its loop point at the start point.
SampParms LoopLongerThanTheSample(char mode) {
  SampParms rec = SampParmsWithEveryField("LONG LOOP");
  rec.length = 1000;
  rec.start = 0;
  rec.end = 999;
  // 999 - 5000 is far below the start point 0, so the fields show loop point 0. Turned back into a
  // length that would be 999, and the 5000 would be lost.
  rec.loopLength = 5000;
  rec.loopingMode = mode;
  return rec;
}

// A length outside the editor's own bounds may stay as long as the user leaves the loop alone.
// Moving the loop point, or choosing a mode that loops where none did, makes the shown loop count:
// it is then checked, and stored if it passes. So 5000 survives a new name but becomes 999 when
// the one-shot is made alternating.
TEST(SampParmsFields, LoopLengthTheSamplerGaveGoesBackUnlessTheUserChangedIt) {
  const struct {
    const char* what;
    SampParms rec;
    std::function<void(SampParmsFields&)> edit;
    const char* refused;  // the loop message, or nullptr: accepted
    uint32_t loopLength;  // stored when accepted
  } cases[] = {
      {"one-shot, nothing changed", OneShotWithoutLoop(), [](auto&) {}, nullptr, 0},
      {"one-shot, new name", OneShotWithoutLoop(), [](auto& f) { f.name = "KICK3"; }, nullptr, 0},
      {"one-shot, start moved", OneShotWithoutLoop(), [](auto& f) { f.positions.start = 100; },
       nullptr, 0},
      {"one-shot, end and loop point moved together", OneShotWithoutLoop(),
       [](auto& f) { f.positions = MovePosition(f.positions, Marker::kEnd, 4000); }, nullptr, 0},
      {"one-shot, loop of 3 words set", OneShotWithoutLoop(),
       [](auto& f) { f.positions.loop = 4406; }, "Loop length must be 5 to 4409!", 0},
      {"one-shot, loop of 9 words set", OneShotWithoutLoop(),
       [](auto& f) { f.positions.loop = 4400; }, nullptr, 9},
      {"one-shot made looping", OneShotWithoutLoop(), [](auto& f) { f.loopingMode = kLoopLooping; },
       "Loop length must be 5 to 4409!", 0},
      {"one-shot made alternating", OneShotWithoutLoop(),
       [](auto& f) { f.loopingMode = kLoopAlternating; }, "Loop length must be 5 to 4409!", 0},
      {"looping made one-shot", SampParmsWithEveryField(),
       [](auto& f) { f.loopingMode = kLoopOneShot; }, nullptr, 3000},
      {"looping, loop of 4 words set", SampParmsWithEveryField(),
       [](auto& f) { f.positions.loop = 7995; }, "Loop length must be 5 to 7987!", 0},
      {"longer than the sample, one-shot, new name", LoopLongerThanTheSample(kLoopOneShot),
       [](auto& f) { f.name = "NEW NAME"; }, nullptr, 5000},
      {"longer than the sample, looping, new name", LoopLongerThanTheSample(kLoopLooping),
       [](auto& f) { f.name = "NEW NAME"; }, nullptr, 5000},
      // The loop the controls show (from the start point) is the one checked.
      {"longer than the sample, made alternating", LoopLongerThanTheSample(kLoopOneShot),
       [](auto& f) { f.loopingMode = kLoopAlternating; }, nullptr, 999},
      {"longer than the sample, loop point moved", LoopLongerThanTheSample(kLoopLooping),
       [](auto& f) { f.positions.loop = 500; }, nullptr, 499},
      // Only the command line can put the loop point before the start point.
      {"loop point before the start, inside the bound", LoopLongerThanTheSample(kLoopLooping),
       [](auto& f) {
         // The length alone would pass, as 500 - 50 = 450 lies within 5 to 899; it is refused
         // because loop point 50 comes before start point 100.
         f.positions = {100, 500, 50};
       },
       "Loop length must be 5 to 899!", 0},
      {"looping, start moved past the loop point the sampler gave", SampParmsWithEveryField(),
       [](auto& f) { f.positions.start = f.positions.loop + 10; }, "Loop length must be 5 to 2990!",
       0},
  };
  for (const auto& k : cases) {
    SampParms rec = k.rec;
    // Made from the untouched record, as the editor would show it, so that the row's edit is the
    // only difference the check can find.
    SampParmsFields fields = SampParmsToFields(rec);
    k.edit(fields);
    const auto error = CheckSampParmsFields(fields, rec);
    if (k.refused != nullptr) {
      ASSERT_TRUE(error) << k.what;
      EXPECT_EQ(error->field, F::kLoop) << k.what;
      EXPECT_EQ(error->message, k.refused) << k.what;
      // A refused row's loopLength is not used: the whole record must equal the one given.
      EXPECT_EQ(rec, k.rec) << k.what;
    } else {
      ASSERT_FALSE(error) << k.what << ": " << error->message;
      EXPECT_EQ(rec.loopLength, k.loopLength) << k.what;
    }
  }
}

// These are the records whose loop the fields cannot express, 0 words or 5000 of 1000, so storing
// the shown loop point would change them without the user having touched it.
TEST(SampParmsFields, NewNameAloneChangesNoOtherField) {
  for (const SampParms& given : {OneShotWithoutLoop(), LoopLongerThanTheSample(kLoopOneShot),
                                 LoopLongerThanTheSample(kLoopLooping)}) {
    // A copy, because the check writes into the record while `given` is still needed to build the
    // expected one.
    SampParms rec = given;
    SampParmsFields fields = SampParmsToFields(rec);
    fields.name = "RENAMED";
    ASSERT_FALSE(CheckSampParmsFields(fields, rec));
    SampParms expected = given;
    CopyName("RENAMED", expected.name);
    EXPECT_EQ(rec, expected) << NameText(given.name);
  }
}

TEST(SampParmsFields, AnEditBesideTheNameKeepsThePaddingBehindIt) {
  SampParms rec = OneShotWithoutLoop();
  // As the sampler keeps it: "KICK", its NUL, then the padding's blanks.
  std::fill(rec.name.begin() + 5, rec.name.end(), ' ');
  // The raw bytes are kept, since the name's text would look the same with or without the blanks
  // behind its NUL. An unchanged name must therefore not be written again.
  const NameArea given = rec.name;
  SampParmsFields fields = SampParmsToFields(rec);
  fields.loudness = "3";
  ASSERT_FALSE(CheckSampParmsFields(fields, rec));
  EXPECT_EQ(rec.name, given);

  fields.name = "KICK3";
  ASSERT_FALSE(CheckSampParmsFields(fields, rec));
  // Only the text is compared here; what lies behind a changed name is left open.
  EXPECT_EQ(NameText(rec.name), "KICK3");
}

// --- Edits since the last load, send or save ----------------------------------------------

TEST(SampParmsModified, TextsThatMakeTheSameRecordAreNoEdit) {
  test::ScriptedPort port;
  RecordingFrontend log;
  Machine machine{port, log};
  SampParmsEditor editor(machine, log);
  // Filling rec directly is no load as far as IsModified is concerned: until MarkUnmodified gives
  // it something to compare with, it answers false.
  editor.rec = SampParmsWithEveryField();
  const SampParmsFields shown = SampParmsToFields(editor.rec);
  EXPECT_FALSE(editor.IsModified(shown));  // nothing marked: nothing loaded
  editor.MarkUnmodified(shown);

  const struct {
    const char* what;
    std::function<void(SampParmsFields&)> edit;
    bool modified;
  } cases[] = {
      {"nothing", [](auto&) {}, false},
      {"trailing blanks after the name", [](auto& f) { f.name += "  "; }, false},
      {"the key as a number", [](auto& f) { f.nominalPitch = "60"; }, false},
      {"fine pitch +5", [](auto& f) { f.finePitch = "+5"; }, false},
      {"loudness", [](auto& f) { f.loudness = "7"; }, true},
      {"a refused loudness", [](auto& f) { f.loudness = "abc"; }, true},
      {"name", [](auto& f) { f.name = "OTHER"; }, true},
      {"start point", [](auto& f) { f.positions.start = 13; }, true},
      {"direction", [](auto& f) { f.reversed = false; }, true},
      {"replay mode", [](auto& f) { f.loopingMode = kLoopAlternating; }, true},
  };
  // Each row starts again from the fields that were marked. What counts is the record they would
  // make: \"60\" and \"+3C\" are both key 60, so swapping them is no edit. A refused text makes no
  // record and counts as an edit, so that it is not lost unnoticed.
  for (const auto& k : cases) {
    SampParmsFields fields = shown;
    k.edit(fields);
    EXPECT_EQ(editor.IsModified(fields), k.modified) << k.what;
  }

  // A loop longer than the sample is shown from the start point, and that
  // is no edit either.
  editor.rec = LoopLongerThanTheSample(kLoopLooping);
  // The mark belongs to the record before, so it has to be set again once rec is replaced.
  editor.MarkUnmodified(SampParmsToFields(editor.rec));
  EXPECT_FALSE(editor.IsModified(SampParmsToFields(editor.rec)));
}

// --- .aki files -----------------------------------------------------------------------------

class AkiRewrite : public ::testing::Test {
 protected:
  // A .aki file of the record and `words` words of 2 bytes (0, 1, 2, ...
  // so every byte after the record is known).
  std::filesystem::path Write(const SampParms& parms, std::size_t words,
                              const char* name = "x.aki") {
    // The header is the 4 bytes of the magic and the record behind them, 76 bytes in all; the
    // words follow at once.
    std::vector<uint8_t> bytes(kAkiHeaderLength + 2 * words);
    PutLE32(AkiMagic, bytes.data());
    SampParmsToBytes(parms, std::span(bytes).subspan<4, kSampParmsSize>());
    // The counter is one byte wide and starts again at 0 after 255, so the bytes repeat every 256.
    std::iota(bytes.begin() + kAkiHeaderLength, bytes.end(), uint8_t{0});
    const std::filesystem::path path = dir / name;
    WriteFileBytes(path, bytes);
    return path;
  }

  // As "Save To File" does: the file prepared (after the user's Yes when
  // `confirm`), the fields checked into the record, then the record written.
  // -1 for No or a refused field; `checks` counts the checks.
  int Save(SampParmsFields& fields, bool confirm = true) {
    // Any code but 0 ends the save before the fields are looked at, which is what lets `checks`
    // prove that a file was turned down first.
    const int prepared = editor.PrepareSaveToFile(confirm);
    if (prepared != 0) {
      return prepared;
    }
    ++checks;
    if (CheckSampParmsFields(fields, editor.rec)) {
      // Without this the file would stay prepared after a refused field, and a later
      // CommitSaveToFile could still write to it.
      editor.DropPreparedSave();
      return -1;
    }
    return editor.CommitSaveToFile();
  }

  int checks = 0;
  TempDir dir;
  test::ScriptedPort port;
  RecordingFrontend log;
  // Kept apart from `log`, which the machine gets, so that the questions recorded here are the
  // editor's alone.
  RecordingFrontend messages;
  // Members are initialised in the order they are declared: the port and the frontends must stand
  // before the machine, and the machine before the editor built on it.
  Machine machine{port, log};
  SampParmsEditor editor{machine, messages};
};

TEST_F(AkiRewrite, ChangesOnlyTheRecordBytes) {
  SampParms parms = SampParmsWithEveryField();
  // Neither the word size nor the period is among the fields edited here, so unusual values show
  // whether the save carries them over.
  parms.bitsPerWord = 12;
  parms.period = 45351;
  const std::filesystem::path path = Write(parms, 1000);
  const std::vector<uint8_t> before = ReadFileBytes(path);
  // 76 bytes of header and 1000 words of 2 bytes.
  ASSERT_EQ(before.size(), 2076u);

  ASSERT_EQ(editor.ReadAkiFile(path), 0);
  EXPECT_EQ(editor.rec, parms);
  // Reading takes the path as an argument, while the save goes to akiPath, so the test sets it as
  // well.
  editor.akiPath = path;
  SampParmsFields fields = SampParmsToFields(editor.rec);
  fields.name = "EDITED";
  fields.loudness = "7";
  fields.positions.loop = 6000;
  messages.answer = true;
  const int code = Save(fields);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(messages.questions,
            std::vector<std::string>{"Update .aki file parameters|Update sample parameters for "
                                     "file?\n(" +
                                     path.string() + ")"});

  const std::vector<uint8_t> after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  // The magic and the words must stay as they were; the record between them is decoded and
  // compared below.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i < 4 || i >= kAkiHeaderLength) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  SampParms stored;
  SampParmsFromBytes(std::span(after).subspan<4, kSampParmsSize>(), stored);
  SampParms expected = parms;
  CopyName("EDITED", expected.name);
  expected.loudnessOffset = 7;
  // The new loop point gives 7999 - 6000 = 1999.
  expected.loopLength = 1999;
  EXPECT_EQ(stored, expected);  // period, bits and every unknown field kept
}

// The record speaks of 100 words but the file ends right behind it. Reading and saving need only
// the 76 bytes of the header and do not hold the length against the file's size.
TEST_F(AkiRewrite, RecordWithoutWordsCanBeEdited) {
  SampParms parms = SampParmsWithEveryField();
  parms.length = 100;
  parms.end = 99;
  parms.start = 0;
  parms.loopLength = 50;
  const std::filesystem::path path = Write(parms, 0);
  ASSERT_EQ(ReadFileBytes(path).size(), 76u);
  ASSERT_EQ(editor.ReadAkiFile(path), 0);
  editor.akiPath = path;
  SampParmsFields fields = SampParmsToFields(editor.rec);
  fields.finePitch = "0";
  ASSERT_EQ(Save(fields, /*confirm=*/false), 0);
  const std::vector<uint8_t> after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), 76u);
  SampParms stored;
  SampParmsFromBytes(std::span(after).subspan<4, kSampParmsSize>(), stored);
  EXPECT_EQ(stored.pitch, 960);
}

// An overlong loop has to reach the message unchanged, 5000 words with an end point of 999, and
// the editor's own record must not be altered by the encoding.
TEST_F(AkiRewrite, HeaderCarriesALoopLongerThanTheEndPointAsItCame) {
  editor.rec = LoopLongerThanTheSample(kLoopOneShot);
  ASSERT_EQ(editor.ParmsToArray(5), 0);
  SampParms sent;
  SampParmsFromArray(editor.message, sent);
  EXPECT_EQ(sent.loopLength, 5000u);
  EXPECT_EQ(editor.rec.loopLength, 5000u);
  // The checksum has to cover the bytes as they are sent, so it must be right for the loop length
  // that was put in, not for one the encoder might have written first.
  EXPECT_EQ(XorChecksum(editor.message.data(), kChecksumStart, kSampleHeaderLength - 2),
            editor.message[kSampleHeaderLength - 2]);

  // Anything else is encoded as the encoder does it.
  editor.rec = SampParmsWithEveryField();
  ASSERT_EQ(editor.ParmsToArray(5), 0);
  std::array<uint8_t, kSampleHeaderLength> expected{};
  // The encoder works on a copy, so nothing it does to its argument can reach editor.rec.
  SampParms copy = editor.rec;
  SampParmsToArray(copy, 5, expected);
  EXPECT_EQ(editor.message, expected);
}

// The same rule as for the fields, taken through the file: the loop of 0 words is read, shown at
// the end point and written back as 0.
TEST_F(AkiRewrite, OneShotWithoutLoopTakesANewName) {
  const std::filesystem::path path = Write(OneShotWithoutLoop(), 10);
  const std::vector<uint8_t> before = ReadFileBytes(path);
  ASSERT_EQ(editor.ReadAkiFile(path), 0);
  editor.akiPath = path;
  SampParmsFields fields = SampParmsToFields(editor.rec);
  fields.name = "KICK3";
  ASSERT_EQ(Save(fields, /*confirm=*/false), 0);
  SampParms stored;
  const std::vector<uint8_t> after = ReadFileBytes(path);
  SampParmsFromBytes(std::span(after).subspan<4, kSampParmsSize>(), stored);
  SampParms expected = OneShotWithoutLoop();
  CopyName("KICK3", expected.name);
  EXPECT_EQ(stored, expected);
}

TEST_F(AkiRewrite, ReadRefusesWhatIsNoRecord) {
  const std::filesystem::path good = Write(SampParmsWithEveryField(), 10);
  std::vector<uint8_t> bytes = ReadFileBytes(good);
  // Cuts the good file, which has 96 bytes, to `size`, so `size` must not be larger. Flipping one
  // bit of the first byte is enough to spoil the magic.
  const auto variant = [&](const char* name, std::size_t size, bool spoilMagic) {
    std::vector<uint8_t> b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    if (spoilMagic) {
      b[0] ^= 1;
    }
    WriteFileBytes(dir / name, b);
    return dir / name;
  };
  EXPECT_EQ(editor.ReadAkiFile(dir / "missing.aki"), -2);
  // Three bytes cannot hold the magic, and 75 are one short of the whole record; each has its own
  // code, apart from that of a wrong magic.
  EXPECT_EQ(editor.ReadAkiFile(variant("three.aki", 3, false)), -3);
  EXPECT_EQ(editor.ReadAkiFile(variant("magic.aki", 76, true)), -4);
  EXPECT_EQ(editor.ReadAkiFile(variant("cut.aki", 75, false)), -5);
  EXPECT_FALSE(editor.saveEnabled);
}

TEST_F(AkiRewrite, SaveCodesAndNothingWrittenOnRefusal) {
  const std::filesystem::path path = Write(SampParmsWithEveryField(), 10);
  ASSERT_EQ(editor.ReadAkiFile(path), 0);
  editor.akiPath = path;
  const std::vector<uint8_t> before = ReadFileBytes(path);
  SampParmsFields fields = SampParmsToFields(editor.rec);

  // \"No\" ends the save while it is being prepared, so the fields are never checked.
  messages.answer = false;  // "No"
  EXPECT_EQ(Save(fields), -1);
  EXPECT_EQ(checks, 0);
  messages.answer = true;
  SampParmsFields refused = fields;
  refused.loudness = "51";
  EXPECT_EQ(Save(refused), -1);  // a field refused
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(editor.CommitSaveToFile(), -7);  // the file prepared was dropped
  EXPECT_EQ(ReadFileBytes(path), before);

  std::vector<uint8_t> spoiled = before;
  // One changed byte of the magic is enough for the save to turn the file down, even though the
  // editor read it without trouble before.
  spoiled[3] = 0;
  WriteFileBytes(path, spoiled);
  EXPECT_EQ(Save(fields), -5);
  // Two bytes are too few for the magic. The save's codes are not those of ReadAkiFile: a file
  // this short is -4 here and -3 there, a wrong magic -5 here and -4 there.
  WriteFileBytes(path, {0x5C, 0x2A});
  EXPECT_EQ(Save(fields), -4);
  std::filesystem::remove(path);
  EXPECT_EQ(Save(fields), -2);
  EXPECT_EQ(checks, 1);  // the fields are checked only for a file that can take them
  // None of the failed saves may leave a prepared file behind, and a save to a removed file must
  // not create it anew.
  EXPECT_EQ(editor.CommitSaveToFile(), -7);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace s9
