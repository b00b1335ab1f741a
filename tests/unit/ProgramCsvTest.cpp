// SPDX-License-Identifier: GPL-3.0-or-later
// A program as CSV: the exact shape written, a round trip that gives the
// same grid and header back, the shapes refused with the line named, and
// the report of the cells a build replaced.
#include <gtest/gtest.h>

#include "ProgramEditorFixture.h"
#include "core/program/ProgramCsv.h"

namespace s9 {
namespace {

// Only the beginning of the third line, whose 45 columns are not all listed here. The name holds a
// comma and quotes, so it is quoted with its inner quotes doubled, and the last title is quoted
// for its comma. The second line matches the values set in SetUp.
constexpr std::string_view kTitleLines =
    "Program Name,Key Tilt,MIDI Program Number,Positional Crossfade,MIDI Program Enable\r\n"
    "\"DRUMS, \"\"LIVE\"\"\",-7,12,1,0\r\n"
    "Keygroup,Soft Sample Name (10 chars max),SS Filter (0-99),SS Loudness (+/- 50),"
    "SS Coarse Pitch (+/- 127 semitones),SS Fine Pitch (+/- 99 1/16 semitone),"
    "Midi Offset (0-15) (added to base channel),\"Lower Key (-2C to +8G, sharp-# flat-b)\",";

class ProgramCsvTest : public test::ProgramEditorFixture {
 protected:
  void SetUp() override {
    // The third name starts with a blank and ends in the single byte E9, which the CSV has to
    // quote and turn into UTF-8.
    LayOut({"KICK", "SNARE", " HAT\xE9"});
    model.header.name = "DRUMS, \"LIVE\"";
    model.header.keyTilt = "-7";
    model.header.midiProgramNumber = "12";
    model.header.positionalCrossfade = true;
    model.grid.SetCell(1, 9, "x");  // kept as typed until a build
  }

  // The written text with one line replaced (lines counted from 1).
  static std::string WithLine(const std::string& csv, int line, const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each line has to end in CR LF, as the written text does; text after the last line end would
    // be dropped. A number outside the text makes at() throw.
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(csv.substr(start, end - start));
    }
    lines.at(static_cast<std::size_t>(line - 1)) = text;
    std::string out;
    for (const std::string& l : lines) {
      out += l + "\r\n";
    }
    return out;
  }
};

TEST_F(ProgramCsvTest, ProgramsGoOutInTheSpreadsheetShapeAndComeBackTheSame) {
  const std::string csv = ProgramToCsv(model);
  EXPECT_TRUE(csv.starts_with(kTitleLines)) << csv;
  // Row 0 goes out as keygroup 1, with all 45 columns.
  EXPECT_NE(csv.find("\r\n1,KICK,99,0,0,0,0,+0C,+8G,0,80,99,30,255,128,10,50,0,0,30,0,0,99,64,42,"
                     "0,0,50,0,20,20,20,20,64,KICK,99,0,0,0,0,0,0,1,0,1\r\n"),
            std::string::npos);
  EXPECT_NE(csv.find("\r\n3,\" HAT\xC3\xA9\","), std::string::npos)
      << "UTF-8, quoted for the blank";

  ProgramEditorModel back{fe};
  ASSERT_EQ(ProgramFromCsv(csv, back), "");
  EXPECT_EQ(back.header.name, model.header.name);
  EXPECT_EQ(back.header.keyTilt, "-7");
  EXPECT_EQ(back.header.midiProgramNumber, "12");
  EXPECT_TRUE(back.header.positionalCrossfade);
  EXPECT_FALSE(back.header.enableProgramNumber);
  ASSERT_EQ(back.grid.RowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    // Row 1 includes the "x" typed into a number column, so reading keeps cell text as it is and
    // leaves judging it to the build.
    EXPECT_EQ(back.grid.RowAt(row).cells, model.grid.RowAt(row).cells) << "row " << row;
  }
  EXPECT_EQ(ProgramToCsv(back), csv);

  // A spreadsheet's byte order mark and plain line feeds are read too.
  std::string saved = "\xEF\xBB\xBF" + csv;
  std::erase(saved, '\r');
  ProgramEditorModel again{fe};
  // Empty lines at the end do not count as keygroup lines.
  ASSERT_EQ(ProgramFromCsv(saved + "\n\n", again), "");
  EXPECT_EQ(ProgramToCsv(again), csv);
}

TEST_F(ProgramCsvTest, AFileOfAnotherShapeIsRefusedWithItsLineAndChangesNothing) {
  const std::string csv = ProgramToCsv(model);
  // The search starts before the final line end, so it finds the one that closes the line before.
  // The piece is the last keygroup line with its own line end and can be appended as it is.
  const std::string keygroup = csv.substr(csv.rfind("\r\n", csv.size() - 3) + 2);
  std::string many = csv;
  for (int k = 0; k < 30; ++k) {
    many += keygroup;
  }
  struct Case {
    std::string csv;
    std::string error;
  };
  const Case cases[] = {
      {"",
       "line 1: the file is empty; it must start with the title line \"Program Name,Key Tilt,"
       "MIDI Program Number,Positional Crossfade,MIDI Program Enable\""},
      {csv.substr(csv.find("\r\n") + 2),
       "line 1: this is not the title line \"Program Name,Key Tilt,MIDI Program Number,"
       "Positional Crossfade,MIDI Program Enable\" of a program"},
      {WithLine(csv, 2, "PIANO,0,0,1"), "line 2 has 4 columns, the program's settings are 5"},
      {WithLine(csv, 2, "PIANO,0,0,yes,0"),
       "line 2: \"Positional Crossfade\" is a check box: 0 or 1, not \"yes\""},
      {WithLine(csv, 3, "Keygroup"), "line 3 has 1 column, the grid's title line has 45"},
      {WithLine(csv, 5, "2,SNARE,99"), "line 5 has 3 columns, a keygroup line has 45"},
      {csv.substr(0, csv.find("\r\n1,")) + "\r\n",
       "line 4: no keygroup lines; a program has 1 to 32 keygroups"},
      {many, "line 36: more than 32 keygroups; a program has at most 32"},
      {csv + "4,\"KICK,99\r\n", "line 7: a quoted field is not closed"},
  };
  for (const Case& c : cases) {
    ProgramEditorModel target{fe};
    target.header.name = "MINE";
    EXPECT_EQ(ProgramFromCsv(c.csv, target), c.error);
    EXPECT_EQ(target.header.name, "MINE");
    // A new model has one row, so both the name and the grid must be untouched even when the fault
    // comes after many good lines.
    EXPECT_EQ(target.grid.RowCount(), 1);
  }
}

TEST_F(ProgramCsvTest, TheCellsABuildReplacedAreNamed) {
  model.header.name = "DRUMS";
  model.header.keyTilt = "99";
  model.grid.SetCell(0, 2, "150");
  // Takes the name with the blank and the accent out of the third keygroup, which is then absent
  // from the report. The blanks after the loud name are not reported either.
  model.grid.SetCell(2, kSoftNameColumn, "HAT");
  model.grid.SetCell(2, kLoudNameColumn, "HAT  ");
  // The build writes its corrections into the model, so what was typed has to be copied first for
  // the comparison.
  const HeaderControls header = model.header;
  const KeygroupGrid grid = model.grid;
  std::vector<uint8_t> message(kMaxProgramMessageLength);
  ASSERT_GT(model.ProgramFromGuiToTempArray(0, message), 0);
  // The header comes first, then the keygroups in order. A filter of 150 goes to the nearest
  // limit, 99, while a key tilt of 99 becomes 0. The "x" comes from SetUp.
  EXPECT_EQ(ReplacedCells(header, grid, model),
            (std::vector<std::string>{
                "\"Key Tilt\": \"99\" replaced by \"0\"",
                "keygroup 1, \"SS Filter (0-99)\": \"150\" replaced by \"99\"",
                "keygroup 2, \"Attack (0-99)\": \"x\" replaced by \"0\"",
            }));
}

}  // namespace
}  // namespace s9
