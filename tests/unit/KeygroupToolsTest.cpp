// SPDX-License-Identifier: GPL-3.0-or-later
// The keygroup tools on the editor's model: selection, deleting and resetting
// the selected rows, and the three layouts across the keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramEditorFixture.h"
#include "core/program/KeygroupTools.h"

namespace s9 {
namespace {

// Runs the keygroup tools straight on the editor model and checks the text they leave in the
// grid's cells, the cell they name as `current` in their result, and the messages gathered in
// `fe.messages`. Tests lay out fresh rows, in most cases toggle a selection and fill in the first
// selected row, then call a tool. The layouts take their start values from that first selected
// row, so the order of set-up matters: rows, selection, cell text, tool. Messages pile up within a
// test, so a later check must either expect none so far or clear them first. The Drumify variants
// share one parameterized body fed by a table of cases, while Octify and Midify have tests of
// their own.
constexpr const char* kNothingSelected =
    "Nothing selected...\nPress Ctrl and left-click keygroups to select them.";

class KeygroupToolsTest : public test::ProgramEditorFixture {
 protected:
  // `count` default keygroups named S1, S2, ...
  void Rows(int count) {
    // Names count from 1 while grid rows count from 0, so S1 sits in row 0. The delete test relies
    // on this to tell which rows survived.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back("S" + std::to_string(i + 1));
    }
    // Tests call this again half-way through to start over. The new layout has to replace the old
    // rows and come up with nothing selected, or the checks after a second call would see
    // leftovers.
    LayOut(names);
  }

  // Toggles rather than sets: a row that is already selected becomes unselected. Naming a row
  // twice, or calling this after a select-all, therefore takes it out of the selection.
  void Select(std::initializer_list<int> rows) {
    for (const int row : rows) {
      ToggleKeygroupSelection(model.grid, row);
    }
  }
};

// --- Selection --------------------------------------------------------------------------------

TEST_F(KeygroupToolsTest, TheSelectButtonFollowsTheSelectedCount) {
  // The caption depends on whether at least one row is selected, not on whether all are, so the
  // steps below pass through four, one and zero selected rows.
  Rows(4);
  EXPECT_EQ(SelectAllCaption(model.grid), "Select All");
  SelectAllButtonClick(model.grid);
  EXPECT_EQ(model.grid.SelectedCount(), 4);
  EXPECT_EQ(SelectAllCaption(model.grid), "Clear Selected");
  // The selection mark is part of the title cell's text, and the title number is the row index
  // plus one.
  EXPECT_EQ(Column(kRowTitleColumn), (std::vector<std::string>{"1 (selected)", "2 (selected)",
                                                               "3 (selected)", "4 (selected)"}));
  // Ctrl + click on all four rows, one by one.
  Select({0, 1, 2});
  // Three of the four rows were just toggled off. The one left is enough to keep the clearing
  // caption.
  EXPECT_EQ(SelectAllCaption(model.grid), "Clear Selected");
  Select({3});
  EXPECT_EQ(SelectAllCaption(model.grid), "Select All");
  EXPECT_EQ(Column(kRowTitleColumn), (std::vector<std::string>{"1", "2", "3", "4"}));

  // Outside the keygroup rows nothing changes.
  ToggleKeygroupSelection(model.grid, -1);
  // With four rows the valid indexes are 0 to 3, so -1 and 4 are the nearest misses on either
  // side.
  ToggleKeygroupSelection(model.grid, 4);
  EXPECT_EQ(model.grid.SelectedCount(), 0);

  // One selected row out of four is the case that tells the two button actions apart: the click
  // must empty the selection, not complete it to four.
  Select({1});
  SelectAllButtonClick(model.grid);  // reads "Clear Selected": clears
  EXPECT_EQ(model.grid.SelectedCount(), 0);
  SelectAllKeygroups(model.grid);
  ClearSelectedKeygroups(model.grid);
  EXPECT_EQ(model.grid.SelectedCount(), 0);
}

TEST_F(KeygroupToolsTest, DeletingTheSelectedRowsKeepsTheOthersAndTheLastKeygroup) {
  Rows(4);
  Select({1, 2});
  // The position passed in is row 0, column 3. Row 0 is not deleted, so the tool names no new
  // current cell.
  EXPECT_FALSE(DeleteSelectedKeygroups(model, GridPos{0, 3}).current.has_value());
  EXPECT_EQ(Column(kSoftNameColumn), (std::vector<std::string>{"S1", "S4"}));
  // Titles are renumbered after the deletion: S4 had title 4 and now has 2, while its name stays.
  EXPECT_EQ(Column(kRowTitleColumn), (std::vector<std::string>{"1", "2"}));

  Rows(4);
  SelectAllKeygroups(model.grid);
  // With every row selected the last one is spared, so S4 remains as row 0, still selected. Row 3
  // no longer exists, so the current cell moves to row 0 and keeps its column 9.
  EXPECT_EQ(DeleteSelectedKeygroups(model, GridPos{3, 9}).current, (GridPos{0, 9}));
  EXPECT_EQ(Column(kSoftNameColumn), std::vector<std::string>{"S4"});
  EXPECT_EQ(Column(kRowTitleColumn), std::vector<std::string>{"1 (selected)"});

  Rows(2);
  // Nothing is selected after the fresh layout, so this call must delete nothing and do so without
  // a message. It does not fall back to the current row, unlike the defaults tool.
  DeleteSelectedKeygroups(model, GridPos{0, 1});
  EXPECT_EQ(model.grid.RowCount(), 2);
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(KeygroupToolsTest, DefaultsGoToTheSelectedRowsOrElseTheCurrentOneNamesKept) {
  Rows(3);
  for (int row = 0; row < 3; ++row) {
    model.grid.SetCell(row, 9, "77");               // attack
    model.grid.SetCell(row, kLoudNameColumn, "L");  // a name of the user's
  }
  // No row is selected here, so the second argument, the current row, decides: only row 1 loses
  // its 77.
  SelectedKeygroupsSetDefaults(model, 1);
  EXPECT_EQ(Column(9), (std::vector<std::string>{"77", "0", "77"}));
  EXPECT_EQ(Column(kLoudNameColumn), (std::vector<std::string>{"L", "L", "L"}));
  EXPECT_EQ(Column(kSoftNameColumn), (std::vector<std::string>{"S1", "S2", "S3"}));

  // Now the selection wins over the current row. Rows 0 and 2 drop to 0, and row 1 already reads 0
  // from the call before, which is why the whole column ends up equal.
  Select({0, 2});
  SelectedKeygroupsSetDefaults(model, 1);
  EXPECT_EQ(Column(9), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(Column(kLoudNameColumn), (std::vector<std::string>{"L", "L", "L"}));
  // Resetting a row's values leaves its selection in place, so the same rows can be worked on
  // again.
  EXPECT_EQ(model.grid.SelectedCount(), 2);
  EXPECT_TRUE(fe.messages.empty());
}

// --- Layouts ------------------------------------------------------------------------------------

struct LayoutCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // letters, digits or underscores, as GoogleTest demands.
  const char* name;
  int rows;
  // Must not be empty, because the test body takes its front element, and must be in ascending
  // order, because that element has to be the topmost selected row and the results are matched by
  // position.
  std::vector<int> selected;
  const char* startKey;  // lower key of the first selected row
  const char* coarse;    // its coarse pitch
  const char* midi;      // its MIDI offset
  // What comes out, for the selected rows in order: lower key (= upper key),
  // coarse pitch. Rows past the end of these lists keep what they had.
  std::vector<const char*> keys;
  // Must be as long as `keys`, since the test indexes both lists with the same bound. Lists
  // shorter than `selected` describe a layout that stopped part-way, and empty ones a refusal that
  // changed nothing.
  std::vector<const char*> coarses;
  std::vector<std::string> messages;
  // The cell the tool should point the user to, or none. A message does not imply a cell: running
  // out of white keys names the row that got no key, while running out of black keys names
  // nothing.
  std::optional<GridPos> current;
};

// This class has the same name as the tool under test and hides it inside the unnamed namespace,
// so calls to the function have to be written `s9::Drumify`.
class Drumify : public KeygroupToolsTest,
                public ::testing::WithParamInterface<std::pair<DrumifyKeys, LayoutCase>> {};

TEST_P(Drumify, LaysTheSelectedRowsOutOneKeyEach) {
  const auto& [variant, c] = GetParam();
  Rows(c.rows);
  for (const int row : c.selected) {
    // `Select` takes an initializer list, which a vector cannot be turned into, so the rows are
    // toggled one at a time.
    Select({row});
  }
  const int first = c.selected.front();
  model.grid.SetCell(first, kLowerKeyColumn, c.startKey);
  model.grid.SetCell(first, kSoftCoarsePitchColumn, c.coarse);
  model.grid.SetCell(first, kMidiOffsetColumn, c.midi);
  // Taken after the start key is typed in, so a refused layout is compared with that text, such as
  // "H3", and not with the default key.
  const std::vector<std::string> before7 = Column(kLowerKeyColumn);

  const ToolResult result = s9::Drumify(model, variant);

  EXPECT_EQ(fe.messages, c.messages);
  EXPECT_EQ(result.current, c.current);
  for (std::size_t i = 0; i < c.selected.size(); ++i) {
    const int row = c.selected[i];
    SCOPED_TRACE(row);
    // Position in the selection, not the grid row, picks the expected key. With rows 1 and 3
    // selected, row 3 gets the second key, +3C#, so the unselected row between them uses up no
    // key.
    if (i < c.keys.size()) {
      EXPECT_EQ(model.grid.Cell(row, kLowerKeyColumn), c.keys[i]);
      EXPECT_EQ(model.grid.Cell(row, kUpperKeyColumn), c.keys[i]);
      EXPECT_EQ(model.grid.Cell(row, kSoftCoarsePitchColumn), c.coarses[i]);
      // Every row laid out gets the first selected row's offset. Text that is not a number counts
      // as 0, so "x" comes out as "0".
      EXPECT_EQ(model.grid.Cell(row, kMidiOffsetColumn), std::to_string(TextToIntDef(c.midi, 0)));
    } else {
      EXPECT_EQ(model.grid.Cell(row, kLowerKeyColumn), before7[static_cast<std::size_t>(row)]);
      // The upper key that fresh rows start with, so a row the layout did not reach still has it.
      EXPECT_EQ(model.grid.Cell(row, kUpperKeyColumn), "+8G");
    }
  }
}

// Both refusals quote the key as typed, so these texts belong to the cases starting at +3C and
// +3C# and must change along with them.
const char* const kRefuseHalfNote =
    "\"+3C\" is not a half-note (black) key!\nType in a semitone key for the first selected "
    "keygroup,\nsuch as \"0C#\" or \"3Eb\"";
const char* const kRefuseWholeNote =
    "\"+3C#\" is not a whole-note (white) key!\nType in a non-flat/non-sharp key for the first "
    "selected keygroup,\nsuch as \"0C\" or \"3E\"";

// Key 60 is +3C and key 127, the highest, is +8G. The expected coarse pitch is the first row's
// pitch plus 60 minus the key: +3F# is 66, giving -6, and a start pitch of 5 on +3C# gives 4. The
// advance check adds one semitone per row: five rows from +8E (124) would end at 128, one too
// many, while four end at 127 and pass. White keys from there are 124, 125 and 127, so the fourth
// row finds none.
INSTANTIATE_TEST_SUITE_P(
    Variants, Drumify,
    ::testing::Values(std::pair{DrumifyKeys::kEvery, LayoutCase{"semitones",
                                                                3,
                                                                {0, 1, 2},
                                                                "+3C",
                                                                "0",
                                                                "2",
                                                                {"+3C", "+3C#", "+3D"},
                                                                {"0", "-1", "-2"},
                                                                {},
                                                                {}}},
                      std::pair{DrumifyKeys::kEvery, LayoutCase{"coarse5",
                                                                3,
                                                                {0, 1, 2},
                                                                "+3C",
                                                                "5",
                                                                "2",
                                                                {"+3C", "+3C#", "+3D"},
                                                                {"5", "4", "3"},
                                                                {},
                                                                {}}},
                      std::pair{DrumifyKeys::kEvery, LayoutCase{"skipsUnselected",
                                                                5,
                                                                {1, 3},
                                                                "60",
                                                                "x",
                                                                "x",
                                                                {"+3C", "+3C#"},
                                                                {"0", "-1"},
                                                                {},
                                                                {}}},
                      std::pair{DrumifyKeys::kBlack, LayoutCase{"black",
                                                                3,
                                                                {0, 1, 2},
                                                                "+3C#",
                                                                "0",
                                                                "0",
                                                                {"+3C#", "+3Eb", "+3F#"},
                                                                {"-1", "-3", "-6"},
                                                                {},
                                                                {}}},
                      std::pair{DrumifyKeys::kBlack, LayoutCase{"blackRefusesWhite",
                                                                3,
                                                                {0, 1, 2},
                                                                "+3C",
                                                                "0",
                                                                "0",
                                                                {},
                                                                {},
                                                                {kRefuseHalfNote},
                                                                GridPos{0, kLowerKeyColumn}}},
                      std::pair{DrumifyKeys::kWhite, LayoutCase{"white",
                                                                4,
                                                                {0, 1, 2, 3},
                                                                "+3C",
                                                                "0",
                                                                "0",
                                                                {"+3C", "+3D", "+3E", "+3F"},
                                                                {"0", "-2", "-4", "-5"},
                                                                {},
                                                                {}}},
                      std::pair{DrumifyKeys::kWhite, LayoutCase{"whiteRefusesBlack",
                                                                2,
                                                                {0, 1},
                                                                "+3C#",
                                                                "0",
                                                                "0",
                                                                {},
                                                                {},
                                                                {kRefuseWholeNote},
                                                                GridPos{0, kLowerKeyColumn}}},
                      std::pair{DrumifyKeys::kEvery,
                                LayoutCase{"fillsToTheTop",
                                           5,
                                           {0, 1, 2, 3, 4},
                                           "123",
                                           "0",
                                           "0",
                                           {"+8Eb", "+8E", "+8F", "+8F#", "+8G"},
                                           {"-63", "-64", "-65", "-66", "-67"},
                                           {},
                                           {}}},
                      std::pair{
                          DrumifyKeys::kEvery,
                          LayoutCase{
                              "pastTheTop",
                              5,
                              {0, 1, 2, 3, 4},
                              "+8E",
                              "0",
                              "0",
                              {},
                              {},
                              {"Can't drumify all selected keygroups, max key is \"8B\"! Reduce "
                               "Low Key by 1 semitone(s)..."},
                              GridPos{0, kLowerKeyColumn}}},
                      std::pair{DrumifyKeys::kEvery,
                                LayoutCase{"noKey",
                                           2,
                                           {1},
                                           "H3",
                                           "0",
                                           "0",
                                           {},
                                           {},
                                           {"Invalid low-key in first selected row: \"H3\""},
                                           GridPos{1, kLowerKeyColumn}}},
                      // The limit counts semitones; the white and black keys run out
                      // part-way, and the rows changed so far stay changed.
                      std::pair{DrumifyKeys::kWhite, LayoutCase{"whiteRunsOut",
                                                                4,
                                                                {0, 1, 2, 3},
                                                                "+8E",
                                                                "0",
                                                                "0",
                                                                {"+8E", "+8F", "+8G"},
                                                                {"-64", "-65", "-67"},
                                                                {"Error: iKey > 127!"},
                                                                GridPos{3, kLowerKeyColumn}}},
                      std::pair{DrumifyKeys::kBlack, LayoutCase{"blackRunsOut",
                                                                3,
                                                                {0, 1, 2},
                                                                "+8Eb",
                                                                "0",
                                                                "0",
                                                                {"+8Eb", "+8F#"},
                                                                {"-63", "-66"},
                                                                {"Error: iKey > 127!"},
                                                                std::nullopt}}),
    [](const auto& info) { return std::string(info.param.second.name); });

TEST_F(KeygroupToolsTest, LayoutsNeedASelection) {
  Rows(3);
  s9::Drumify(model, DrumifyKeys::kEvery);
  OctifyKeygroups(model);
  MidifyKeygroups(model);
  // Three messages because three tools were called, one each. The 3 in the next check is the
  // number of rows, all still on their default lower key.
  EXPECT_EQ(fe.messages, std::vector<std::string>(3, kNothingSelected));
  EXPECT_EQ(Column(kLowerKeyColumn), std::vector<std::string>(3, "+0C"));
}

TEST_F(KeygroupToolsTest, OctifyGivesEachRowAnOctave) {
  Rows(4);
  Select({0, 1, 3});
  EXPECT_FALSE(OctifyKeygroups(model).current.has_value());
  // Octaves follow the order of selection, not the row index: row 3 is the third selected row and
  // gets octave 2. Row 2 is skipped and keeps its full range up to +8G.
  EXPECT_EQ(Column(kLowerKeyColumn), (std::vector<std::string>{"+0C", "+1C", "+0C", "+2C"}));
  EXPECT_EQ(Column(kUpperKeyColumn), (std::vector<std::string>{"+0B", "+1B", "+8G", "+2B"}));
  EXPECT_TRUE(fe.messages.empty());

  Rows(10);
  SelectAllKeygroups(model.grid);
  // A valid key in a later row must not be taken as the start. Counting still begins at row 0's
  // +0C.
  model.grid.SetCell(4, kLowerKeyColumn, "+3C");  // not the first selected row
  // +0C is key 24, so ten octaves would end at 24 + 120 - 1 = 143, which is 16 above 127. That
  // gives the figure in the message, and the whole layout is refused before any row changes.
  EXPECT_EQ(OctifyKeygroups(model).current, (GridPos{0, kLowerKeyColumn}));
  EXPECT_EQ(fe.messages, std::vector<std::string>{
                             "Can't octify all selected keygroups, max key is \"8B\"! Reduce Low "
                             "Key by 16 semitone(s)..."});
  EXPECT_EQ(model.grid.Cell(0, kUpperKeyColumn), "+8G");
}

TEST_F(KeygroupToolsTest, MidifyCopiesTheFirstSelectedOffset) {
  Rows(4);
  Select({1, 2});
  // Unlike Drumify, which reads such text as 0, Midify refuses it and points to the cell. The
  // valid 4 in the next selected row is not used instead.
  model.grid.SetCell(1, kMidiOffsetColumn, "x");
  model.grid.SetCell(2, kMidiOffsetColumn, "4");
  EXPECT_EQ(MidifyKeygroups(model).current, (GridPos{1, kMidiOffsetColumn}));
  EXPECT_EQ(fe.messages, std::vector<std::string>{
                             "Invalid midi-offset in first selected row: \"x\"\nMust be 0-15!"});
  EXPECT_EQ(Column(kMidiOffsetColumn), (std::vector<std::string>{"0", "x", "4", "0"}));

  fe.messages.clear();
  // The first value above the allowed range of 0 to 15. The messages were cleared just before, so
  // a count of one belongs to this call alone.
  model.grid.SetCell(1, kMidiOffsetColumn, "16");
  MidifyKeygroups(model);
  EXPECT_EQ(fe.messages.size(), 1u);

  fe.messages.clear();
  // The highest allowed value, with a leading space. The space is accepted on reading, and the
  // number is written back without it to the first selected row as well as to row 2, replacing the
  // 4 there.
  model.grid.SetCell(1, kMidiOffsetColumn, " 15");
  EXPECT_FALSE(MidifyKeygroups(model).current.has_value());
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(Column(kMidiOffsetColumn), (std::vector<std::string>{"0", "15", "15", "0"}));
}

}  // namespace
}  // namespace s9
