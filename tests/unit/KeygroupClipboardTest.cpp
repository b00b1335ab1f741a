// SPDX-License-Identifier: GPL-3.0-or-later
// A keygroup row as clipboard text and back: the comma text both ways, the
// marker that keeps other text out, and what a paste does to the row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramEditorFixture.h"
#include "core/program/KeygroupClipboard.h"
#include "core/program/KeygroupTools.h"
#include "core/program/ProgramEditorModel.h"

namespace s9 {
namespace {

// Pins down the text form of a keygroup row, from the comma text functions up to copy and paste.
// CopyKeygroupText produces the text that PasteKeygroupText expects back, so the two must agree on
// marker, column order and quoting. A paste stores cells as they come, and a bad or missing value
// shows up later, when ProgramFromGuiToTempArray reads the row. Text that does not begin with the
// marker item is refused, and so is a row outside the grid.
class KeygroupClipboardTest : public test::ProgramEditorFixture {};

TEST(CommaText, SplitsAsItIsWritten) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},
      {",a", {"", "a"}},
      {"  \t a , b ", {"a", "b"}},
      {"ab cd,e", {"ab", "cd", "e"}},  // a blank ends an unquoted item
      {"\"x \"\"y\"\"\",z", {"x \"y\"", "z"}},
      {"\"a,b\"", {"a,b"}},
      {"\"open", {"open"}},
      {"\"\",x", {"", "x"}},
      {"\xC3\xA9t\xC3\xA9,b", {"\xC3\xA9t\xC3\xA9", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitCommaText(c.text), c.items);
  }
  // The length is given by hand because a view of the plain literal would end at the zero byte.
  // Here all six characters reach the splitter, which stops at the zero itself and drops ",c".
  EXPECT_EQ(SplitCommaText(std::string_view("a,b\0,c", 6)), (std::vector<std::string>{"a", "b"}));

  const std::vector<std::string> items = {"plain",      "",          "a b",  "a,b",
                                          "say \"hi\"", "tab\there", "+3C#", "\xC3\xA9"};
  // Blanks, commas, quotes and tabs put an item in quotes, and an inner quote is doubled. Empty
  // items, signs, sharps and non-ASCII letters stay bare.
  EXPECT_EQ(CommaText(items),
            "plain,,\"a b\",\"a,b\",\"say \"\"hi\"\"\",\"tab\there\",+3C#,\xC3\xA9");
  EXPECT_EQ(SplitCommaText(CommaText(items)), items);
}

TEST_F(KeygroupClipboardTest, ARowIsCopiedAsTheMarkerAndItsCells) {
  LayOut({"KICK", "NewSamp 00"});
  SelectAllKeygroups(model.grid);
  // The marker is followed by 44 items, columns 1 to 44. The row title is left out, so the
  // selection set above does not reach the text.
  EXPECT_EQ(CopyKeygroupText(model.grid, 0),
            "83059138S950,KICK,99,0,0,0,0,+0C,+8G,0,80,99,30,255,128,10,50,0,0,30,0,0,99,64,42,"
            "0,0,50,0,20,20,20,20,64,KICK,99,0,0,0,0,0,0,1,0,1");
  const std::string quoted = CopyKeygroupText(model.grid, 1);
  EXPECT_EQ(quoted.substr(0, 26), "83059138S950,\"NewSamp 00\",");
  EXPECT_NE(quoted.find(",64,\"NewSamp 00\",99,"), std::string::npos);
  EXPECT_EQ(CopyKeygroupText(model.grid, 2), "");
}

TEST_F(KeygroupClipboardTest, APastedRowTakesTheCellsKeepsItsNumberAndLosesItsSelection) {
  LayOut({"A", "B", "C", "D", "E"});
  model.grid.SetCell(1, 2, "a,b");  // typed, not checked yet
  model.grid.SetCell(1, 3, "x y");
  model.grid.SetCell(1, 9, "\"q\"");
  model.grid.SetCell(1, kLoudNameColumn, "LOUD ONE");
  model.grid.SetSelected(4, true);
  const std::string text = CopyKeygroupText(model.grid, 1);

  ASSERT_TRUE(PasteKeygroupText(model.grid, 4, text));
  // Starts at 1 because column 0 is the row title, which belongs to the position and not to the
  // text.
  for (int column = 1; column < kGridColumnCount; ++column) {
    EXPECT_EQ(model.grid.Cell(4, column), model.grid.Cell(1, column)) << column;
  }
  EXPECT_EQ(model.grid.Cell(4, kRowTitleColumn), "5");
  EXPECT_FALSE(model.grid.Selected(4));
  EXPECT_EQ(model.grid.SelectedCount(), 0);
  // Into a second editor, here another model.
  ProgramEditorModel other(fe);
  ASSERT_TRUE(PasteKeygroupText(other.grid, 0, text));
  EXPECT_EQ(other.grid.Cell(0, 2), "a,b");
  EXPECT_EQ(other.grid.Cell(0, kRowTitleColumn), "1");
}

TEST_F(KeygroupClipboardTest, OtherTextChangesNothing) {
  LayOut({"KICK"});
  const std::string before = CopyKeygroupText(model.grid, 0);
  // Near misses among these: a small s, the marker with no comma after it, a blank before it, one
  // character too many. The match is exact, without trimming or case folding.
  for (const char* text : {"hello, world", "83059138s950,KICK,99", "83059138S950", "",
                           " 83059138S950,KICK", "83059138S9500,KICK"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PasteKeygroupText(model.grid, 0, text));
    EXPECT_EQ(CopyKeygroupText(model.grid, 0), before);
  }
  EXPECT_FALSE(PasteKeygroupText(model.grid, 1, before));
}

TEST_F(KeygroupClipboardTest, AShortTextLeavesTheRestEmptyAndTheBuildStopsAtTheLoudName) {
  LayOut({"KICK", "SNARE"});
  model.header.name = "KIT";
  // Ten items for 44 columns. An item that is there but empty becomes a blank; columns past the
  // last item become empty strings.
  ASSERT_TRUE(PasteKeygroupText(model.grid, 1, "83059138S950,HAT,,0,0,0,0,+3C,+3C,0,5"));
  EXPECT_EQ(model.grid.Cell(1, kSoftNameColumn), "HAT");
  EXPECT_EQ(model.grid.Cell(1, 2), " ");  // an empty item
  EXPECT_EQ(model.grid.Cell(1, 10), "5");
  EXPECT_EQ(model.grid.Cell(1, 11), "");
  EXPECT_EQ(model.grid.Cell(1, 44), "");

  std::vector<uint8_t> buffer(kMaxProgramMessageLength);
  // Row 0 passes, then row 1 fails at column 34, since a name has no default to fall back on.
  EXPECT_EQ(model.ProgramFromGuiToTempArray(0, buffer), -1);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Name must be 1-10 ASCII characters!"});
  EXPECT_EQ(model.TakeAttention(), (EditorSpot{EditorSpot::Kind::kCell, 1, kLoudNameColumn}));
  // The cells before the loud name were read, and took their defaults.
  EXPECT_EQ(model.grid.Cell(1, 2), "99");
  EXPECT_EQ(model.grid.Cell(1, 11), "99");
  EXPECT_EQ(model.grid.Cell(1, 33), "64");
  EXPECT_EQ(model.grid.Cell(1, 35), "");

  // Items past the last column are dropped.
  std::string longText = "83059138S950";
  // v44 fills the last column, so v45 to v50 have no cell and must not end up in the title.
  for (int i = 1; i <= 50; ++i) {
    longText += ",v" + std::to_string(i);
  }
  ASSERT_TRUE(PasteKeygroupText(model.grid, 0, longText));
  EXPECT_EQ(model.grid.Cell(0, 44), "v44");
  EXPECT_EQ(model.grid.Cell(0, kRowTitleColumn), "1");
}

}  // namespace
}  // namespace s9
