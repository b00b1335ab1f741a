// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/ProgramCommands.h"

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <system_error>
#include <vector>

#include "core/codec/S9utils.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/LineTiming.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/program/ProgramTransfer.h"

namespace s9 {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

std::string Quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

// Copies the whole of `from` into `to` from offset 0.
bool CopyAll(ByteSource& from, RandomAccessFile& to) {
  std::vector<uint8_t> chunk(kCopyChunk);
  const uint64_t size = from.Size();
  for (uint64_t pos = 0; pos < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kCopyChunk, size - pos));
    if (!from.ReadAt(pos, chunk.data(), n) || !to.WriteAt(pos, chunk.data(), n)) {
      return false;
    }
    pos += n;
  }
  return true;
}

}  // namespace

bool SameProgramName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameTextN(a.data(), b.data(), a.size());
}

std::string MachineOverwriteQuestion(std::string_view name) {
  return "\r\n\r\n\"" + std::string(name) + "\" exists on the machine already, overwrite it?";
}

std::string PrgOverwriteQuestion(std::string_view name) {
  return "\r\n\r\n\"" + std::string(name) + "\" exists in the .prg file already, overwrite it?";
}

// --- The sampler --------------------------------------------------------------------------

int SendProgramToMachine(ProgramEditorModel& model, Machine& machine, ExistingProgram existing) {
  Frontend& fe = model.frontend();
  if (!model.CheckProgramName()) {
    return -1;
  }
  const std::string name = model.header.name;
  // The programs the sampler holds now, not those of the last refresh: a
  // program stored since (from the front panel, or by another window) would
  // otherwise take the number a new program gets, and be replaced without a
  // question.
  if (model.GetCatalogLists(machine) != 0) {
    return -1;
  }
  model.header.nameItems = *model.ProgramData;
  const std::vector<NamedIndex>& programs = *model.ProgramData;
  const auto found = std::find_if(programs.begin(), programs.end(), [&](const NamedIndex& p) {
    return SameProgramName(TrimTrailingBlanks(p.name), name);
  });
  int number = 0;
  if (found == programs.end()) {
    if (programs.size() >= static_cast<std::size_t>(kMaxProgramsOnMachine)) {
      fe.ShowMessage(std::to_string(kMaxProgramsOnMachine) +
                     " programs exist on machine... can't add more. You must delete a program "
                     "on the machine or edit an existing program!");
      return -1;
    }
    number = static_cast<int>(programs.size());
  } else {
    if (existing == ExistingProgram::kRefuse) {
      return kProgramNameTaken;
    }
    if (existing == ExistingProgram::kAsk &&
        !fe.AskYesNo(kOverwriteCaption, MachineOverwriteQuestion(name))) {
      return -1;
    }
    number = found->index;
  }

  std::vector<uint8_t> message(kMaxProgramMessageLength);
  const int length = model.ProgramFromGuiToTempArray(number, message);
  if (length < static_cast<int>(kMinProgramMessageLength)) {
    if (length != -1) {
      fe.ShowMessage(CodeText("problem converting grid values! ", length));
    }
    return -1;
  }
  if (!machine.TransmitBlock(length, message.data(), true)) {
    fe.ShowMessage("Unable to send... try again or close...");
    return -1;
  }
  // The sampler sends nothing back for a program; it needs a moment to store
  // it before the catalog can list it.
  machine.DelayMs(kStoreDelayMs);
  if (model.GetCatalogLists(machine) != 0) {
    return -1;
  }
  int result = 0;
  if (std::none_of(model.ProgramData->begin(), model.ProgramData->end(), [&](const NamedIndex& p) {
        return SameProgramName(TrimTrailingBlanks(p.name), name);
      })) {
    fe.ShowMessage("Error: The program we just tried to write does not appear in the catalog! \"" +
                   name + "\"");
    result = -1;
  }
  model.ListProgramsKeepingName();
  return result;
}

int LoadProgramFromMachine(ProgramEditorModel& model, Machine& machine, int number) {
  Frontend& fe = model.frontend();
  const int length = GetProgram(machine, number);
  if (length < static_cast<int>(kMinProgramMessageLength)) {
    // A stop the user asked for is in the log; the box would only blame the
    // cable.
    if (!machine.StopRequested()) {
      fe.ShowMessage("Unable to load program... check RS232 cable, baud-rate or power!");
    }
    return -1;
  }
  const int code = model.ProgramFromTempArrayToGui(
      std::span<const uint8_t>(machine.Received().data(), static_cast<std::size_t>(length)));
  if (code == 0) {
    return 0;
  }
  if (code != -1) {
    fe.ShowMessage(CodeText("Error in ProgramFromTempArrayToGui(), ", code));
  }
  return -1;
}

// --- .prg files -----------------------------------------------------------------------------

int ProgFromFileToGui(ProgramEditorModel& model, ByteSource& file, uint64_t offset) {
  // The window's own buffer: the receive buffer may be filling for another window.
  std::array<uint8_t, kMaxProgramMessageLength> message{};
  const int length = ReadProgFromFile(&file, offset, message);
  if (length <= 0) {
    return -3;
  }
  const int code = model.ProgramFromTempArrayToGui(
      std::span<const uint8_t>(message.data(), static_cast<std::size_t>(length)));
  if (code != 0) {
    if (code != -1) {
      model.frontend().ShowMessage(CodeText("Error in ProgramFromTempArrayToGui() ", code));
    }
    return -1;
  }
  return length;
}

std::string PrgFileFullMessage() {
  return std::to_string(kMaxPrgEntries) +
         " programs exist in the .prg file... can't add more. Delete a program from the file "
         "or save into another file!";
}

int SaveProgramIntoPrgFile(ProgramEditorModel& model, const std::filesystem::path& path,
                           ExistingProgram existing) {
  Frontend& fe = model.frontend();
  try {
    const std::string name = TrimTrailingBlanks(model.header.name);
    // The new contents go beside the file (beside the file a link names: the
    // link stays) and replace it in one rename, keeping its permissions and
    // owner; a device, pipe or folder is never replaced.
    FileReplacement replacement(path, ExistingFile::kReplace);
    if (const std::error_code error = replacement.Prepare()) {
      fe.ShowMessage(error.category() == FileCategory()
                         ? DescribeFileError(error, path, FileStep::kReplace)
                         : "Unable to open file for writing: " + Quoted(path));
      return -1;
    }
    const std::filesystem::path& target = replacement.Target();
    std::error_code ec;
    const bool exists = std::filesystem::exists(target, ec);
    // Opened for writing although only read: a file the user may not change
    // is refused here, not replaced by the rename.
    RandomAccessFile original;
    if (exists && !original.Open(target, RandomAccessFile::Mode::kReadWrite)) {
      fe.ShowMessage("Unable to open file for writing: " + Quoted(path));
      return -1;
    }
    RandomAccessFile copy;
    if (!replacement.Create(copy)) {
      fe.ShowMessage(DescribeFileError(copy.Error(), replacement.TempPath(), FileStep::kCreate));
      return -1;
    }
    // Entries the file holds when the new program is in.
    std::size_t entries = 1;

    if (!exists || original.Size() == 0) {
      if (CreateEmptyPrgFile(copy) != 0) {
        fe.ShowMessage(DescribeFileError(copy.Error(), replacement.TempPath(), FileStep::kWrite));
        return -1;
      }
    } else {
      std::vector<PrgEntryName> names;
      if (const int code = ReadNamesInPrgFile(&original, names); code != 0) {
        fe.ShowMessage(CodeText("Unable to read file:\r\r\n" + Quoted(path) + " ", code));
        return -1;
      }
      const auto same = std::find_if(names.begin(), names.end(), [&](const PrgEntryName& e) {
        return SameProgramName(e.name, name);
      });
      // A new program beyond the limit would make the file unreadable to
      // every reader: refused before anything is written or asked.
      if (same == names.end() && names.size() >= kMaxPrgEntries) {
        fe.ShowMessage(PrgFileFullMessage());
        return -1;
      }
      if (same != names.end()) {
        if (existing == ExistingProgram::kRefuse) {
          return kProgramNameTaken;
        }
        if (existing == ExistingProgram::kAsk &&
            !fe.AskYesNo(kOverwriteCaption, PrgOverwriteQuestion(name))) {
          return -1;
        }
        // Into the copy without the old program: should anything after this
        // fail, the file still holds it.
        if (const int64_t code = CopyPrgWithout(original, copy, same->offset); code < 0) {
          if (copy.Error()) {
            fe.ShowMessage(
                DescribeFileError(copy.Error(), replacement.TempPath(), FileStep::kWrite));
          } else {
            fe.ShowMessage(CodeText("problem deleting file... ", code));
          }
          return -1;
        }
        entries = names.size();
      } else {
        if (!CopyAll(original, copy)) {
          fe.ShowMessage(DescribeFileError(copy.Error(), replacement.TempPath(), FileStep::kWrite));
          return -1;
        }
        entries = names.size() + 1;
      }
    }

    std::array<uint8_t, kMaxProgramMessageLength> message{};
    const int length = model.ProgramFromGuiToTempArray(0, message);
    int code = 0;
    if (length == -1) {
      code = -2;
    } else if (length < static_cast<int>(kMinProgramMessageLength)) {
      fe.ShowMessage(CodeText("problem converting grid values! ", length));
      code = -1;
    } else {
      code = AppendProgToFile(
          copy, std::span<const uint8_t>(message.data(), static_cast<std::size_t>(length)));
    }
    if (code == kPrgFileFull) {
      fe.ShowMessage(PrgFileFullMessage());
      return -1;
    }
    if (code < 0) {
      if (code != -1) {
        fe.ShowMessage(CodeText("problem writing to file... ", code));
      }
      return -1;
    }
    // Only a file that reads back, with the new program as its last entry,
    // takes the old one's place.
    std::vector<PrgEntryName> written;
    if (const int read = ReadNamesInPrgFile(&copy, written);
        read != 0 || written.size() != entries || !SameProgramName(written.back().name, name)) {
      fe.ShowMessage("Program \"" + name + "\" was not saved: " + Quoted(path) +
                     " would not read back with it (" +
                     (read != 0 ? CodeText("ReadNamesInPrgFile() ", read)
                                : std::to_string(written.size()) + " of " +
                                      std::to_string(entries) + " programs") +
                     "). The file is as it was.");
      return -1;
    }
    original.Close();
    if (!copy.Close()) {
      fe.ShowMessage(DescribeFileError(copy.Error(), replacement.TempPath(), FileStep::kWrite));
      return -1;
    }
    if (const std::error_code error = replacement.Commit()) {
      fe.ShowMessage(DescribeFileError(error, path, FileStep::kReplace));
      return -1;
    }
    return length;
  } catch (const std::exception&) {
    fe.ShowMessage("Error, can't save file: " + Quoted(path));
    return -1;
  }
}

int PrgFileChoice::Open(const std::filesystem::path& path, Purpose purpose, Frontend& frontend) {
  path_ = path;
  // Rewritten through a link, the link stays: the file it names is what is
  // opened and replaced.
  std::error_code ec;
  target_ = std::filesystem::canonical(path, ec);
  if (ec) {
    target_ = path;
  }
  frontend_ = &frontend;
  names_.clear();
  file_.Close();
  if (purpose == Purpose::kDelete && !file_.Open(target_, RandomAccessFile::Mode::kReadWrite)) {
    if (!file_.Open(target_, RandomAccessFile::Mode::kRead)) {
      return -2;
    }
    // The new contents would replace it by a rename, which a file the user
    // may not change must not allow.
    file_.Close();
    frontend.ShowMessage("Unable to open file for writing: " + Quoted(path));
    return -1;
  }
  if (!file_.IsOpen() && !file_.Open(target_, RandomAccessFile::Mode::kRead)) {
    return -2;
  }
  if (const int code = ReadNamesInPrgFile(&file_, names_); code != 0) {
    names_.clear();
    if (code != -1) {
      frontend.ShowMessage(
          CodeText("Unable to read file:\r\r\n" + Quoted(path) + " ReadNamesInPrgFile() ", code));
    }
    return -1;
  }
  if (names_.empty()) {
    frontend.ShowMessage("no programs in this file!");
    return -1;
  }
  return 0;
}

int64_t PrgFileChoice::Find(std::string_view name) const {
  for (const bool exact : {true, false}) {
    for (const PrgEntryName& entry : names_) {
      if (exact ? entry.name == name : SameProgramName(entry.name, name)) {
        return static_cast<int64_t>(entry.offset);
      }
    }
  }
  return -1;
}

int PrgFileChoice::Load(ProgramEditorModel& model, uint64_t offset) {
  const int code = ProgFromFileToGui(model, file_, offset);
  if (code < 0) {
    if (code != -1) {
      frontend_->ShowMessage(CodeText("Unable to load program ProgFromFileToGui()\r\n", code));
    }
    return -1;
  }
  return 0;
}

int PrgFileChoice::Delete(uint64_t offset) {
  const int64_t code = DeleteProgFromFile(target_, file_, offset);
  if (code < 0) {
    if (code != -1) {
      frontend_->ShowMessage(CodeText("Unable to delete program ", code));
    }
    return -1;
  }
  return 0;
}

}  // namespace s9
