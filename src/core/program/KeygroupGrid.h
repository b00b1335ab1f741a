// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's grid of keygroups, without any widget: one row per
// keygroup, 45 cells of text each, and a selection flag that travels with its
// row.
//
// Cell 0 is the row's title (its number counting from 1, " (selected)" after
// it when the row is selected); cells 1 to 44 hold one keygroup field each, as
// the user typed it. A cell is never refused while it is typed: it is read,
// and a bad value replaced by the column's default, only when a program is
// built from the grid (ProgramEditorModel). The column table below says for
// each column what it shows, what it accepts and what replaces a bad value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/S9utils.h"
#include "core/program/Program.h"

namespace s9 {

constexpr int kGridColumnCount = 45;
// Lines of each column's title (shown above the keygroup rows).
constexpr int kGridTitleLines = 3;
constexpr int kGridMaxRows = static_cast<int>(kMaxKeygroups);

// Columns the tools and the conversions name.
constexpr int kRowTitleColumn = 0;
constexpr int kSoftNameColumn = 1;
constexpr int kSoftCoarsePitchColumn = 4;
constexpr int kMidiOffsetColumn = 6;
constexpr int kLowerKeyColumn = 7;
constexpr int kUpperKeyColumn = 8;
constexpr int kLoudNameColumn = 34;

// The window draws the grid with these, and lets the user change them.
constexpr int kGridColumnWidthPx = 100;
constexpr int kGridRowHeightPx = 24;

// How a column's text is read and written.
enum class CellKind {
  kRowTitle,
  kName,         // 1 to 10 characters 0x20..0x7E; a bad one stops the build
  kNumber,       // a decimal integer
  kKey,          // a key name (+3C, -1Bb) or a key number 0..127
  kCoarsePitch,  // semitones: sets the pitch to coarse * 16
  kFinePitch,    // 1/16 semitones: added to the pitch of the coarse column before it
  kSwitch,       // 0 or 1: one bit of the keygroup's flags
};

// One column of the grid.
struct GridColumn {
  std::array<std::string_view, kGridTitleLines> title;
  CellKind kind = CellKind::kRowTitle;
  // Accepted values: lowest..highest, and `alsoAccepted` when it is not -1
  // (voice output 255, "all outputs").
  int lowest = 0;
  int highest = 0;
  int alsoAccepted = -1;
  // A bad cell gets this text, and the field this value. For a switch the
  // value is the cell's (1 shows the bit's "on" side), which is the bit's
  // default; for a pitch column 0 means "no pitch" (coarse) or "nothing
  // added" (fine).
  std::string_view badText;
  int badValue = 0;
  // The field: numbers, keys and pitches through get/set; names through the
  // member; switches through their bit of `flags`, `inverted` when a 1 in the
  // cell clears it.
  int (*get)(const Keygroup&) = nullptr;
  void (*set)(Keygroup&, int) = nullptr;
  NameArea Keygroup::*name = nullptr;
  uint8_t bit = 0;
  bool inverted = false;

  bool Accepts(int value) const {
    return (value >= lowest && value <= highest) || (alsoAccepted >= 0 && value == alsoAccepted);
  }
};

extern const std::array<GridColumn, kGridColumnCount> kGridColumns;

// The text of column 0 for row `row` (counting from 0).
std::string RowTitle(int row, bool selected);

class KeygroupGrid {
 public:
  struct Row {
    std::array<std::string, kGridColumnCount> cells;
    bool selected = false;
  };

  // One keygroup row, all cells empty: the grid always has at least one.
  KeygroupGrid() : rows_(1) {}

  int RowCount() const { return static_cast<int>(rows_.size()); }
  bool IsKeygroupRow(int row) const { return row >= 0 && row < RowCount(); }

  // The text of a cell; empty outside the grid.
  const std::string& Cell(int row, int column) const;
  // Nothing happens outside the grid.
  void SetCell(int row, int column, std::string text);

  bool Selected(int row) const { return IsKeygroupRow(row) && rows_[row].selected; }
  // Sets the flag and the row's title marker.
  void SetSelected(int row, bool selected);
  int SelectedCount() const;
  // The selected rows, from the top.
  std::vector<int> SelectedRows() const;

  // Gives every row its title and marker; call after any change of the rows.
  void RenumberTitles();

  // The editor's "+" and "-" follow these.
  bool CanAdd() const { return RowCount() < kGridMaxRows; }
  bool CanRemove() const { return RowCount() >= 2; }

  // `count` rows (1..32), every cell empty, nothing selected.
  void Reset(int count);
  // Adds a copy of `row` (cells and flag) at the bottom; false when the grid
  // is full or there is no such row. Titles are not renumbered.
  bool AppendCopyOf(int row);
  // Removes `row`, the rows below moving up; false for the last row left.
  bool RemoveRow(int row);
  // Takes `from` out and puts it in at `to` (both counted before the move),
  // as a row dragged by its title lands.
  bool MoveRow(int from, int to);
  // Empties all cells of the row and clears its flag.
  void ClearRow(int row);

  const Row& RowAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

 private:
  std::vector<Row> rows_;
};

}  // namespace s9
