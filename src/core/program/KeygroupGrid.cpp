// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/KeygroupGrid.h"

#include <algorithm>
#include <type_traits>

#include "core/codec/NoteNames.h"

namespace s9 {

namespace {

// Get and Set wrap fields of different types in functions of one signature, so that every column
// can hold the same kind of pointer.
template <auto Member>
int Get(const Keygroup& kg) {
  return static_cast<int>(kg.*Member);
}

template <auto Member>
void Set(Keygroup& kg, int value) {
  using Field = std::remove_cvref_t<decltype(kg.*Member)>;
  // The cast narrows without a check, so the value must already be within the column's range.
  kg.*Member = static_cast<Field>(value);
}

// The kind stays at GridColumn's own default, which an assertion below the table holds to be
// kRowTitle.
constexpr GridColumn Title() {
  GridColumn c;
  c.title = {"Keygroup", "", ""};
  return c;
}

// A name is text, so the column carries the member itself and gets no get or set, which deal in
// int.
template <auto Member>
constexpr GridColumn Name(std::string_view line0) {
  GridColumn c;
  c.title = {line0, "Name", "(10 chars max)"};
  c.kind = CellKind::kName;
  c.name = Member;
  return c;
}

// badText and badValue are the same default, once as cell text and once as a number, and must be
// changed together. alsoAccepted is one value outside lowest to highest: Voice Out takes 0 to 9
// and also 255.
template <auto Member>
constexpr GridColumn Number(std::array<std::string_view, kGridTitleLines> title, int lowest,
                            int highest, std::string_view badText, int badValue,
                            int alsoAccepted = -1) {
  GridColumn c;
  c.title = title;
  c.kind = CellKind::kNumber;
  c.lowest = lowest;
  c.highest = highest;
  c.alsoAccepted = alsoAccepted;
  c.badText = badText;
  c.badValue = badValue;
  c.get = &Get<Member>;
  c.set = &Set<Member>;
  return c;
}

// The default is given as note text and as key number, twelve to the octave: +0C is 24, and +8G is
// 24 + 8 * 12 + 7 = 127.
template <auto Member>
constexpr GridColumn Key(std::string_view line0, std::string_view badText, int badValue) {
  GridColumn c = Number<Member>({line0, "(-2C to +8G,", "sharp-# flat-b)"}, kLowestKey, kHighestKey,
                                badText, badValue);
  c.kind = CellKind::kKey;
  return c;
}

// Coarse and Fine are built on the same pitch field, so get returns the whole pitch for both and
// set replaces all of it. Only the kind tells the two columns apart, and code that uses them has
// to go by it.
template <auto Member>
constexpr GridColumn Coarse(std::string_view line0) {
  GridColumn c = Number<Member>({line0, "(+/- 127", "semitones)"}, -127, 127, "+0", 0);
  c.kind = CellKind::kCoarsePitch;
  return c;
}

// The title counts in sixteenths of a semitone, so the range of 99 reaches past six semitones and
// overlaps the coarse column's.
template <auto Member>
constexpr GridColumn Fine(std::string_view line0) {
  GridColumn c = Number<Member>({line0, "(+/- 99", "1/16 semitone)"}, -99, 99, "+0", 0);
  c.kind = CellKind::kFinePitch;
  return c;
}

// `badValue` is what the cell shows for the bit's default.
constexpr GridColumn Switch(std::array<std::string_view, kGridTitleLines> title, uint8_t bit,
                            std::string_view badText, int badValue, bool inverted = false) {
  // A switch is one bit and not a field of its own, so get and set stay unset and the column is
  // reached through bit and inverted. With inverted, the cell shows 1 while the bit is clear, as
  // for Transpose.
  GridColumn c;
  c.title = title;
  c.kind = CellKind::kSwitch;
  c.lowest = 0;
  c.highest = 1;
  c.badText = badText;
  c.badValue = badValue;
  c.bit = bit;
  c.inverted = inverted;
  return c;
}

using K = Keygroup;

}  // namespace

namespace {

// The table's length comes from its entries, so that a column added to the
// count but not to the table (which an array of fixed size would fill with an
// empty column) or to the table but not the count is a build error.
constexpr auto kColumnTable = std::to_array<GridColumn>({
    Title(),
    Name<&K::softName>("Soft Sample"),
    Number<&K::softFilter>({"SS Filter", "", "(0-99)"}, 0, 99, "99", 99),
    Number<&K::softLoudness>({"SS Loudness", "", "(+/- 50)"}, -50, 50, "+0", 0),
    Coarse<&K::softPitch>("SS Coarse Pitch"),
    Fine<&K::softPitch>("SS Fine Pitch"),
    Number<&K::midiOffset>({"Midi Offset (0-15)", "(added to base", "channel)"}, 0, 15, "0", 0),
    Key<&K::lowerKey>("Lower Key", "+0C", 24),
    Key<&K::upperKey>("Upper Key", "+8G", 127),
    Number<&K::attack>({"Attack", "(0-99)", ""}, 0, 99, "0", 0),
    Number<&K::decay>({"Decay", "(0-99)", ""}, 0, 99, "80", 80),
    Number<&K::sustain>({"Sustain", "(0-99)", ""}, 0, 99, "99", 99),
    Number<&K::release>({"Release", "(0-99)", ""}, 0, 99, "30", 30),
    Number<&K::voiceOutput>({"Voice Out", "0-7 Mono 255 ALL", "8=L(0-3) 9=R(4-7)"}, 0, 9, "255",
                            kVoiceOutputAll, kVoiceOutputAll),
    Number<&K::velocityThreshold>({"Soft-to-Loud", "Vel. Threshold", "0-127, 128=OFF"}, 0,
                                  kVelocityThresholdOff, "128", kVelocityThresholdOff),
    Number<&K::filterVelocity>({"Filter-velocity", "Interaction", "0-99"}, 0, 99, "10", 10),
    Number<&K::filterKeyTracking>({"Filter-key", "Tracking", "0-99"}, 0, 99, "50", 50),
    Number<&K::attackVelocity>({"Attack-velocity", "Interaction", "0-99"}, 0, 99, "0", 0),
    Number<&K::velocityRelease>({"Velocity Release", "Interaction", "+/-50"}, -50, 50, "0", 0),
    Number<&K::loudnessVelocity>({"Loudness-velocity", "Interaction", "0-99, 0=OFF"}, 0, 99, "30",
                                 30),
    Number<&K::pitchWarpVelocity>({"Pitch-warp Vel.", "Interaction", "0-99"}, 0, 99, "0", 0),
    Number<&K::pitchWarpOffset>({"Pitch-warp", "Initial Offset", "+/-50"}, -50, 50, "0", 0),
    Number<&K::pitchWarpRecovery>({"Pitch-warp", "Recovery Time", "0-99"}, 0, 99, "99", 99),
    Number<&K::lfoBuildUp>({"LFO Build-up", "Time", "0-99"}, 0, 99, "64", 64),
    Number<&K::lfoRate>({"LFO", "Rate", "0-99"}, 0, 99, "42", 42),
    Number<&K::lfoDepth>({"LFO", "Depth", "0-99"}, 0, 99, "0", 0),
    Number<&K::aftertouchDepth>({"Aftertouch", "Depth Mod.", "0-99"}, 0, 99, "0", 0),
    Number<&K::modWheelDepth>({"Mod. Wheel LFO", "Depth Mod.", "0-99"}, 0, 99, "50", 50),
    Number<&K::envelopeToFilter>({"ADSR Envelope", "Applied to VCF", "+/-50"}, -50, 50, "0", 0),
    Number<&K::filterAttack>({"Filter ADSR", "Attack Time", "0-99"}, 0, 99, "20", 20),
    Number<&K::filterDecay>({"Filter ADSR", "Decay Time", "0-99"}, 0, 99, "20", 20),
    Number<&K::filterSustain>({"Filter ADSR", "Sustain Level", "0-99"}, 0, 99, "20", 20),
    Number<&K::filterRelease>({"Filter ADSR", "Release Time", "0-99"}, 0, 99, "20", 20),
    Number<&K::crossfadePoint>({"Vel. Crossfade", "50%-point", "0-127"}, 0, 127, "64", 64),
    Name<&K::loudName>("Loud Sample"),
    // The loud sample's filter goes up to 127 on the sampler, whatever the
    // title (kept as the sampler's manual words it) says.
    Number<&K::loudFilter>({"LS Filter", "", "(0-99)"}, 0, 127, "99", 99),
    Number<&K::loudLoudness>({"LS Loudness", "", "(+/- 50)"}, -50, 50, "0", 0),
    Coarse<&K::loudPitch>("LS Coarse Pitch"),
    Fine<&K::loudPitch>("LS Fine Pitch"),
    Switch({"Vel. Crossfade", "Curve Modification", "(0=Off, 1=On)"}, kKgCrossfadeCurve, "0", 0),
    Switch({"Vel. Release", "Mode (0=Note", "Off, 1=Note On)"}, kKgReleaseNoteOn, "0", 0),
    Switch({"One-shot Trigger", "(0=Off", "1=On)"}, kKgOneShot, "0", 0),
    Switch({"Vibrato Desync.", "(0=Off", "1=On)"}, kKgVibratoDesync, "1", 1),
    Switch({"Velocity", "Crossfade", "(0=Off, 1=On)"}, kKgVelocityCrossfade, "0", 0),
    // The sampler's bit says "transpose off"; the column shows "on".
    Switch({"Transpose", "(0=Off", "1=On)"}, kKgTransposeOff, "1", 1, true),
});

static_assert(kColumnTable.size() == kGridColumnCount,
              "every grid column needs one entry in the column table");
// The columns the tools and conversions name must be the ones they mean.
static_assert(kColumnTable[kRowTitleColumn].kind == CellKind::kRowTitle);
// Inserting or moving a table entry shifts the entries after it, and the named column constants
// would then point at the wrong ones; these checks stop the build instead.
static_assert(kColumnTable[kSoftNameColumn].name == &K::softName);
static_assert(kColumnTable[kLoudNameColumn].name == &K::loudName);
// The kind is checked along with the getter because the fine pitch column has the same getter.
static_assert(kColumnTable[kSoftCoarsePitchColumn].kind == CellKind::kCoarsePitch &&
              kColumnTable[kSoftCoarsePitchColumn].get == &Get<&K::softPitch>);
static_assert(kColumnTable[kMidiOffsetColumn].get == &Get<&K::midiOffset>);
static_assert(kColumnTable[kLowerKeyColumn].get == &Get<&K::lowerKey>);
static_assert(kColumnTable[kUpperKeyColumn].get == &Get<&K::upperKey>);

}  // namespace

// Both arrays must have the same length for this copy to compile. The source is constexpr, so the
// table is filled before any dynamic initialisation runs and initialisers in other files can use
// it.
const std::array<GridColumn, kGridColumnCount> kGridColumns = kColumnTable;

// Rows count from 0 and titles from 1: row 2, selected, reads "3 (selected)".
std::string RowTitle(int row, bool selected) {
  std::string title = std::to_string(row + 1);
  if (selected) {
    title += " (selected)";
  }
  return title;
}

const std::string& KeygroupGrid::Cell(int row, int column) const {
  // The function returns a reference, so a cell outside the grid needs a string that outlives the
  // call. A reference to a real cell holds only until the rows are next added, removed or moved.
  static const std::string kEmpty;
  if (!IsKeygroupRow(row) || column < 0 || column >= kGridColumnCount) {
    return kEmpty;
  }
  return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void KeygroupGrid::SetCell(int row, int column, std::string text) {
  // A cell outside the grid is ignored without a word, and the text is stored unchecked. Writing
  // the title column here does not change the row's selected flag.
  if (IsKeygroupRow(row) && column >= 0 && column < kGridColumnCount) {
    rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = std::move(text);
  }
}

void KeygroupGrid::SetSelected(int row, bool selected) {
  if (IsKeygroupRow(row)) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    // The flag and the title are set together, since the title spells out the selection.
    r.selected = selected;
    r.cells[kRowTitleColumn] = RowTitle(row, selected);
  }
}

int KeygroupGrid::SelectedCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; }));
}

// The indices come in ascending order and are a snapshot: removing a row moves the later ones up
// by one, so a caller that removes several should go from the last to the first.
std::vector<int> KeygroupGrid::SelectedRows() const {
  std::vector<int> selected;
  for (int row = 0; row < RowCount(); ++row) {
    if (rows_[static_cast<std::size_t>(row)].selected) {
      selected.push_back(row);
    }
  }
  return selected;
}

// AppendCopyOf, RemoveRow and MoveRow leave the titles as they were, so this has to follow them
// for the numbers to match the positions again. The selection marks are kept, as each title is
// rebuilt from its row's flag.
void KeygroupGrid::RenumberTitles() {
  for (int row = 0; row < RowCount(); ++row) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.cells[kRowTitleColumn] = RowTitle(row, r.selected);
  }
}

void KeygroupGrid::Reset(int count) {
  // The clamp comes before the cast, so a negative count cannot turn into a huge size. A count of
  // 0 still gives one row. All former rows, their text and selection are dropped, and no titles
  // are written here.
  rows_.assign(static_cast<std::size_t>(std::clamp(count, 1, kGridMaxRows)), Row{});
}

bool KeygroupGrid::AppendCopyOf(int row) {
  if (!CanAdd() || !IsKeygroupRow(row)) {
    return false;
  }
  // The whole row is copied, its title and selected flag included: the copy of a selected row is
  // selected too and shows the old number until the titles are renumbered.
  const Row copy = rows_[static_cast<std::size_t>(row)];
  rows_.push_back(copy);
  return true;
}

bool KeygroupGrid::RemoveRow(int row) {
  if (!CanRemove() || !IsKeygroupRow(row)) {
    return false;
  }
  rows_.erase(rows_.begin() + row);
  return true;
}

// `to` is the row's index after the move. With rows A B C D, moving 1 to 3 gives A C D B, and
// moving 3 to 1 gives A D B C.
bool KeygroupGrid::MoveRow(int from, int to) {
  if (!IsKeygroupRow(from) || !IsKeygroupRow(to)) {
    return false;
  }
  Row moving = std::move(rows_[static_cast<std::size_t>(from)]);
  rows_.erase(rows_.begin() + from);
  // After the erase there is one row less, so the largest valid `to` is now the end position,
  // where insert still works.
  rows_.insert(rows_.begin() + to, std::move(moving));
  return true;
}

void KeygroupGrid::ClearRow(int row) {
  if (IsKeygroupRow(row)) {
    // The row stays in the grid, so the row count and the other indices do not change. Its title
    // and selection go with the cells, and PasteKeygroupText writes a new title afterwards.
    rows_[static_cast<std::size_t>(row)] = Row{};
  }
}

}  // namespace s9
