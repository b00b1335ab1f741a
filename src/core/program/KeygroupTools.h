// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's keygroup tools: selecting rows, deleting the selected
// ones, resetting them to the defaults, and laying them out across the
// keyboard in one step: one key per drum sample ("Drumify" and its black-key
// and white-key variants), one octave per keygroup ("Octify Keygroups"), one
// MIDI offset for all ("Midify Keygroups").
//
// The tools change only the grid's text; every cell is checked again when
// the program is built. Their messages go to the model's front-end
// (ShowMessage); none is logged. A tool that stops part-way keeps the rows it
// has changed, and names the cell the user should look at in its result.
#pragma once

#include <optional>
#include <string_view>

#include "core/program/ProgramEditorModel.h"

namespace s9 {

class KeygroupGrid;

// A cell of the grid: row counted from 0 (the first keygroup), column 0..44.
struct GridPos {
  int row = 0;
  int column = 0;

  bool operator==(const GridPos&) const = default;
};

struct ToolResult {
  // The cell that becomes current; nothing leaves the current cell where it is.
  std::optional<GridPos> current;
  // A message has said why the tool stopped; the rows may be laid out in part.
  bool refused = false;
};

// --- Selection -------------------------------------------------------------------

// The caption of ButtonSelectAll: "Select All" while nothing is selected,
// else "Clear Selected" (and the button then clears).
std::string_view SelectAllCaption(const KeygroupGrid& grid);
// Ctrl + click on a cell of `row`: the row changes state. Nothing happens
// outside the keygroup rows.
void ToggleKeygroupSelection(KeygroupGrid& grid, int row);
void SelectAllKeygroups(KeygroupGrid& grid);
void ClearSelectedKeygroups(KeygroupGrid& grid);
// ButtonSelectAll: selects all while its caption reads "Select All", else clears.
void SelectAllButtonClick(KeygroupGrid& grid);

// How the user points at a keygroup row: a click on one of its cells or its
// title, or the keyboard moving the current cell into it.
enum class RowGesture {
  kPlain,   // a click, an arrow key
  kExtend,  // Shift + click, Shift + arrow key
  kToggle,  // Ctrl + click, Ctrl + Space, Space in a cell not typed into
};
// What the gesture does to the selection. Plain: the row becomes the only
// selected keygroup, unless it is selected already (then the selection stays,
// so that its first row can be typed into before a tool runs). Extend: the
// rows from `anchor` (the row of the last plain or toggling gesture) to `row`
// become the selection; a plain gesture without an anchor. Toggle: the row
// changes state, the others stay. Nothing happens outside the keygroup rows.
void PointAtKeygroup(KeygroupGrid& grid, int row, RowGesture gesture, int anchor = -1);

// --- Tools -----------------------------------------------------------------------

// Deletes the selected rows from the top, never the last keygroup left. A
// current cell below the new last row moves up to it.
ToolResult DeleteSelectedKeygroups(ProgramEditorModel& model, GridPos current);
// "Selected Keygroup Set Defaults": the selected rows, or else the current
// row, get the keygroup defaults; their names stay.
ToolResult SelectedKeygroupsSetDefaults(ProgramEditorModel& model, int currentRow);

enum class DrumifyKeys {
  kEvery,  // "Drumify": ascending semitones
  kBlack,  // "Drumify (semitones only)": the black keys
  kWhite,  // "Drumify  (whole notes only)": the white keys
};
// One key per selected row from the first selected row's lower key on, the
// coarse pitch compensated so that every key plays its sample as key 60
// (+3C) would, shifted by the first row's coarse pitch; the first row's MIDI
// offset goes to all.
ToolResult Drumify(ProgramEditorModel& model, DrumifyKeys keys);
// Twelve keys per selected row, ascending octaves from the first selected
// row's lower key.
ToolResult OctifyKeygroups(ProgramEditorModel& model);
// The first selected row's MIDI offset into every selected row.
ToolResult MidifyKeygroups(ProgramEditorModel& model);

}  // namespace s9
