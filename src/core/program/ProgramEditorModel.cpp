// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/ProgramEditorModel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

#include "core/codec/NoteNames.h"
#include "core/codec/S9utils.h"
#include "core/link/Frontend.h"
#include "core/link/Protocol.h"
#include "core/link/Reports.h"

namespace s9 {

namespace {

// What TextToIntDef gives for text that is no number: outside every range.
constexpr int kNotANumber = INT_MIN;

// Holds for both signs: -50 to 50 is accepted, and anything else becomes 0 rather than the nearest
// limit.
constexpr int kKeyTiltLimit = 50;
constexpr int kHighestMidiProgram = 127;
// Soft and loud pitches count in 1/16 semitone.
constexpr int kPitchStepsPerSemitone = 16;
// The largest pitch the grid shows as a coarse and fine pair it accepts back
// (+/-127 semitones and 15/16): a typed fine part beyond +/-15 moves into the
// coarse cell when the keygroup is shown again, and a coarse part beyond 127
// would then be replaced by 0 at the next build, losing the pitch.
constexpr int kLargestPitch = 127 * kPitchStepsPerSemitone + kPitchStepsPerSemitone - 1;

// "NewSamp 00", "NewProg 07": a default name numbered with two digits.
std::string Numbered(std::string_view stem, int number) {
  char digits[12];  // room for any int, which the compiler cannot rule out
  std::snprintf(digits, sizeof digits, "%02d", number);
  return std::string(stem) + digits;
}

// The text a column shows for a keygroup, the counterpart of ReadCell. One stored pitch feeds two
// columns, coarse and fine.
std::string CellText(const GridColumn& c, const Keygroup& kg) {
  switch (c.kind) {
    case CellKind::kName:
      return TrimTrailingBlanks(NameText(kg.*c.name));
    case CellKind::kNumber:
      return std::to_string(c.get(kg));
    case CellKind::kKey:
      return KeyToName(c.get(kg));
    case CellKind::kCoarsePitch:
      return std::to_string(PitchCoarse(c.get(kg)));
    case CellKind::kFinePitch:
      return std::to_string(PitchFine(c.get(kg)));
    case CellKind::kSwitch:
      // A set bit shows as 1, or as 0 in an inverted column. ReadCell applies the same rule
      // backwards, so the two must change together.
      return ((kg.flags & c.bit) != 0) != c.inverted ? "1" : "0";
    case CellKind::kRowTitle:
      break;
  }
  return {};
}

}  // namespace

// --- Conversions --------------------------------------------------------------------

int ProgramEditorModel::KeygroupToGui(int k, bool keepNames) {
  // -2 means a negative number and -3 a row the grid does not have; neither shows a message here,
  // so the caller reports them.
  if (k < 0) {
    return -2;
  }
  if (!grid.IsKeygroupRow(k)) {
    return -3;
  }
  // What is shown is the working keygroup, not anything stored for row k, so the caller must fill
  // it first.
  const Keygroup& kg = workingKeygroup;
  // Column 0 holds the row's title, which RenumberTitles writes.
  for (int column = 1; column < kGridColumnCount; ++column) {
    const GridColumn& c = kGridColumns[static_cast<std::size_t>(column)];
    if (c.kind == CellKind::kName && keepNames) {
      continue;
    }
    grid.SetCell(k, column, CellText(c, kg));
  }
  if (ShowUndefined) {
    frontend_.LogDetail("\r\nUndefined/Reserved Fields, Keygroup " + std::to_string(k + 1) +
                        "\r\n\r\nUndefined1 (DB 78): " + std::to_string(kg.Undefined1) +
                        "\r\nUndefined2 (DW 80): " + std::to_string(kg.Undefined2) +
                        "\r\nUndefined3 (DD 112): " + std::to_string(kg.Undefined3) +
                        "\r\nUndefined4 (DD 120): " + std::to_string(kg.Undefined4) +
                        "\r\r\nUndefined5 (DW 136): " + std::to_string(kg.Undefined5));
  }
  return 0;
}

// Moves one cell's text into the working keygroup. Only a bad name returns false; other unusable
// text is replaced in the grid as well as in the keygroup, so the user sees the value the program
// really gets. The result depends on column order for pitches: the coarse cell must be read before
// its fine cell.
bool ProgramEditorModel::ReadCell(int k, int column) {
  const GridColumn& c = kGridColumns[static_cast<std::size_t>(column)];
  const std::string text = grid.Cell(k, column);
  Keygroup& kg = workingKeygroup;
  const auto replace = [&] { grid.SetCell(k, column, std::string(c.badText)); };

  switch (c.kind) {
    case CellKind::kName: {
      // Shown as typed, with its trailing blanks gone; the sampler shows
      // plain ASCII only, so anything else is refused, never replaced.
      std::string name = TrimTrailingBlanks(text);
      grid.SetCell(k, column, name);
      if (!IsValidName(name)) {
        frontend_.ShowMessage(kBadNameMessage);
        attention_ = EditorSpot{EditorSpot::Kind::kCell, k, column};
        return false;
      }
      CopyName(name, kg.*c.name);
      return true;
    }
    case CellKind::kNumber:
    case CellKind::kKey: {
      int value = c.kind == CellKind::kKey ? NameToKey(text) : TextToIntDef(text, kNotANumber);
      if (!c.Accepts(value)) {
        replace();
        // The grid now shows badText while the keygroup takes badValue, so a column's two entries
        // must stand for the same value.
        value = c.badValue;
      }
      c.set(kg, value);
      return true;
    }
    case CellKind::kCoarsePitch: {
      int coarse = TextToIntDef(text, kNotANumber);
      if (!c.Accepts(coarse)) {
        replace();
        coarse = c.badValue;
      }
      // Sets the whole pitch and drops any fine part, which the fine column adds afterwards. A
      // coarse 2 stores 32.
      c.set(kg, coarse * kPitchStepsPerSemitone);
      return true;
    }
    case CellKind::kFinePitch: {
      const int fine = TextToIntDef(text, kNotANumber);
      if (c.Accepts(fine)) {
        // Adds to what the coarse cell has just stored: coarse 2 and fine 3 give 32 + 3 = 35, and
        // fine -5 gives 27. With coarse 127, which is 2032, a fine part above 15 is held at 2047.
        c.set(kg, std::clamp(c.get(kg) + fine, -kLargestPitch, kLargestPitch));
      } else {
        // The pitch stays at its coarse value.
        replace();
      }
      return true;
    }
    case CellKind::kSwitch: {
      const int value = TextToIntDef(text, kNotANumber);
      if (!c.Accepts(value)) {
        // The bit keeps its default, which the replacement text shows.
        replace();
        return true;
      }
      // In an inverted column a 1 clears the bit and a 0 sets it. The other bits of `flags` belong
      // to other settings and are kept.
      if ((value == 1) != c.inverted) {
        kg.flags = static_cast<uint8_t>(kg.flags | c.bit);
      } else {
        kg.flags = static_cast<uint8_t>(kg.flags & ~c.bit);
      }
      return true;
    }
    case CellKind::kRowTitle:
      break;
  }
  return true;
}

int ProgramEditorModel::KeygroupFromGui(int k) {
  if (k < 0) {
    return -2;
  }
  if (!grid.IsKeygroupRow(k)) {
    return -3;
  }
  // The one working keygroup serves every row in turn. Starting from the defaults keeps fields
  // that no column sets from carrying over from the row before, and gives the switches the bits
  // that ReadCell leaves alone on bad text.
  if (const int code = KeygroupLoadDefaults(workingKeygroup); code != 0) {
    frontend_.ShowMessage(CodeText("Error in KeygroupLoadDefaults(), ", code));
    return -1;
  }
  for (int column = 1; column < kGridColumnCount; ++column) {
    // Stops at the first bad name, whose message has been shown. Cells already replaced in earlier
    // columns stay replaced.
    if (!ReadCell(k, column)) {
      return -1;
    }
  }
  return 0;
}

int ProgramEditorModel::HeaderToGui() {
  // Shows the working header, which the caller must have filled. The program name box's list of
  // items is not touched.
  const ProgramHeader& h = workingHeader;
  header.name = TrimTrailingBlanks(NameText(h.name));
  header.keyTilt = std::to_string(h.keyTilt);
  header.midiProgramNumber = std::to_string(h.midiProgramNumber);
  // Any value but 0 shows as checked, although HeaderFromGui writes back only 0 or its own fixed
  // value.
  header.positionalCrossfade = h.positionalCrossfade != 0;
  header.enableProgramNumber = h.midiProgramEnable != 0;
  if (ShowUndefined) {
    frontend_.LogDetail(
        "\r\nUndefined/Reserved Fields, Header\r\n\r\nUndefined1 (DD 27): " +
        std::to_string(h.Undefined1) + "\r\nUndefined2 (DW 35): " + std::to_string(h.Undefined2) +
        "\r\nUndefined3 (DW 43): " + std::to_string(h.Undefined3) + "\r\nUndefined4 (DB 47): " +
        std::to_string(h.Undefined4) + "\r\nUndefined5 (DW 55): " + std::to_string(h.Undefined5) +
        "\r\nReserved1 (DB 51): " + std::to_string(h.Reserved1) + "\r\nReserved2 (DW 63): " +
        std::to_string(h.Reserved2) + "\r\nReserved3 (DD 67): " + std::to_string(h.Reserved3) +
        "\r\nReserved4 (DD 75): " + std::to_string(h.Reserved4));
  }
  return 0;
}

bool ProgramEditorModel::CheckProgramName() {
  // Trims the name in the box itself, while HeaderFromGui makes the same check on a copy. A
  // command can therefore refuse a bad name before it builds anything.
  header.name = TrimTrailingBlanks(header.name);
  if (!IsValidName(header.name)) {
    frontend_.ShowMessage(kBadNameMessage);
    attention_ = EditorSpot{EditorSpot::Kind::kNameBox};
    return false;
  }
  return true;
}

int ProgramEditorModel::HeaderFromGui() {
  // Comes first because the lines below set only the fields the controls show; the rest, and the
  // keygroup count taken from the grid, come from here.
  if (const int code = HeaderLoadDefaults(workingHeader, grid.RowCount()); code != 0) {
    frontend_.ShowMessage(CodeText("Error in HeaderLoadDefaults(), ", code));
    return -1;
  }
  ProgramHeader& h = workingHeader;
  const std::string name = TrimTrailingBlanks(header.name);
  if (!IsValidName(name)) {
    frontend_.ShowMessage(kBadNameMessage);
    attention_ = EditorSpot{EditorSpot::Kind::kNameBox};
    return -1;
  }
  CopyName(name, h.name);

  int keyTilt = TextToIntDef(header.keyTilt, kNotANumber);
  // Text that is no number arrives as INT_MIN and fails this test too, so "abc" and "51" both
  // become 0, in the control as well as in the header.
  if (keyTilt < -kKeyTiltLimit || keyTilt > kKeyTiltLimit) {
    header.keyTilt = "0";
    keyTilt = 0;
  }
  h.keyTilt = static_cast<int16_t>(keyTilt);

  int midiProgram = TextToIntDef(header.midiProgramNumber, kNotANumber);
  if (midiProgram < 0 || midiProgram > kHighestMidiProgram) {
    header.midiProgramNumber = "0";
    midiProgram = 0;
  }
  // The range check has to come before this cast, which would turn 300 into 44.
  h.midiProgramNumber = static_cast<uint8_t>(midiProgram);

  h.positionalCrossfade = header.positionalCrossfade ? 1 : 0;
  h.midiProgramEnable = header.enableProgramNumber ? kMidiProgramEnabled : 0;
  return 0;
}

// A code of -1 means the step has already told the user, so a second message is left out.
void ProgramEditorModel::ReportStep(std::string_view step, int code) {
  if (code != -1) {
    frontend_.ShowMessage(CodeText("Error in " + std::string(step) + ", ", code));
  }
}

// Builds the complete program message from the controls and returns its length. -2 means no rows,
// too many rows or too small a buffer, with nothing said; -1 comes after a message. A failed build
// leaves `out` alone, but header texts and cells it has already replaced stay replaced, and the
// working header and keygroup are overwritten.
int ProgramEditorModel::ProgramFromGuiToTempArray(int programNumber, std::span<uint8_t> out) {
  const int count = grid.RowCount();
  const std::size_t length = ProgramMessageLength(static_cast<std::size_t>(count));
  if (count < 1 || count > kGridMaxRows || out.size() < length) {
    return -2;
  }
  // Built aside and copied out whole, so a build that stops part-way leaves
  // the caller's buffer as it was.
  std::array<uint8_t, kMaxProgramMessageLength> message{};
  if (const int code = HeaderFromGui(); code != 0) {
    ReportStep("HeaderFromGui()", code);
    return -1;
  }
  if (const int code = HeaderToArray(workingHeader, programNumber,
                                     std::span(message).first<kProgramHeaderLength>());
      code != 0) {
    ReportStep("HeaderToArray()", code);
    return -1;
  }
  for (int k = 0; k < count; ++k) {
    if (const int code = KeygroupFromGui(k); code != 0) {
      ReportStep("KeygroupFromGui()", code);
      return -1;
    }
    // The keygroups follow the header without gaps, in grid order, so moving a row changes its
    // place in the message.
    const std::size_t offset = kProgramHeaderLength + kKeygroupLength * static_cast<std::size_t>(k);
    if (const int code = KeygroupToArray(
            workingKeygroup, std::span(message).subspan(offset).first<kKeygroupLength>());
        code != 0) {
      ReportStep("KeygroupToArray()", code);
      return -1;
    }
  }
  // The checksum needs the finished bytes, so it waits until the last keygroup is in. EEX then
  // closes the message.
  SetXorChecksum(kChecksumStart, length - 2, message.data());
  message[length - 1] = EEX;
  // Writes `length` bytes; the rest of a larger buffer keeps its contents.
  std::copy_n(message.begin(), length, out.begin());
  if (ShowUndefined) {
    frontend_.LogHexDump(out.data(), length);
  }
  return static_cast<int>(length);
}

int ProgramEditorModel::ProgramFromTempArrayToGui(std::span<const uint8_t> message) {
  // Checked before anything changes: a message the editor cannot show must
  // not cost the user the program being edited.
  if (message.size() < kProgramHeaderLength) {
    return -2;
  }
  // The count comes from the message itself, so it is asked for only once a whole header is known
  // to be there.
  const int count = ProgramKeygroupCount(message);
  if (count < 1 || count > kGridMaxRows ||
      message.size() < kProgramHeaderLength + kKeygroupLength * static_cast<std::size_t>(count)) {
    // The length asked for covers the header and its keygroups. Bytes after them are allowed and
    // not looked at, and no checksum is verified here.
    return -2;
  }
  if (const int code = HeaderFromArray(message.first<kProgramHeaderLength>(), workingHeader);
      code != 0) {
    ReportStep("HeaderFromArray()", code);
    return -1;
  }
  if (const int code = HeaderToGui(); code != 0) {
    ReportStep("HeaderToGui()", code);
    return -1;
  }
  // The loaded program's rows replace the old ones whole, selection included.
  grid.Reset(count);
  for (int k = 0; k < count; ++k) {
    const std::size_t offset = kProgramHeaderLength + kKeygroupLength * static_cast<std::size_t>(k);
    if (const int code =
            KeygroupFromArray(message.subspan(offset).first<kKeygroupLength>(), workingKeygroup);
        code != 0) {
      ReportStep("KeygroupFromArray()", code);
      // The rows shown so far stay in the grid, and KeygroupToGui leaves column 0 alone, so the
      // titles are numbered on this way out too.
      grid.RenumberTitles();
      return -1;
    }
    if (const int code = KeygroupToGui(k, false); code != 0) {
      ReportStep("KeygroupToGui()", code);
      grid.RenumberTitles();
      return -1;
    }
  }
  grid.RenumberTitles();
  return 0;
}

// --- Rows ----------------------------------------------------------------------------

void ProgramEditorModel::LayOutFirstKeygroups() {
  // A sample list that was never read and one that is empty are treated alike: the grid gets a
  // single keygroup with a default name.
  const bool haveSamples = SampleData.has_value() && !SampleData->empty();
  int count = haveSamples ? static_cast<int>(SampleData->size()) : 1;
  if (count > kGridMaxRows) {
    // A program holds 32 keygroups at most; the samples after the 32nd can
    // still be given keygroups by hand in place of others.
    frontend_.LogLine(std::to_string(count) +
                      " samples on the machine, more than a program's 32 keygroups: keygroups "
                      "were made for the first 32 samples; the samples from \"" +
                      TrimTrailingBlanks((*SampleData)[kMaxKeygroups].name) +
                      "\" on were left out.");
    // From here `count` fits the grid and never exceeds the number of samples, so the loop below
    // can index SampleData directly.
    count = kGridMaxRows;
  }
  grid.Reset(count);
  // Loaded once for all rows: the loop changes nothing but the two names, so every new keygroup
  // starts with the same settings.
  if (KeygroupLoadDefaults(workingKeygroup) != 0 || HeaderLoadDefaults(workingHeader, count) != 0) {
    frontend_.ShowMessage("Error loading defaults!");
    grid.RenumberTitles();
    return;
  }
  for (int k = 0; k < count; ++k) {
    const std::string name =
        haveSamples ? TrimTrailingBlanks((*SampleData)[static_cast<std::size_t>(k)].name)
                    : Numbered("NewSamp ", k);
    // Soft and loud start out on the same sample; with no samples known, both are "NewSamp 00".
    CopyName(name, workingKeygroup.softName);
    CopyName(name, workingKeygroup.loudName);
    if (const int code = KeygroupToGui(k, false); code != 0) {
      ReportStep("KeygroupToGui()", code);
      break;
    }
  }
  grid.RenumberTitles();
}

void ProgramEditorModel::AddKeygroup(int current) {
  if (!grid.CanAdd()) {
    frontend_.ShowMessage("Keygroup limit: " + std::to_string(kGridMaxRows));
    return;
  }
  // With no valid row selected, the last keygroup is the one copied.
  grid.AppendCopyOf(grid.IsKeygroupRow(current) ? current : grid.RowCount() - 1);
  grid.RenumberTitles();
}

// Returns the row to select next. The same index now holds the following keygroup; after the last
// row is removed it steps back, so removing row 2 of three gives min(2, 1) = 1. If nothing was
// removed, `current` comes back as it was.
int ProgramEditorModel::RemoveKeygroup(int current) {
  if (grid.IsKeygroupRow(current) && grid.RemoveRow(current)) {
    current = std::min(current, grid.RowCount() - 1);
    grid.RenumberTitles();
  }
  return current;
}

void ProgramEditorModel::MoveKeygroup(int from, int to) {
  // Titles are numbered again only when the grid reports that a row moved.
  if (grid.MoveRow(from, to)) {
    grid.RenumberTitles();
  }
}

// --- The catalog ---------------------------------------------------------------------

int ProgramEditorModel::GetCatalogLists(Machine& machine) {
  // Read into a local catalog, so a failed or stopped exchange leaves the lists from the last
  // successful one in place.
  Catalog catalog;
  const int code = machine.GetCatalog(false, false, catalog);
  if (code != 0) {
    if (machine.StopRequested()) {
      // The user stopped it; the log says so, and a timeout box would only
      // blame the cable.
      return -1;
    }
    frontend_.ShowMessage(CatalogErrorText(code));
    return -1;
  }
  // Both lists are replaced together, so samples and programs always come from the same reading of
  // the catalog.
  SampleData = std::move(catalog.samples);
  ProgramData = std::move(catalog.programs);
  return 0;
}

int ProgramEditorModel::RefreshProgramsInComboBox() {
  // The name box then offers the next free name. A name the user had not
  // changed is replaced by the editor, not edited: it stays unmodified.
  const bool nameAsMarked =
      unmodified_.has_value() && unmodified_->name == TrimTrailingBlanks(header.name);
  // The comparison above must come first, since FillNameBox clears the name. Afterwards the marked
  // contents take the new name too, or IsModified would report a change the user never made. If
  // the user had typed a name, the mark keeps the old one.
  const int code = FillNameBox();
  if (nameAsMarked) {
    unmodified_->name = TrimTrailingBlanks(header.name);
  }
  return code;
}

// Unlike FillNameBox, this leaves the name in place apart from its trailing blanks. If the program
// list was never read, the items become empty.
void ProgramEditorModel::ListProgramsKeepingName() {
  header.name = TrimTrailingBlanks(header.name);
  header.nameItems = ProgramData.value_or(std::vector<NamedIndex>{});
}

void ProgramEditorModel::MarkUnmodified() {
  unmodified_ = CurrentContents();
}

// Compares with the contents at the last MarkUnmodified, so typing a value back to what it was
// makes the program unmodified again. Before the first mark the answer is false.
bool ProgramEditorModel::IsModified() const {
  return unmodified_.has_value() && !(CurrentContents() == *unmodified_);
}

// The name is trimmed, so trailing blanks are no change. Every other text counts as typed: "0" and
// "00" differ although they build the same value.
ProgramEditorModel::Contents ProgramEditorModel::CurrentContents() const {
  Contents c;
  c.name = TrimTrailingBlanks(header.name);
  c.keyTilt = header.keyTilt;
  c.midiProgramNumber = header.midiProgramNumber;
  c.positionalCrossfade = header.positionalCrossfade;
  c.enableProgramNumber = header.enableProgramNumber;
  for (int row = 0; row < grid.RowCount(); ++row) {
    const auto& cells = grid.RowAt(row).cells;
    // Column 0 is the row's title, with its selection marker.
    c.cells.emplace_back(cells.begin() + 1, cells.end());
  }
  return c;
}

// Replaces the name and its list of items. 0 means a free name was found. -2 means the program
// list was never read: the box gets "NewProg 00" and no items, and nothing is said. -1 follows a
// message and leaves the name empty.
int ProgramEditorModel::FillNameBox() {
  header.nameItems.clear();
  header.name.clear();
  if (!ProgramData.has_value()) {
    header.name = Numbered("NewProg ", 0);
    return -2;
  }
  header.nameItems = *ProgramData;
  // NewProg 00 to NewProg 98; the comparison respects case, as the sampler's
  // own names do.
  constexpr int kLastFreeName = 98;
  // Takes the lowest free number, filling gaps: with 00 and 02 in use the box offers "NewProg 01".
  for (int n = 0; n <= kLastFreeName; ++n) {
    const std::string candidate = Numbered("NewProg ", n);
    if (std::none_of(header.nameItems.begin(), header.nameItems.end(),
                     [&](const NamedIndex& item) { return item.name == candidate; })) {
      header.name = candidate;
      return 0;
    }
  }
  frontend_.ShowMessage("\"NewProg XX\" out of names - delete some on target machine!");
  return -1;
}

}  // namespace s9
