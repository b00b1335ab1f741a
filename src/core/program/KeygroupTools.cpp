// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/KeygroupTools.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/codec/NoteNames.h"
#include "core/codec/S9utils.h"
#include "core/link/Frontend.h"
#include "core/link/Reports.h"

namespace s9 {

namespace {

// Keys run 0..127: a layout that needs key 128 does not fit.
constexpr int kKeyCount = kHighestKey + 1;
// Drumify tunes every key to play its sample as this key would.
constexpr int kDrumBaseKey = 60;  // +3C
constexpr int kKeysPerOctave = 12;
constexpr int kHighestMidiOffset = 15;

// Shared by the three layout tools: StartLayout shows it for Drumify and Octify, MidifyKeygroups
// shows it itself.
constexpr std::string_view kNothingSelected =
    "Nothing selected...\nPress Ctrl and left-click keygroups to select them.";

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The first selected row and its lower key, or the message that ends the
// layout tools (nothing selected, no key).
struct LayoutStart {
  // From the top and never empty once StartLayout has returned a value, so the callers take
  // front() without a check.
  std::vector<int> rows;
  // Read from the lower-key cell of rows.front(); never negative once StartLayout has returned a
  // value.
  int key = 0;
};

// On nullopt the message has been shown and `result` is filled in, so the caller returns it at
// once. With nothing selected `result.current` stays unset, as there is no cell to point at; with
// a bad key it names that lower-key cell.
std::optional<LayoutStart> StartLayout(ProgramEditorModel& model, ToolResult& result) {
  LayoutStart start{model.grid.SelectedRows(), 0};
  if (start.rows.empty()) {
    model.frontend().ShowMessage(kNothingSelected);
    result.refused = true;
    return std::nullopt;
  }
  const int first = start.rows.front();
  const std::string& text = model.grid.Cell(first, kLowerKeyColumn);
  start.key = NameToKey(text);
  if (start.key < 0) {
    model.frontend().ShowMessage("Invalid low-key in first selected row: " + Quoted(text));
    result.current = GridPos{first, kLowerKeyColumn};
    result.refused = true;
    return std::nullopt;
  }
  return start;
}

}  // namespace

// --- Selection -----------------------------------------------------------------------

std::string_view SelectAllCaption(const KeygroupGrid& grid) {
  return grid.SelectedCount() > 0 ? "Clear Selected" : "Select All";
}

void ToggleKeygroupSelection(KeygroupGrid& grid, int row) {
  if (grid.IsKeygroupRow(row)) {
    grid.SetSelected(row, !grid.Selected(row));
  }
}

void SelectAllKeygroups(KeygroupGrid& grid) {
  for (int row = 0; row < grid.RowCount(); ++row) {
    grid.SetSelected(row, true);
  }
}

void ClearSelectedKeygroups(KeygroupGrid& grid) {
  for (int row = 0; row < grid.RowCount(); ++row) {
    grid.SetSelected(row, false);
  }
}

void PointAtKeygroup(KeygroupGrid& grid, int row, RowGesture gesture, int anchor) {
  if (!grid.IsKeygroupRow(row)) {
    return;
  }
  // An anchor outside the grid, such as the default -1, falls through to the plain handling at the
  // end.
  if (gesture == RowGesture::kExtend && grid.IsKeygroupRow(anchor)) {
    const int first = std::min(anchor, row);
    const int last = std::max(anchor, row);
    // Walks the whole grid, not just the range, so that rows outside it lose their flag. Anchor 5
    // and row 2 leave exactly rows 2 to 5 selected.
    for (int r = 0; r < grid.RowCount(); ++r) {
      grid.SetSelected(r, r >= first && r <= last);
    }
    return;
  }
  if (gesture == RowGesture::kToggle) {
    ToggleKeygroupSelection(grid, row);
    return;
  }
  // A plain gesture on a selected row keeps the whole selection; the loop below would reduce it to
  // this one row.
  if (grid.Selected(row)) {
    return;
  }
  for (int r = 0; r < grid.RowCount(); ++r) {
    grid.SetSelected(r, r == row);
  }
}

void SelectAllButtonClick(KeygroupGrid& grid) {
  // The same test as in SelectAllCaption; the two must agree, or the button does something other
  // than its caption says. One selected row is enough to make a click clear.
  if (grid.SelectedCount() > 0) {
    ClearSelectedKeygroups(grid);
  } else {
    SelectAllKeygroups(grid);
  }
}

// --- Tools -----------------------------------------------------------------------------

ToolResult DeleteSelectedKeygroups(ProgramEditorModel& model, GridPos current) {
  KeygroupGrid& grid = model.grid;
  if (grid.SelectedCount() == 0) {
    return {};
  }
  // From the top; after a removal the row that moved up is looked at next.
  for (int row = 0; row < grid.RowCount();) {
    // RemoveRow refuses the last row left, and the loop then has to step past it or it would never
    // end. With three rows, all selected, row 0 is removed twice and the third keygroup stays,
    // still selected.
    if (grid.Selected(row) && grid.RemoveRow(row)) {
      continue;
    }
    ++row;
  }
  // Removing rows leaves the old numbers in the titles of those that moved up.
  grid.RenumberTitles();
  // Compared with the row count after the deletion, which is at least 1, so the new row is never
  // negative. With five rows, the current cell in row 4 and two rows deleted, it goes to row 2,
  // same column.
  if (current.row >= grid.RowCount()) {
    return ToolResult{GridPos{grid.RowCount() - 1, current.column}};
  }
  return {};
}

// Loads the defaults once into the model's working keygroup, then has KeygroupToGui write that
// into each row in turn. A failed load leaves the grid as it was.
ToolResult SelectedKeygroupsSetDefaults(ProgramEditorModel& model, int currentRow) {
  if (const int code = KeygroupLoadDefaults(model.workingKeygroup); code != 0) {
    model.frontend().ShowMessage(
        CodeText("Unable to load keygroup defaults KeygroupLoadDefaults()! ", code));
    return {.current = std::nullopt, .refused = true};
  }
  std::vector<int> rows = model.grid.SelectedRows();
  if (rows.empty()) {
    // With nothing selected and no valid current row there is nothing to reset; this ends quietly,
    // not as a refusal.
    if (!model.grid.IsKeygroupRow(currentRow)) {
      return {};
    }
    rows.push_back(currentRow);
  }
  for (const int row : rows) {
    // A failure ends the loop here, and the rows handled before it keep their defaults.
    if (const int code = model.KeygroupToGui(row, true); code != 0) {
      model.frontend().ShowMessage(
          CodeText("Unable to load keygroup defaults KeyGroupToGui()! ", code));
      return {.current = std::nullopt, .refused = true};
    }
  }
  return {};
}

// Makes all checks on the first selected row and the row count before it writes a cell, so those
// refusals leave the grid unchanged. Only running out of keys inside the loop can leave the layout
// half done.
ToolResult Drumify(ProgramEditorModel& model, DrumifyKeys keys) {
  ToolResult result;
  const std::optional<LayoutStart> start = StartLayout(model, result);
  if (!start) {
    return result;
  }
  KeygroupGrid& grid = model.grid;
  Frontend& frontend = model.frontend();
  const int first = start->rows.front();
  const std::string& startText = grid.Cell(first, kLowerKeyColumn);
  int key = start->key;

  if (keys == DrumifyKeys::kBlack && !IsBlackKey(key)) {
    frontend.ShowMessage(Quoted(startText) +
                         " is not a half-note (black) key!\nType in a semitone key for the first "
                         "selected keygroup,\nsuch as \"0C#\" or \"3Eb\"");
    result.current = GridPos{first, kLowerKeyColumn};
    result.refused = true;
    return result;
  }
  if (keys == DrumifyKeys::kWhite && !IsWhiteKey(key)) {
    frontend.ShowMessage(Quoted(startText) +
                         " is not a whole-note (white) key!\nType in a non-flat/non-sharp key for "
                         "the first selected keygroup,\nsuch as \"0C\" or \"3E\"");
    result.current = GridPos{first, kLowerKeyColumn};
    result.refused = true;
    return result;
  }
  // Counted in semitones for every variant: the black and white keys lie
  // further apart, so those may still run out of keys part-way (below).
  const int count = static_cast<int>(start->rows.size());
  // The last key may be 127: ten rows from key 118 give 128 and fit, while from key 120 they give
  // 130 and the message asks for 2 semitones less.
  if (count + key > kKeyCount) {
    frontend.ShowMessage(
        "Can't drumify all selected keygroups, max key is \"8B\"! Reduce Low Key by " +
        std::to_string(count + key - kKeyCount) + " semitone(s)...");
    result.current = GridPos{first, kLowerKeyColumn};
    result.refused = true;
    return result;
  }

  // Read before the loop, which overwrites these cells in the first row too. Text that is not a
  // number counts as 0.
  const int coarse = TextToIntDef(grid.Cell(first, kSoftCoarsePitchColumn), 0);
  const std::string midiOffset =
      std::to_string(TextToIntDef(grid.Cell(first, kMidiOffsetColumn), 0));
  for (const int row : start->rows) {
    // Reached by the black and white variants only. Six rows on white keys from 120 pass the check
    // above (126), but 120, 122, 124, 125 and 127 serve just five, so the sixth row stops here.
    if (row != first && key >= kKeyCount) {
      frontend.ShowMessage("Error: iKey > 127!");
      // The black-key variant has always left the current cell alone here.
      if (keys != DrumifyKeys::kBlack) {
        result.current = GridPos{row, kLowerKeyColumn};
      }
      result.refused = true;
      return result;
    }
    grid.SetCell(row, kLowerKeyColumn, KeyToName(key));
    grid.SetCell(row, kUpperKeyColumn, KeyToName(key));
    // A higher key needs a lower pitch to sound the same. With a first-row pitch of 2, key 60 gets
    // 2 and key 64 gets -2. The other rows' own pitches are replaced.
    grid.SetCell(row, kSoftCoarsePitchColumn, std::to_string(coarse - key + kDrumBaseKey));
    grid.SetCell(row, kMidiOffsetColumn, midiOffset);
    // Advances after the row is written, so the key may pass 127 after the last row without harm.
    switch (keys) {
      case DrumifyKeys::kEvery:
        ++key;
        break;
      case DrumifyKeys::kBlack:
        key = NextBlackKey(key);
        break;
      case DrumifyKeys::kWhite:
        key = NextWhiteKey(key);
        break;
    }
  }
  return result;
}

ToolResult OctifyKeygroups(ProgramEditorModel& model) {
  ToolResult result;
  const std::optional<LayoutStart> start = StartLayout(model, result);
  if (!start) {
    return result;
  }
  KeygroupGrid& grid = model.grid;
  const int first = start->rows.front();
  int key = start->key;
  const int count = static_cast<int>(start->rows.size());
  // Every row needs its full twelve keys. Eight rows from key 36 need 36 + 96 = 132, which is 4
  // too many; from key 32 they just fit.
  if (key + kKeysPerOctave * count > kKeyCount) {
    model.frontend().ShowMessage(
        "Can't octify all selected keygroups, max key is \"8B\"! Reduce Low Key by " +
        std::to_string(key + kKeysPerOctave * count - kKeyCount) + " semitone(s)...");
    result.current = GridPos{first, kLowerKeyColumn};
    result.refused = true;
    return result;
  }
  for (const int row : start->rows) {
    if (row != first && key >= kKeyCount) {
      model.frontend().ShowMessage("Error: iKey > 127!");
      result.current = GridPos{row, kLowerKeyColumn};
      result.refused = true;
      return result;
    }
    grid.SetCell(row, kLowerKeyColumn, KeyToName(key));
    // The upper key belongs to the range, hence the -1: a row from 36 ends at 47 and the next
    // starts at 48.
    grid.SetCell(row, kUpperKeyColumn, KeyToName(key + kKeysPerOctave - 1));
    key += kKeysPerOctave;
  }
  return result;
}

// Does not go through StartLayout, so an invalid lower key in the first row does not stop it.
ToolResult MidifyKeygroups(ProgramEditorModel& model) {
  ToolResult result;
  KeygroupGrid& grid = model.grid;
  const std::vector<int> rows = grid.SelectedRows();
  if (rows.empty()) {
    model.frontend().ShowMessage(kNothingSelected);
    result.refused = true;
    return result;
  }
  const int first = rows.front();
  const std::string& text = grid.Cell(first, kMidiOffsetColumn);
  // The default -1 lies outside 0..15, so unreadable text is refused by the same test as a number
  // out of range.
  const int offset = TextToIntDef(text, -1);
  if (offset < 0 || offset > kHighestMidiOffset) {
    model.frontend().ShowMessage("Invalid midi-offset in first selected row: " + Quoted(text) +
                                 "\nMust be 0-15!");
    result.current = GridPos{first, kMidiOffsetColumn};
    result.refused = true;
    return result;
  }
  for (const int row : rows) {
    grid.SetCell(row, kMidiOffsetColumn, std::to_string(offset));
  }
  return result;
}

}  // namespace s9
