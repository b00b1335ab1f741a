// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's model without a window: the grid's columns read and
// written, header controls, building a program message from the grid and
// showing one, the first layout from the sampler's catalog, and the rows.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ProgramEditorFixture.h"
#include "core/codec/NoteNames.h"
#include "core/program/ProgramEditorModel.h"
#include "core/program/ProgramTransfer.h"
#include "support/SimMachine.h"

namespace s9 {
namespace {

using test::Logged;
using test::SimMachine;

// Checks the path between grid text and program message in both directions. KeygroupFromGui turns
// one row of cells into workingKeygroup and rewrites bad cells, and HeaderFromGui does the same
// for the header controls. ProgramFromGuiToTempArray combines both into message bytes, and
// ProgramFromTempArrayToGui fills grid and header from such bytes. Messages and log lines collect
// in fe, so a test that expects an exact list must clear it or count what came before. Where a
// sampler is needed it is simulated, and GetCatalogLists has to run before LayOutFirstKeygroups
// for its samples to become rows.
VirtualSampler SamplerWithSamples(const std::vector<std::string>& names) {
  VirtualSampler sampler;
  // Samples are added in the order of the names, and the rows of the first layout follow that
  // order. The sound data is 100 zeros, since the tests here look at names and counts.
  for (const std::string& name : names) {
    SampParms parms;
    CopyName(name, parms.name);
    parms.frequency = 22050;
    sampler.AddSample(parms, std::vector<int16_t>(100));
  }
  return sampler;
}

class KeygroupGridTest : public test::ProgramEditorFixture {};

// --- The column table ------------------------------------------------------------------

struct CellCase {
  // Index into kGridColumns. Columns 1 and 34 hold sample names and have no case here;
  // ABadSampleNameStopsTheRowAtTheNameCell covers them.
  int column;
  const char* typed;
  const char* shown;  // the cell after the row was read
  // Kept apart from the shown text because the two can differ: a Transpose cell showing 1 gives
  // flag bit 0.
  int value;          // the field the column sets
};

// The field each column writes, named independently of the column table.
int FieldOf(int column, const Keygroup& k) {
  // Reduces a flag to 0 or 1, so that a case can state the cell's own value: with 0x20 set,
  // bit(0x20) is 1, not 32.
  const auto bit = [&](uint8_t mask) { return (k.flags & mask) != 0 ? 1 : 0; };
  switch (column) {
    case 2:
      return k.softFilter;
    case 3:
      return k.softLoudness;
    // The coarse and fine cells feed one pitch field, so both columns return the total. A case
    // that types into one of them relies on the other holding 0 from the layout.
    case 4:
    case 5:
      return k.softPitch;
    case 6:
      return k.midiOffset;
    case 7:
      return k.lowerKey;
    case 8:
      return k.upperKey;
    case 9:
      return k.attack;
    case 10:
      return k.decay;
    case 11:
      return k.sustain;
    case 12:
      return k.release;
    case 13:
      return k.voiceOutput;
    case 14:
      return k.velocityThreshold;
    case 15:
      return k.filterVelocity;
    case 16:
      return k.filterKeyTracking;
    case 17:
      return k.attackVelocity;
    case 18:
      return k.velocityRelease;
    case 19:
      return k.loudnessVelocity;
    case 20:
      return k.pitchWarpVelocity;
    case 21:
      return k.pitchWarpOffset;
    case 22:
      return k.pitchWarpRecovery;
    case 23:
      return k.lfoBuildUp;
    case 24:
      return k.lfoRate;
    case 25:
      return k.lfoDepth;
    case 26:
      return k.aftertouchDepth;
    case 27:
      return k.modWheelDepth;
    case 28:
      return k.envelopeToFilter;
    case 29:
      return k.filterAttack;
    case 30:
      return k.filterDecay;
    case 31:
      return k.filterSustain;
    case 32:
      return k.filterRelease;
    case 33:
      return k.crossfadePoint;
    case 35:
      return k.loudFilter;
    case 36:
      return k.loudLoudness;
    case 37:
    case 38:
      return k.loudPitch;
    // The six switch columns map to the low flag bits from the top down, from 0x20 in column 39 to
    // 0x01 in column 44.
    case 39:
      return bit(0x20);
    case 40:
      return bit(0x10);
    case 41:
      return bit(0x08);
    case 42:
      return bit(0x04);
    case 43:
      return bit(0x02);
    case 44:
      return bit(0x01);  // the sampler's "transpose off"
    // Columns 0, 1 and 34 hold text and have no number to return. No entry in kCellCases expects
    // -1000, so a case for one of them would fail instead of passing by chance.
    default:
      return -1000;
  }
}

// Every column with text that is no number, then values in and out of range.
const CellCase kCellCases[] = {
    {2, "x", "99", 99},
    {3, "x", "+0", 0},
    {4, "x", "+0", 0},
    {5, "x", "+0", 0},
    {6, "x", "0", 0},
    {7, "x", "+0C", 24},
    {8, "x", "+8G", 127},
    {9, "x", "0", 0},
    {10, "x", "80", 80},
    {11, "x", "99", 99},
    {12, "x", "30", 30},
    {13, "x", "255", 255},
    {14, "x", "128", 128},
    {15, "x", "10", 10},
    {16, "x", "50", 50},
    {17, "x", "0", 0},
    {18, "x", "0", 0},
    {19, "x", "30", 30},
    {20, "x", "0", 0},
    {21, "x", "0", 0},
    {22, "x", "99", 99},
    {23, "x", "64", 64},
    {24, "x", "42", 42},
    {25, "x", "0", 0},
    {26, "x", "0", 0},
    {27, "x", "50", 50},
    {28, "x", "0", 0},
    {29, "x", "20", 20},
    {30, "x", "20", 20},
    {31, "x", "20", 20},
    {32, "x", "20", 20},
    {33, "x", "64", 64},
    {35, "x", "99", 99},
    {36, "x", "0", 0},
    {37, "x", "+0", 0},
    {38, "x", "+0", 0},
    {39, "x", "0", 0},
    {40, "x", "0", 0},
    {41, "x", "0", 0},
    {42, "x", "1", 1},
    {43, "x", "0", 0},
    {44, "x", "1", 0},
    // Letters in Attack give 0, in Decay 80.
    {9, "fast", "0", 0},
    {10, "slow", "80", 80},
    // The soft filter stops at 99, the loud one at 127.
    {2, "42", "42", 42},
    {2, "150", "99", 99},
    {2, "120", "99", 99},
    {35, "120", "120", 120},
    {35, "128", "99", 99},
    {3, "-50", "-50", -50},
    {3, "-51", "+0", 0},
    {18, "+50", "+50", 50},
    {13, "9", "9", 9},
    {13, "10", "255", 255},
    {13, "255", "255", 255},
    {14, "128", "128", 128},
    {14, "129", "128", 128},
    {6, "15", "15", 15},
    {6, "16", "0", 0},
    {33, " 127 ", " 127 ", 127},
    // Keys: names in any order, or key numbers; no range check in the names.
    {7, "+3C", "+3C", 60},
    {7, "60", "60", 60},
    {7, "C3", "C3", 60},
    {7, "-2C", "-2C", 0},
    {7, "+8B", "+0C", 24},
    {8, "c3", "+8G", 127},
    {8, "128", "+8G", 127},
    // Switches, Transpose inverted.
    {42, "0", "0", 0},
    {42, "7", "1", 1},
    {39, "1", "1", 1},
    {44, "1", "1", 0},
    {44, "0", "0", 1},
    {40, "1", "1", 1},
};

// Number cells are corrected, not refused: KeygroupFromGui returns 0 for bad text too and puts the
// default in both cell and field. The key cases fix the numbering as (octave + 2) * 12 plus the
// semitone. So +3C is 60 and +8G is 127, while +8B would be 131, past the top, and the lower key
// falls back to +0C, which is 24.
TEST_F(KeygroupGridTest, EachColumnReadsItsFieldAndReplacesABadCell) {
  for (const CellCase& c : kCellCases) {
    SCOPED_TRACE(std::to_string(c.column) + " \"" + c.typed + "\"");
    // A new layout for each case keeps a cell changed by the previous one out of this row.
    LayOut({"KICK"});
    model.grid.SetCell(0, c.column, c.typed);
    ASSERT_EQ(model.KeygroupFromGui(0), 0);
    // An accepted cell keeps its text as typed: " 127 " keeps its blanks, and "C3" is not
    // rewritten as "+3C".
    EXPECT_EQ(model.grid.Cell(0, c.column), c.shown);
    EXPECT_EQ(FieldOf(c.column, model.workingKeygroup), c.value);
  }
  EXPECT_TRUE(fe.messages.empty());
}

// A bad cell takes its column's default, and a keygroup the editor builds
// starts from KeygroupLoadDefaults. The two are written in different places;
// should they part, a row left blank would build a keygroup unlike a new one.
TEST_F(KeygroupGridTest, ARowOfBadCellsBuildsTheNewKeygroup) {
  Keygroup fresh;
  ASSERT_EQ(KeygroupLoadDefaults(fresh), 0);
  LayOut({"KICK"});
  for (int column = 1; column < kGridColumnCount; ++column) {
    // Name cells are skipped because "x" is a valid name and would be kept rather than replaced.
    if (kGridColumns[column].kind != CellKind::kName) {
      model.grid.SetCell(0, column, "x");
    }
  }
  // The whole keygroups are compared below, names included, so the names from the layout must give
  // way to those of the new keygroup.
  model.grid.SetCell(0, kSoftNameColumn, std::string(NameText(fresh.softName)));
  model.grid.SetCell(0, kLoudNameColumn, std::string(NameText(fresh.loudName)));
  ASSERT_EQ(model.KeygroupFromGui(0), 0);
  for (int column = 1; column < kGridColumnCount; ++column) {
    SCOPED_TRACE(std::string(kGridColumns[column].title[0]));
    if (kGridColumns[column].kind != CellKind::kName) {
      EXPECT_EQ(FieldOf(column, model.workingKeygroup), FieldOf(column, fresh));
      // badText is the cell's text and FieldOf gives the stored number, so both halves of a
      // default are checked. In column 44 they are "1" and 0.
      EXPECT_EQ(model.grid.Cell(0, column), kGridColumns[column].badText);
    }
  }
  EXPECT_EQ(model.workingKeygroup, fresh);
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(KeygroupGridTest, TheColumnTitlesAreThreeLinesEach) {
  // Unused title lines are empty strings, so the first line is filled even when the others are
  // not.
  EXPECT_EQ(kGridColumns[0].title, (std::array<std::string_view, 3>{"Keygroup", "", ""}));
  EXPECT_EQ(kGridColumns[5].title,
            (std::array<std::string_view, 3>{"SS Fine Pitch", "(+/- 99", "1/16 semitone)"}));
  EXPECT_EQ(kGridColumns[35].title, (std::array<std::string_view, 3>{"LS Filter", "", "(0-99)"}));
  EXPECT_EQ(kGridColumns[44].title,
            (std::array<std::string_view, 3>{"Transpose", "(0=Off", "1=On)"}));
}

// 1 and 20 give 1 * 16 + 20 = 36, shown again as 2 and 4. The split rounds toward zero, so both
// parts share the sign: -17 becomes -1 and -1, not -2 and 15. Coarse 127 with fine 99 would be
// 2131 and is held at 127 * 16 + 15 = 2047. A coarse -128 is out of range and counts as 0.
TEST_F(KeygroupGridTest, PitchIsCoarseTimesSixteenPlusFineAndShowsBackSplit) {
  struct Case {
    // The fine cell is the next column, which holds for the soft pair, 4 and 5, and for the loud
    // pair, 37 and 38.
    int coarseColumn;
    const char* coarse;
    const char* fine;
    int pitch;
    const char* coarseAfter;  // the cells once the keygroup is shown again
    const char* fineAfter;
  };
  const Case cases[] = {
      {4, "1", "20", 36, "2", "4"},
      {37, "1", "20", 36, "2", "4"},
      {4, "0", "-11", -11, "0", "-11"},
      {37, "-1", "-1", -17, "-1", "-1"},
      {4, "x", "5", 5, "0", "5"},
      {37, "1", "x", 16, "1", "0"},
      {4, "-128", "0", 0, "0", "0"},
      // Beyond 127 semitones and 15/16 the grid could not show the pitch as
      // a pair it reads back: the largest pitch is kept.
      {4, "127", "99", 2047, "127", "15"},
      {37, "-127", "-20", -2047, "-127", "-15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coarse) + "/" + c.fine);
    LayOut({"KICK"});
    model.grid.SetCell(0, c.coarseColumn, c.coarse);
    model.grid.SetCell(0, c.coarseColumn + 1, c.fine);
    ASSERT_EQ(model.KeygroupFromGui(0), 0);
    EXPECT_EQ(FieldOf(c.coarseColumn, model.workingKeygroup), c.pitch);
    // Writes workingKeygroup, just filled by KeygroupFromGui, back over the same row, so the cells
    // now hold the split form and no longer what was typed.
    ASSERT_EQ(model.KeygroupToGui(0, false), 0);
    EXPECT_EQ(model.grid.Cell(0, c.coarseColumn), c.coarseAfter);
    EXPECT_EQ(model.grid.Cell(0, c.coarseColumn + 1), c.fineAfter);
  }
}

TEST_F(KeygroupGridTest, ABadSampleNameStopsTheRowAtTheNameCell) {
  // In order: empty, eleven characters, blanks alone, a non-ASCII letter, a control character, and
  // DEL, which is 7-bit but not printable.
  const char* const badNames[] = {"", "ABCDEFGHIJK", "   ", "KICK\xC3\xA9", "TAB\tX", "\x7F"};
  for (const int column : {kSoftNameColumn, kLoudNameColumn}) {
    for (const char* name : badNames) {
      SCOPED_TRACE(std::to_string(column) + " \"" + name + "\"");
      // Messages pile up over the loop, and the check below wants exactly one.
      fe.messages.clear();
      LayOut({"KICK"});
      model.grid.SetCell(0, column, name);
      EXPECT_EQ(model.KeygroupFromGui(0), -1);
      EXPECT_EQ(fe.messages, std::vector<std::string>{"Name must be 1-10 ASCII characters!"});
      EXPECT_EQ(model.TakeAttention(), (EditorSpot{EditorSpot::Kind::kCell, 0, column}));
      // TakeAttention hands the spot over once and clears it, so a second call finds nothing.
      EXPECT_FALSE(model.TakeAttention().has_value());
    }
  }
}

TEST_F(KeygroupGridTest, NamesLoseTrailingBlanksAndKeepLeadingOnes) {
  LayOut({"KICK"});
  // The cut applies to the cell as well as to the field: eight characters go in and six remain.
  // The loud name below uses the full ten.
  model.grid.SetCell(0, kSoftNameColumn, "  KICK  ");
  model.grid.SetCell(0, kLoudNameColumn, "0123456789");
  ASSERT_EQ(model.KeygroupFromGui(0), 0);
  EXPECT_EQ(model.grid.Cell(0, kSoftNameColumn), "  KICK");
  EXPECT_EQ(NameText(model.workingKeygroup.softName), "  KICK");
  EXPECT_EQ(NameText(model.workingKeygroup.loudName), "0123456789");
}

TEST_F(KeygroupGridTest, TheHeaderControlsGiveTheHeaderAndBadNumbersBecomeZero) {
  LayOut({"KICK", "SNARE"});
  model.header.name = "PIANO  ";
  model.header.keyTilt = "-50";
  // One past the top of 127, so control and field both become 0.
  model.header.midiProgramNumber = "128";
  model.header.positionalCrossfade = true;
  model.header.enableProgramNumber = true;
  ASSERT_EQ(model.HeaderFromGui(), 0);
  // A reference, so after the second HeaderFromGui below it shows the new values without being
  // fetched again.
  const ProgramHeader& h = model.workingHeader;
  EXPECT_EQ(NameText(h.name), "PIANO");
  EXPECT_EQ(h.keyTilt, -50);
  EXPECT_EQ(h.midiProgramNumber, 0);
  EXPECT_EQ(model.header.midiProgramNumber, "0");
  EXPECT_EQ(h.positionalCrossfade, 1);
  // This switch is stored as 255 when on, unlike the crossfade switch above, which is stored as 1.
  EXPECT_EQ(h.midiProgramEnable, 255);
  EXPECT_EQ(h.keygroupCount, 2);

  // -50 was accepted above; 51 lies outside the range and is replaced by 0 in control and field.
  model.header.keyTilt = "51";
  model.header.midiProgramNumber = "127";
  model.header.enableProgramNumber = false;
  ASSERT_EQ(model.HeaderFromGui(), 0);
  EXPECT_EQ(model.header.keyTilt, "0");
  EXPECT_EQ(h.keyTilt, 0);
  EXPECT_EQ(h.midiProgramNumber, 127);
  EXPECT_EQ(h.midiProgramEnable, 0);

  for (const char* name : {"", "   ", "ABCDEFGHIJK", "PI\xC3\xA0NO"}) {
    model.header.name = name;
    EXPECT_EQ(model.HeaderFromGui(), -1);
    EXPECT_EQ(model.TakeAttention(), EditorSpot{EditorSpot::Kind::kNameBox});
  }
  // One message for each of the four bad names and none for the bad numbers before them, which
  // were corrected silently.
  EXPECT_EQ(fe.messages, std::vector<std::string>(4, "Name must be 1-10 ASCII characters!"));
}

// --- Building and showing whole programs -------------------------------------------

// The message as the editor builds it from what it shows: the undefined and
// reserved fields take their defaults, and flags bits 6 and 7 (not shown)
// are 0.
std::vector<uint8_t> AsTheEditorBuildsIt(std::span<const uint8_t> message) {
  ProgramHeader header;
  std::vector<Keygroup> keygroups;
  // EXPECT and not ASSERT: a fatal GoogleTest assertion returns without a value, which does not
  // compile in a function that returns a vector.
  EXPECT_EQ(ReadProgramMessage(message, header, keygroups), 0);
  ProgramHeader defaults;
  HeaderLoadDefaults(defaults, static_cast<int>(keygroups.size()));
  // These fields have no cell or control, so their values are lost once a program is shown. The
  // expected message must lose them too.
  header.Undefined1 = defaults.Undefined1;
  header.Undefined2 = defaults.Undefined2;
  header.Undefined3 = defaults.Undefined3;
  header.Undefined4 = defaults.Undefined4;
  header.Undefined5 = defaults.Undefined5;
  header.Reserved1 = defaults.Reserved1;
  header.Reserved2 = defaults.Reserved2;
  header.Reserved3 = defaults.Reserved3;
  header.Reserved4 = defaults.Reserved4;
  Keygroup kgDefaults;
  KeygroupLoadDefaults(kgDefaults);
  for (Keygroup& kg : keygroups) {
    kg.Undefined1 = kgDefaults.Undefined1;
    kg.Undefined2 = kgDefaults.Undefined2;
    kg.Undefined3 = kgDefaults.Undefined3;
    kg.Undefined4 = kgDefaults.Undefined4;
    kg.Undefined5 = kgDefaults.Undefined5;
    // Keeps the six bits that have a switch column. FullProgram sets 0xC0 in its keygroups, so
    // without this step the comparison would fail for them.
    kg.flags &= 0x3F;
  }
  // The length depends on the keygroup count, which is kept, and not on the field values changed
  // above.
  std::vector<uint8_t> out(message.size());
  EXPECT_EQ(BuildProgramMessage(header, keygroups, message[kProgramNumberOffset], out),
            static_cast<int>(message.size()));
  return out;
}

// 32 keygroups with every field away from its default, the undefined ones too.
std::vector<uint8_t> FullProgram() {
  ProgramHeader h;
  HeaderLoadDefaults(h, 32);
  // The leading blank is part of the test: it must survive being shown and built again.
  CopyName(" BIG KIT", h.name);
  h.Undefined1 = 0xCAFEBABE;
  h.Undefined2 = 0x0102;
  h.keyTilt = -37;
  h.Undefined3 = 0x1234;
  h.Undefined4 = 0x7F;
  h.positionalCrossfade = 1;
  h.Reserved1 = 3;
  h.Undefined5 = 0xABCD;
  h.midiProgramNumber = 127;
  h.midiProgramEnable = kMidiProgramEnabled;
  h.Reserved2 = 0xFFFF;
  h.Reserved3 = 0x01020304;
  h.Reserved4 = 0x80000000;
  std::vector<Keygroup> kgs;
  for (int k = 0; k < 32; ++k) {
    // u rises with the keygroup index and s falls, so a value that lands in the wrong row shows
    // up. The offsets decide where the values end: u(96) reaches 127 at k = 31, s(-16) goes down
    // to -47, and s(50) goes down to 19.
    const auto u = [k](int offset) { return static_cast<uint8_t>(k + offset); };
    const auto s = [k](int offset) { return static_cast<int8_t>(offset - k); };
    Keygroup kg;
    // u adds k once more, so the keys are 4k and 4k + 2: 0 and 2 for the first keygroup, 124 and
    // 126 for the last. The ranges do not overlap and stay below 128.
    kg.lowerKey = u(k * 3);
    kg.upperKey = u(k * 3 + 2);
    // 4k again, except that the first keygroup takes the constant for off, so that this value
    // makes the round trip as well.
    kg.velocityThreshold = k == 0 ? kVelocityThresholdOff : u(k * 3);
    kg.attack = u(1);
    kg.decay = u(2);
    kg.sustain = u(3);
    kg.release = u(4);
    kg.filterVelocity = u(5);
    kg.filterKeyTracking = u(6);
    kg.attackVelocity = u(7);
    kg.velocityRelease = s(16);
    kg.loudnessVelocity = u(8);
    kg.pitchWarpVelocity = u(9);
    kg.pitchWarpOffset = s(-16);
    kg.pitchWarpRecovery = u(10);
    kg.lfoBuildUp = u(11);
    kg.lfoRate = u(12);
    kg.lfoDepth = u(13);
    kg.flags = static_cast<uint8_t>(k * 5) | 0xC0;  // bits 6 and 7 are not shown
    // Outputs 0 to 9 in turn, then the value for all outputs, which falls on k = 10 and k = 21.
    kg.voiceOutput = k % 11 == 10 ? kVoiceOutputAll : static_cast<uint8_t>(k % 11);
    kg.midiOffset = static_cast<uint8_t>(k % 16);
    kg.aftertouchDepth = u(14);
    kg.modWheelDepth = u(15);
    kg.envelopeToFilter = s(20);
    CopyName("SOFT " + std::to_string(k), kg.softName);
    kg.filterAttack = u(16);
    kg.filterDecay = u(17);
    kg.filterSustain = u(18);
    kg.filterRelease = u(19);
    kg.crossfadePoint = u(96);
    kg.Undefined1 = 0xEE;
    kg.Undefined2 = 0x1111;
    // Runs from -592 to 555, so both signs occur and most values need a fine part as well as a
    // coarse one.
    kg.softPitch = static_cast<int16_t>((k - 16) * 37);
    kg.softFilter = u(20);
    kg.softLoudness = s(25);
    CopyName(" LOUD-" + std::to_string(k), kg.loudName);
    kg.Undefined3 = 0xDEADBEEF;
    kg.Undefined4 = static_cast<uint32_t>(k);
    // Goes down to -1891, which the grid shows as -118 and -3, still inside the limit of -2047.
    kg.loudPitch = static_cast<int16_t>(-61 * k);
    kg.loudFilter = u(96);
    kg.loudLoudness = s(50);
    kg.Undefined5 = 0xFFFF;
    kgs.push_back(kg);
  }
  std::vector<uint8_t> out(kMaxProgramMessageLength);
  // The buffer is sized for the largest program, and 32 keygroups must fill it to the last byte.
  // 42 is the program number, which the round trip reads back from the message.
  EXPECT_EQ(BuildProgramMessage(h, kgs, 42, out), static_cast<int>(out.size()));
  return out;
}

TEST_F(KeygroupGridTest, AProgramShownAndBuiltAgainGivesTheSameMessage) {
  SimMachine sim;
  Catalog catalog;
  ASSERT_EQ(sim.machine.GetCatalog(false, false, catalog), 0);
  std::vector<std::vector<uint8_t>> programs;
  for (const NamedIndex& program : catalog.programs) {
    const int length = GetProgram(sim.machine, program.index);
    ASSERT_GT(length, 0);
    // Copied out before the next request and cut to the length GetProgram returned.
    programs.emplace_back(sim.machine.Received().begin(), sim.machine.Received().begin() + length);
  }
  ASSERT_EQ(programs.size(), 2u);
  // Brings in the full 32 keygroups, set flag bits 6 and 7, and undefined fields away from their
  // defaults.
  programs.push_back(FullProgram());

  for (const std::vector<uint8_t>& message : programs) {
    SCOPED_TRACE(message.size());
    ASSERT_EQ(model.ProgramFromTempArrayToGui(message), 0);
    std::vector<uint8_t> built(kMaxProgramMessageLength);
    // The program number comes from the caller and not from the grid or header controls. Taking it
    // from the message lets the bytes match.
    const int length = model.ProgramFromGuiToTempArray(message[kProgramNumberOffset], built);
    ASSERT_EQ(length, static_cast<int>(message.size()));
    // The buffer has room for 32 keygroups, so what lies past the returned length must go before
    // whole vectors are compared.
    built.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(built, AsTheEditorBuildsIt(message));
    EXPECT_EQ(CheckProgramMessage(built), ProgramMessageCheck::kOk);
  }
  // The demo programs hold the defaults there: they come back byte for byte.
  EXPECT_EQ(AsTheEditorBuildsIt(programs[0]), programs[0]);
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(KeygroupGridTest, AShownProgramReplacesTheRowsAndTheHeaderControls) {
  LayOut({"A", "B", "C", "D"});
  // Selected on purpose: loading a program must drop the old marks along with the old rows.
  model.grid.SetSelected(1, true);
  const std::vector<uint8_t> message = FullProgram();
  ASSERT_EQ(model.ProgramFromTempArrayToGui(message), 0);
  EXPECT_EQ(model.grid.RowCount(), 32);
  EXPECT_EQ(model.grid.SelectedCount(), 0);
  EXPECT_EQ(model.grid.Cell(1, kRowTitleColumn), "2");
  EXPECT_EQ(model.grid.Cell(31, kRowTitleColumn), "32");
  EXPECT_EQ(model.grid.Cell(1, kLoudNameColumn), " LOUD-1");
  EXPECT_EQ(model.header.name, " BIG KIT");
  EXPECT_EQ(model.header.keyTilt, "-37");
  EXPECT_EQ(model.header.midiProgramNumber, "127");
  EXPECT_TRUE(model.header.positionalCrossfade);
  EXPECT_TRUE(model.header.enableProgramNumber);
}

TEST_F(KeygroupGridTest, AMessageWithoutOneTo32WholeKeygroupsChangesNothing) {
  LayOut({"KICK", "SNARE"});
  model.header.name = "MINE";
  // A copy, not a reference, because the cells are compared with it after the failed calls.
  const KeygroupGrid before = model.grid;

  std::vector<uint8_t> message = FullProgram();
  // One above the maximum and one below the minimum. The rest of the message stays whole, so the
  // count alone causes the -2.
  for (const uint8_t count : {33, 0}) {
    std::vector<uint8_t> changed = message;
    EncodeByte(count, &changed[kKeygroupCountOffset]);
    EXPECT_EQ(model.ProgramFromTempArrayToGui(changed), -2);
  }
  message.resize(ProgramMessageLength(32) - 3);  // the last keygroup cut short
  EXPECT_EQ(model.ProgramFromTempArrayToGui(message), -2);

  EXPECT_EQ(model.grid.RowCount(), 2);
  for (int column = 0; column < kGridColumnCount; ++column) {
    EXPECT_EQ(model.grid.Cell(1, column), before.Cell(1, column));
  }
  EXPECT_EQ(model.header.name, "MINE");
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(KeygroupGridTest, AFailedBuildLeavesTheBufferAndKeepsTheRowsAlreadyCorrected) {
  LayOut({"KICK", "SNARE", "HAT"});
  model.header.name = "KIT";
  // 150 is out of range for the soft filter in rows 0 and 2, and the failing name sits between
  // them. After the build row 0 reads 99 and row 2 still 150, which shows that rows are read in
  // order and that reading stops at the failure.
  model.grid.SetCell(0, 2, "150");
  model.grid.SetCell(1, kLoudNameColumn, "");
  model.grid.SetCell(2, 2, "150");
  // Filled with 0xAA so that a write during a failed build shows.
  std::vector<uint8_t> buffer(kMaxProgramMessageLength, 0xAA);

  EXPECT_EQ(model.ProgramFromGuiToTempArray(0, buffer), -1);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Name must be 1-10 ASCII characters!"});
  EXPECT_EQ(model.TakeAttention(), (EditorSpot{EditorSpot::Kind::kCell, 1, kLoudNameColumn}));
  EXPECT_EQ(buffer, std::vector<uint8_t>(kMaxProgramMessageLength, 0xAA));
  EXPECT_EQ(model.grid.Cell(0, 2), "99");
  EXPECT_EQ(model.grid.Cell(2, 2), "150");

  // A buffer too small for the program is never written.
  model.grid.SetCell(1, kLoudNameColumn, "SNARE");
  // One byte short. The names are valid by now, so the size is what gives -2, a different result
  // from the -1 for a bad name.
  std::vector<uint8_t> small(ProgramMessageLength(3) - 1, 0xAA);
  EXPECT_EQ(model.ProgramFromGuiToTempArray(0, small), -2);
  EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0xAA));

  EXPECT_EQ(model.ProgramFromGuiToTempArray(7, buffer), static_cast<int>(ProgramMessageLength(3)));
  EXPECT_EQ(buffer[kProgramNumberOffset], 7);
  // The buffer is larger than three keygroups need, so the check gets just the part that holds the
  // message.
  EXPECT_EQ(CheckProgramMessage(std::span(buffer).first(ProgramMessageLength(3))),
            ProgramMessageCheck::kOk);
}

TEST_F(KeygroupGridTest, TheUndefinedFieldsAreLoggedWhenAskedFor) {
  LayOut({"KICK"});
  model.header.name = "KIT";
  model.ShowUndefined = true;
  std::vector<uint8_t> buffer(kMaxProgramMessageLength);
  // With ShowUndefined on, the build also logs the message in hex. 225 is 14 * 16 + 1, so a
  // fifteenth line holds the closing F7 alone.
  ASSERT_EQ(model.ProgramFromGuiToTempArray(5, buffer), 225);
  // 225 bytes, sixteen to a line.
  ASSERT_EQ(fe.lines.size(), 15u);
  EXPECT_EQ(fe.lines[0], "F0 47 00 09 40 05 00 4B 00 49 00 54 00 20 00 20 ");
  EXPECT_EQ(fe.lines[14], "F7 ");

  // Drops the hex lines, as the next call logs in another form: one entry for the header and one
  // for the keygroup.
  fe.lines.clear();
  ASSERT_EQ(model.ProgramFromTempArrayToGui(std::span(buffer).first(225)), 0);
  EXPECT_EQ(fe.lines,
            (std::vector<std::string>{
                "\r\nUndefined/Reserved Fields, Header\r\n\r\nUndefined1 (DD 27): 0"
                "\r\nUndefined2 (DW 35): 0\r\nUndefined3 (DW 43): 50302\r\nUndefined4 (DB 47): 0"
                "\r\nUndefined5 (DW 55): 0\r\nReserved1 (DB 51): 255\r\nReserved2 (DW 63): 0"
                "\r\nReserved3 (DD 67): 0\r\nReserved4 (DD 75): 0",
                "\r\nUndefined/Reserved Fields, Keygroup 1\r\n\r\nUndefined1 (DB 78): 0"
                "\r\nUndefined2 (DW 80): 50372\r\nUndefined3 (DD 112): 0"
                "\r\nUndefined4 (DD 120): 0\r\r\nUndefined5 (DW 136): 0"}));
}

// --- The first layout ---------------------------------------------------------------------

TEST_F(KeygroupGridTest, TheEditorOpensWithOneKeygroupPerSampleOnTheSampler) {
  SimMachine sim(SamplerWithSamples({"KICK", "SNARE", "HAT"}));
  // Fills SampleData, which the layout on the next line turns into rows.
  ASSERT_EQ(model.GetCatalogLists(sim.machine), 0);
  model.LayOutFirstKeygroups();
  EXPECT_EQ(Column(kRowTitleColumn), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(kSoftNameColumn), (std::vector<std::string>{"KICK", "SNARE", "HAT"}));
  EXPECT_EQ(Column(kLoudNameColumn), (std::vector<std::string>{"KICK", "SNARE", "HAT"}));
  // The samples are not spread over the keys: the three rows all cover the full range from +0C to
  // +8G.
  EXPECT_EQ(Column(kLowerKeyColumn), std::vector<std::string>(3, "+0C"));
  EXPECT_EQ(Column(kUpperKeyColumn), std::vector<std::string>(3, "+8G"));
  // Every other cell holds the keygroup defaults.
  const auto& cells = model.grid.RowAt(0).cells;
  // The list has 45 entries, from the title in column 0 to Transpose in column 44. The sample name
  // stands in columns 1 and 34.
  EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.end()),
            (std::vector<std::string>{"1",  "KICK", "99", "0",  "0",   "0",   "0",  "+0C",  "+8G",
                                      "0",  "80",   "99", "30", "255", "128", "10", "50",   "0",
                                      "0",  "30",   "0",  "0",  "99",  "64",  "42", "0",    "0",
                                      "50", "0",    "20", "20", "20",  "20",  "64", "KICK", "99",
                                      "0",  "0",    "0",  "0",  "0",   "0",   "1",  "0",    "1"}));
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_TRUE(fe.lines.empty());
}

TEST_F(KeygroupGridTest, WithoutASamplerTheEditorOpensWithOneNewSample) {
  SimMachine sim(SamplerWithSamples({"KICK"}));
  // The machine does hold KICK, so the "NewSamp 00" row below comes from the lost catalog reply
  // and not from an empty sampler.
  sim.sampler.AddFault(Fault{FaultKind::kNoReply, kFuncRequestCatalog, 0});
  EXPECT_EQ(model.GetCatalogLists(sim.machine), -1);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Timeout receiving catalog!"});
  EXPECT_FALSE(model.SampleData.has_value());
  model.LayOutFirstKeygroups();
  EXPECT_EQ(Column(kSoftNameColumn), std::vector<std::string>{"NewSamp 00"});
  EXPECT_EQ(Column(kLoudNameColumn), std::vector<std::string>{"NewSamp 00"});
  EXPECT_EQ(Column(kRowTitleColumn), std::vector<std::string>{"1"});

  // An empty sampler gives the same single row.
  model.SampleData = std::vector<NamedIndex>{};
  model.LayOutFirstKeygroups();
  EXPECT_EQ(Column(kSoftNameColumn), std::vector<std::string>{"NewSamp 00"});
}

TEST_F(KeygroupGridTest, MoreThan32SamplesGive32KeygroupsAndALogLine) {
  std::vector<std::string> names;
  // The names run from SAMPLE 10 to SAMPLE 49, so row 31 must be SAMPLE 41, and SAMPLE 42 is the
  // first one left out.
  for (int i = 0; i < 40; ++i) {
    names.push_back("SAMPLE " + std::to_string(10 + i));
  }
  SimMachine sim(SamplerWithSamples(names));
  ASSERT_EQ(model.GetCatalogLists(sim.machine), 0);
  ASSERT_EQ(model.SampleData->size(), 40u);
  model.LayOutFirstKeygroups();
  EXPECT_EQ(model.grid.RowCount(), 32);
  EXPECT_EQ(model.grid.Cell(31, kSoftNameColumn), "SAMPLE 41");
  EXPECT_EQ(fe.lines, std::vector<std::string>{
                          "40 samples on the machine, more than a program's 32 keygroups: "
                          "keygroups were made for the first 32 samples; the samples from "
                          "\"SAMPLE 42\" on were left out."});
  model.header.name = "ALL";
  std::vector<uint8_t> buffer(kMaxProgramMessageLength);
  // 32 keygroups are the most a program holds, so the message has exactly the maximum length.
  EXPECT_EQ(model.ProgramFromGuiToTempArray(0, buffer), static_cast<int>(kMaxProgramMessageLength));
}

TEST_F(KeygroupGridTest, TheNameBoxOffersTheFirstFreeNewProgName) {
  // Without a program list the result is -2, but a name is still offered.
  EXPECT_EQ(model.RefreshProgramsInComboBox(), -2);
  EXPECT_EQ(model.header.name, "NewProg 00");

  // 00 and 01 are taken. The entry in small letters does not block 02, since the comparison
  // respects case.
  model.ProgramData = Names({"NewProg 00", "PIANO", "NewProg 01", "newprog 02"});
  EXPECT_EQ(model.RefreshProgramsInComboBox(), 0);
  EXPECT_EQ(model.header.name, "NewProg 02");
  EXPECT_EQ(model.header.nameItems, *model.ProgramData);

  std::vector<std::string> taken;
  // Takes 00 to 98. The search then gives up with -1 and an empty name, so 99 is not offered.
  for (int i = 0; i < 99; ++i) {
    taken.push_back((i < 10 ? "NewProg 0" : "NewProg ") + std::to_string(i));
  }
  model.ProgramData = Names(taken);
  EXPECT_EQ(model.RefreshProgramsInComboBox(), -1);
  EXPECT_EQ(model.header.name, "");
  EXPECT_EQ(fe.messages, std::vector<std::string>{
                             "\"NewProg XX\" out of names - delete some on target machine!"});
}

// --- Rows ------------------------------------------------------------------------------------

TEST_F(KeygroupGridTest, AddingCopiesTheCurrentRowUpTo32) {
  LayOut({"KICK", "SNARE"});
  model.grid.SetSelected(0, true);
  // The copy goes to the end, not beside its source, and carries the selection with it. Its title
  // is made anew from the new position.
  model.AddKeygroup(0);
  ASSERT_EQ(model.grid.RowCount(), 3);
  EXPECT_EQ(Column(kRowTitleColumn),
            (std::vector<std::string>{"1 (selected)", "2", "3 (selected)"}));
  EXPECT_EQ(model.grid.Cell(2, kSoftNameColumn), "KICK");
  EXPECT_TRUE(model.grid.CanRemove());

  // CanAdd must turn false at 32, or this loop would not end, because AddKeygroup adds no row
  // beyond that.
  while (model.grid.CanAdd()) {
    model.AddKeygroup(1);
  }
  EXPECT_EQ(model.grid.RowCount(), 32);
  EXPECT_TRUE(fe.messages.empty());
  // The model checks the limit itself and reports it, even when the caller has not asked CanAdd.
  model.AddKeygroup(1);
  EXPECT_EQ(model.grid.RowCount(), 32);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Keygroup limit: 32"});
}

TEST_F(KeygroupGridTest, RemovingKeepsOneKeygroupAndMovesTheCurrentRowUp) {
  LayOut({"KICK", "SNARE", "HAT"});
  // The result is the row that becomes current: removing the last row, 2, gives 1, and removing
  // row 0 gives 0, as there is none above it.
  EXPECT_EQ(model.RemoveKeygroup(2), 1);
  EXPECT_EQ(Column(kSoftNameColumn), (std::vector<std::string>{"KICK", "SNARE"}));
  EXPECT_EQ(model.RemoveKeygroup(0), 0);
  EXPECT_EQ(Column(kSoftNameColumn), std::vector<std::string>{"SNARE"});
  EXPECT_EQ(Column(kRowTitleColumn), std::vector<std::string>{"1"});
  EXPECT_FALSE(model.grid.CanRemove());
  // With one row left nothing is removed, and the result is still a valid row index.
  EXPECT_EQ(model.RemoveKeygroup(0), 0);
  EXPECT_EQ(model.grid.RowCount(), 1);
}

TEST_F(KeygroupGridTest, ADraggedRowTakesItsSelectionAlongAndTitlesAreRenumbered) {
  LayOut({"KICK", "SNARE", "HAT"});
  model.grid.SetSelected(0, true);
  // The second argument is the row's final index: KICK leaves 0, the other two move up by one, and
  // it lands at 2.
  model.MoveKeygroup(0, 2);
  EXPECT_EQ(Column(kSoftNameColumn), (std::vector<std::string>{"SNARE", "HAT", "KICK"}));
  EXPECT_EQ(Column(kRowTitleColumn), (std::vector<std::string>{"1", "2", "3 (selected)"}));
  // Moving up works the same way: KICK goes to 1 and HAT is pushed down to 2. The mark follows the
  // row, while the number follows the position.
  model.MoveKeygroup(2, 1);
  EXPECT_EQ(Column(kSoftNameColumn), (std::vector<std::string>{"SNARE", "KICK", "HAT"}));
  EXPECT_EQ(Column(kRowTitleColumn), (std::vector<std::string>{"1", "2 (selected)", "3"}));
}

}  // namespace
}  // namespace s9
