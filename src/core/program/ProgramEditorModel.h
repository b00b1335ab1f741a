// SPDX-License-Identifier: GPL-3.0-or-later
// The whole state of one program editor without a widget: the header
// controls' texts, the keygroup grid, the catalog's name lists, and the
// conversions between them, the program records and the program message.
//
// The window only moves texts between its controls and this model and shows
// what it asks to show; tests drive the same model directly. Messages for the
// user go to the front-end's ShowMessage (a message box over the editor), the
// undefined/reserved field lines and the message dump to its LogLine.
//
// Return codes follow the editor's convention: 0 (or a length) on success,
// -1 when the user has already been told, any other negative code for the
// caller to report with the step's name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/link/Machine.h"
#include "core/program/KeygroupGrid.h"
#include "core/program/Program.h"

namespace s9 {

class Frontend;

// What stops a build at a sample or program name the sampler cannot take.
constexpr std::string_view kBadNameMessage = "Name must be 1-10 ASCII characters!";

// The controls above the grid, as texts and check marks.
struct HeaderControls {
  // ComboBoxProgNames: its text is the program's name, its items the
  // sampler's programs with their numbers.
  std::string name;
  std::vector<NamedIndex> nameItems;
  std::string keyTilt = "0";            // EditKeyTilt
  std::string midiProgramNumber = "0";  // EditMidiPrgNum
  bool positionalCrossfade = false;     // CheckBoxPosXfade
  bool enableProgramNumber = false;     // CheckBoxEnableProgNumber
};

// A place in the editor a command wants the user to look at.
struct EditorSpot {
  enum class Kind { kNameBox, kCell };
  Kind kind = Kind::kCell;
  int row = 0;
  int column = 0;

  bool operator==(const EditorSpot&) const = default;
};

class ProgramEditorModel {
 public:
  explicit ProgramEditorModel(Frontend& frontend) : frontend_(frontend) {}

  Frontend& frontend() { return frontend_; }

  // --- Editor state -------------------------------------------------------------
  KeygroupGrid grid;
  HeaderControls header;
  // "Display undefined/reserved fields".
  bool ShowUndefined = false;
  // The catalog's sample and program names with the sampler's numbers;
  // nothing until a catalog has been fetched.
  std::optional<std::vector<NamedIndex>> SampleData;
  std::optional<std::vector<NamedIndex>> ProgramData;
  // The working records every conversion goes through.
  ProgramHeader workingHeader{};
  Keygroup workingKeygroup{};

  // --- Conversions ------------------------------------------------------------
  // The working keygroup into row k; the two name cells stay as they are when
  // `keepNames` is set. -2 for a negative k, -3 when there is no row k.
  int KeygroupToGui(int k, bool keepNames);
  // Row k into the working keygroup, from the defaults: a bad number is
  // replaced in the cell by the column's default text, and the field gets
  // the default; a bad name stops with a message (-1). -2/-3 as above.
  int KeygroupFromGui(int k);
  // The working header into the header controls.
  int HeaderToGui();
  // The header controls into the working header, from the defaults: a bad
  // key tilt or MIDI program number becomes "0"; a bad name stops with a
  // message (-1) and the name box wants the focus.
  int HeaderFromGui();
  // The name box's text without its trailing blanks, put back into the box.
  // False after kBadNameMessage when it breaks the name rule; the name box
  // then wants the focus.
  bool CheckProgramName();
  // Builds the whole program message into `out` (a buffer of the sender's for
  // a send, a buffer of the caller's for a file). Its length (225..4565), or
  // -1 after a message, or -2 when `out` cannot hold it. On failure `out` is
  // left as it was; the rows read before the failure keep their corrected
  // texts.
  int ProgramFromGuiToTempArray(int programNumber, std::span<uint8_t> out);
  // Shows a program message in the controls and the grid. 0; -1 after a
  // message; -2 (nothing changed) when the message does not hold 1 to 32
  // whole keygroups.
  int ProgramFromTempArrayToGui(std::span<const uint8_t> message);

  // --- Rows -------------------------------------------------------------------
  // The grid as the editor opens: one row per sample of SampleData (at most
  // 32; the log says which samples were left out), or one row named
  // "NewSamp 00" without samples, each a default keygroup playing its sample.
  void LayOutFirstKeygroups();
  // "+" and "Copy and add keygroup": a copy of `current` at the bottom, or
  // "Keygroup limit: 32" when the grid is full.
  void AddKeygroup(int current);
  // "-" and "Remove keygroup": removes `current` unless it is the only
  // keygroup. The row that is current afterwards.
  int RemoveKeygroup(int current);
  // A row dragged by its title from `from` to `to`.
  void MoveKeygroup(int from, int to);

  // --- The catalog ----------------------------------------------------------
  // Fetches the catalog (the caller holds the busy guard) and replaces the
  // name lists. 0, or -1 after a message.
  int GetCatalogLists(Machine& machine);
  // The name box's items from ProgramData and its text the first free
  // "NewProg NN". 0; -1 after a message (no free name); -2 without
  // ProgramData (the text is then "NewProg 00").
  int RefreshProgramsInComboBox();
  // After a send: the name box's items from ProgramData, its text the name
  // of the program just sent (trailing blanks gone), so that the next send
  // replaces that program rather than making another.
  void ListProgramsKeepingName();

  // Where the last failed build wants the user (the name box or the cell
  // with the bad name); taken once.
  std::optional<EditorSpot> TakeAttention() { return std::exchange(attention_, std::nullopt); }

  // --- Edits since the program was last loaded, sent or saved ---------------
  // Remembers the name, the other header controls and every keygroup cell as
  // they are now: what closing the editor may drop without asking.
  void MarkUnmodified();
  // Whether any of them differs from what was marked: the name without its
  // trailing blanks, every other text as typed (the rows' titles and their
  // selection are no edit). False while nothing is marked.
  bool IsModified() const;

 private:
  // What the user edits, to compare.
  struct Contents {
    std::string name;
    std::string keyTilt;
    std::string midiProgramNumber;
    bool positionalCrossfade = false;
    bool enableProgramNumber = false;
    std::vector<std::vector<std::string>> cells;

    bool operator==(const Contents&) const = default;
  };
  Contents CurrentContents() const;
  // RefreshProgramsInComboBox without its care for the mark.
  int FillNameBox();

  // Shows "Error in <step>, (code=<code>)" for a code other than -1.
  void ReportStep(std::string_view step, int code);
  // Reads one cell of row k into the working keygroup; false for a bad name.
  bool ReadCell(int k, int column);

  Frontend& frontend_;
  std::optional<EditorSpot> attention_;
  std::optional<Contents> unmodified_;
};

}  // namespace s9
