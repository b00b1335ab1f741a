// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's commands that reach beyond the editor: sending the
// program to the sampler, loading one from it, and saving, loading or
// deleting a program in a .prg file. The window and s9link-cli run the same
// operations; the window adds its dialogs and the list picker around them.
//
// The sampler commands run under the busy guard, which the caller holds, and
// use the Machine's receive buffer like every other exchange.
//
// The file commands take no busy guard, so the user can keep programs in
// files while another window's transfer waits on the line. They therefore
// never touch the receive buffer (which that transfer is receiving into): they build
// and read programs in a buffer of their own. A .prg file is never changed in
// place: the new contents are written to a file beside it, which replaces it
// in one rename only once everything is there, so a failure at any step
// leaves the file as it was.
//
// Messages for the user go to the model's front-end; return codes follow the
// editor's convention (-1: the user has been told).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/program/PrgFile.h"
#include "core/program/ProgramEditorModel.h"

namespace s9 {

class Machine;

// A program of that name is there already and the caller said not to
// replace it: nothing was sent or written, and nothing was said.
constexpr int kProgramNameTaken = -3;
// The sampler holds at most this many programs.
constexpr int kMaxProgramsOnMachine = 100;
// Title of the questions before a program is replaced.
constexpr std::string_view kOverwriteCaption = "S900/S950";

// What to do when the name is taken already (the comparison ignores case).
enum class ExistingProgram {
  kAsk,      // ask the user (default answer No)
  kReplace,  // replace it
  kRefuse,   // return kProgramNameTaken
};

// Names compare as the sampler's owner reads them: ignoring case.
bool SameProgramName(std::string_view a, std::string_view b);

// The questions before the program `name` replaces one of the same name.
std::string MachineOverwriteQuestion(std::string_view name);
std::string PrgOverwriteQuestion(std::string_view name);

// --- The sampler (the caller holds the busy guard) -----------------------------

// "Send Program to Machine": the name box's name, looked up among the programs
// the sampler holds now; a new name becomes the next program, a name that is
// there replaces that program as `existing` says. Afterwards the catalog must
// list the name; the name box lists the sampler's programs and keeps the name
// sent, so a second send replaces that program. 0 sent and listed; -1 after a message (or the user
// said No); kProgramNameTaken.
int SendProgramToMachine(ProgramEditorModel& model, Machine& machine, ExistingProgram existing);

// Loads the sampler's program `number` into the editor. 0, or -1 after a
// message (the editor then still shows what it showed before).
int LoadProgramFromMachine(ProgramEditorModel& model, Machine& machine, int number);

// --- .prg files (no busy guard, never the receive buffer) ----------------------

// Shows the entry at `offset` of an open .prg file in the editor. The entry's
// length; -3 when it cannot be read; -1 after a message.
int ProgFromFileToGui(ProgramEditorModel& model, ByteSource& file, uint64_t offset);

// What the user is told when a new program would be one more than a .prg file
// may hold (kMaxPrgEntries): such a file would be refused by every reader.
std::string PrgFileFullMessage();

// "Save program into .prg file" once the name has passed CheckProgramName and
// the file is chosen: a missing or empty file becomes an empty .prg file; a
// program of the same name is replaced as `existing` says (the new one comes
// last). The entry's length; -1 after a message (or the user said No);
// kProgramNameTaken. The file is unchanged unless the whole command succeeds;
// a new name for a file that holds kMaxPrgEntries programs is refused with
// PrgFileFullMessage(). A link is written through, the file keeps its
// permissions and owner, and a device, pipe or folder is refused.
int SaveProgramIntoPrgFile(ProgramEditorModel& model, const std::filesystem::path& path,
                           ExistingProgram existing);

// A .prg file opened for loading or deleting one of its programs, with the
// names of its entries. The file stays open until it goes.
class PrgFileChoice {
 public:
  enum class Purpose { kLoad, kDelete };

  // Opens and lists the file. 0 with at least one program; -1 after a
  // message; -2 the file cannot be opened for reading (nothing said).
  int Open(const std::filesystem::path& path, Purpose purpose, Frontend& frontend);
  const std::vector<PrgEntryName>& names() const { return names_; }
  // The offset of the first entry of that name: exactly, else ignoring case;
  // -1 when there is none.
  int64_t Find(std::string_view name) const;

  // Loads the entry at `offset` into the editor. 0, or -1 after a message.
  int Load(ProgramEditorModel& model, uint64_t offset);
  // Removes the entry at `offset`. 0, or -1 after a message.
  int Delete(uint64_t offset);

 private:
  std::filesystem::path path_;
  // The file the path names, links followed: what is rewritten in place.
  std::filesystem::path target_;
  RandomAccessFile file_;
  std::vector<PrgEntryName> names_;
  Frontend* frontend_ = nullptr;
};

}  // namespace s9
