// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's .prg file commands: saving into a new file or over a
// program of the same name, loading and deleting a picked entry, and a file
// that stays byte for byte as it was whenever a command fails part-way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProgramEditorFixture.h"
#include "core/codec/LittleEndian.h"
#include "core/codec/S9utils.h"
#include "core/program/ProgramCommands.h"
#include "support/Records.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Runs the save, load and delete commands on real files in a temporary directory and compares
// return values, front-end messages and file bytes. A save builds its message from the grid and
// the header name, so a test sets both before calling it. SaveAs() does this for the setup, and
// Names() opens the file afresh to show what a command left there. The steps of a test share
// `path`, `model` and `fe`, so messages from one step reach later checks unless cleared. The sizes
// follow one layout: a message takes 85 bytes plus 140 per keygroup, and its entry adds a 4-byte
// length in front.
class ProgramFileCommands : public test::ProgramEditorFixture {
 protected:
  // Saves the editor's program under `name` with `keygroups` rows.
  void SaveAs(const std::string& name, int keygroups = 1) {
    // One row per keygroup, all with the first four letters of the program's name as sample, so a
    // loaded entry can be told by its cells: "DRUMS" gives "DRUM".
    LayOut(std::vector<std::string>(static_cast<std::size_t>(keygroups), name.substr(0, 4)));
    model.header.name = name;
    // With kRefuse a repeated name fails the setup instead of replacing an entry unnoticed. An
    // ASSERT in a void helper returns from the helper only, so the calling test still runs on
    // after a failure here.
    ASSERT_GT(SaveProgramIntoPrgFile(model, path, ExistingProgram::kRefuse), 0);
  }

  // Lists the entries in file order. This hides the base fixture's Names(list), which LayOut()
  // still reaches from its own class. A failed open gives an empty list, and a file without
  // programs counts as a failed open, so an empty result does not tell the two apart.
  std::vector<std::string> Names() {
    PrgFileChoice file;
    if (file.Open(path, PrgFileChoice::Purpose::kLoad, fe) != 0) {
      return {};
    }
    std::vector<std::string> names;
    for (const PrgEntryName& entry : file.names()) {
      names.push_back(entry.name);
    }
    return names;
  }

  TempDir dir;
  // Must stay declared after `dir`: members are initialised in order of declaration and this one
  // reads it.
  std::filesystem::path path = dir / "akai_progs.prg";
};

// Builds the expected file by hand around a message made straight from the model, so the
// container's bytes are checked without using its reader.
TEST_F(ProgramFileCommands, ANewFileIsTheEmptyLayoutAndOneEntry) {
  LayOut({"KICK"});
  model.header.name = "PIANO";
  std::vector<uint8_t> message(kMaxProgramMessageLength);
  // The buffer starts at the largest message size and is cut to the length the build returns.
  message.resize(static_cast<std::size_t>(model.ProgramFromGuiToTempArray(0, message)));
  // The result is the message length, 85 + 140 = 225, not the size of the file.
  ASSERT_EQ(SaveProgramIntoPrgFile(model, path, ExistingProgram::kAsk), 225);
  // After the four leading bytes come the program count 1 and the entry's length 225, both
  // little-endian in 4 bytes. The trailer holds the size of the whole file: 12 + 225 + 4 = 241.
  std::vector<uint8_t> expected = {0xD2, 0xC3, 0x20, 0x26, 1, 0, 0, 0, 225, 0, 0, 0};
  expected.insert(expected.end(), message.begin(), message.end());
  expected.insert(expected.end(), {241, 0, 0, 0});
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "akai_progs.prg.tmp"));
  EXPECT_TRUE(fe.messages.empty());
}

// A replaced program is not rewritten in place: its old entry goes and the new one is appended,
// which allows the size to change, here from one keygroup to three.
TEST_F(ProgramFileCommands, SavingOverTheSameNameAnsweredYesPutsItLast) {
  SaveAs("PIANO");
  SaveAs("DRUMS");
  const std::filesystem::path link = dir / "link.prg";
  std::filesystem::create_symlink(path, link);
  LayOut({"KEYS", "KEYS", "KEYS"});
  // Differs from the stored "PIANO" only in case, which must still count as the same name. The
  // file then takes the new spelling.
  model.header.name = "piano";
  fe.answer = true;
  ASSERT_EQ(SaveProgramIntoPrgFile(model, link, ExistingProgram::kAsk), 85 + 3 * 140);
  EXPECT_EQ(fe.questions, std::vector<std::string>{"S900/S950|\r\n\r\n\"piano\" exists in the .prg "
                                                   "file already, overwrite it?"});
  EXPECT_EQ(Names(), (std::vector<std::string>{"DRUMS", "piano"}));
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link still leads to the file";
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // One entry removed and one added leave the count at 2.
  EXPECT_EQ(GetLE32(&bytes[4]), 2u);
  EXPECT_EQ(GetLE32(&bytes[bytes.size() - 4]), bytes.size());
}

// Every way a save can stop after it has begun leaves the file as it was.
TEST_F(ProgramFileCommands, ASaveThatStopsLeavesTheFileByteForByte) {
  SaveAs("PIANO");
  SaveAs("DRUMS", 2);
  const std::vector<uint8_t> before = ReadFileBytes(path);

  struct Case {
    const char* what;
    ExistingProgram existing;
    bool answer;
    const char* badCell;  // a loud sample name that stops the build
    int result;
    std::vector<std::string> messages;
  };
  // Each row stops at a different point: at the question, at the taken name, and in the message
  // build. A null badCell leaves the grid as laid out. "MUCH TOO LONG" has 13 characters where a
  // name may have 10.
  const Case cases[] = {
      {"answered No", ExistingProgram::kAsk, false, nullptr, -1, {}},
      {"refused", ExistingProgram::kRefuse, true, nullptr, kProgramNameTaken, {}},
      {"the build stops after the old entry went from the copy",
       ExistingProgram::kAsk,
       true,
       "MUCH TOO LONG",
       -1,
       {"Name must be 1-10 ASCII characters!", "problem writing to file... (code=-2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayOut({"KEYS"});
    model.header.name = "PIANO";
    if (c.badCell != nullptr) {
      model.grid.SetCell(0, kLoudNameColumn, c.badCell);
    }
    fe.answer = c.answer;
    // Only the messages are compared per case, so those of the case before must go first.
    fe.messages.clear();
    EXPECT_EQ(SaveProgramIntoPrgFile(model, path, c.existing), c.result);
    EXPECT_EQ(fe.messages, c.messages);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "akai_progs.prg.tmp"));
  }
}

// Bytes of no entry before the trailer (another writer's padding): a program
// saved there, new or over one of the same name, reads back, and the file
// keeps those bytes; a user's own file of the temporary name stays too.
TEST_F(ProgramFileCommands, AFileWithSpareBytesBeforeItsTrailerReadsBackAfterASave) {
  SaveAs("PIANO");
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  const std::vector<uint8_t> spare = {0xAA, 0x55, 0, 0, 0xF0, 0xF7, 1, 2, 3, 4, 5, 6, 7};
  // Goes in front of the last 4 bytes, which are the trailer and have to stay at the end.
  bytes.insert(bytes.end() - 4, spare.begin(), spare.end());
  // The trailer must match the new size or the file would no longer be consistent: 241 + 13 spare
  // bytes = 254.
  PutLE32(static_cast<uint32_t>(bytes.size()), &bytes[bytes.size() - 4]);
  WriteFileBytes(path, bytes);
  const std::vector<uint8_t> users = {'m', 'i', 'n', 'e'};
  WriteFileBytes(dir / "akai_progs.prg.tmp", users);

  SaveAs("DRUMS", 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"PIANO", "DRUMS"}));
  LayOut({"KEYS"});
  model.header.name = "PIANO";
  // kReplace overwrites the program of the same name, so the order turns from PIANO, DRUMS to
  // DRUMS, PIANO.
  ASSERT_GT(SaveProgramIntoPrgFile(model, path, ExistingProgram::kReplace), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"DRUMS", "PIANO"}));
  EXPECT_TRUE(fe.messages.empty());
  const std::vector<uint8_t> after = ReadFileBytes(path);
  EXPECT_TRUE(std::equal(spare.begin(), spare.end(), after.end() - 4 - spare.size()))
      << "the spare bytes stay before the trailer";
  EXPECT_EQ(ReadFileBytes(dir / "akai_progs.prg.tmp"), users);
  // The user's file occupies the plain temporary name, and the save must not leave a numbered one
  // behind either.
  EXPECT_FALSE(std::filesystem::exists(dir / "akai_progs.prg.1.tmp"));
}

TEST_F(ProgramFileCommands, AFileThatIsNoProgramsFileIsNotTouched) {
  const std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9};
  WriteFileBytes(path, wav);
  LayOut({"KICK"});
  model.header.name = "PIANO";
  EXPECT_EQ(SaveProgramIntoPrgFile(model, path, ExistingProgram::kAsk), -1);
  // The save and the open report the same code -4 in different texts; only the open names the
  // function that failed.
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Unable to read file:\r\r\n\"" + path.string() +
                                                  "\" (code=-4)"});
  EXPECT_EQ(ReadFileBytes(path), wav);

  PrgFileChoice file;
  fe.messages.clear();
  EXPECT_EQ(file.Open(path, PrgFileChoice::Purpose::kLoad, fe), -1);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Unable to read file:\r\r\n\"" + path.string() +
                                                  "\" ReadNamesInPrgFile() (code=-4)"});
  // A missing file gives -2, which callers can tell from the -1 of a file that was found but not
  // accepted.
  EXPECT_EQ(file.Open(dir / "missing.prg", PrgFileChoice::Purpose::kLoad, fe), -2);
}

TEST_F(ProgramFileCommands, APickedEntryIsLoadedOrDeleted) {
  SaveAs("PIANO");
  SaveAs("DRUMS", 2);
  SaveAs("BASS");
  LayOut({"KICK"});
  PrgFileChoice file;
  ASSERT_EQ(file.Open(path, PrgFileChoice::Purpose::kLoad, fe), 0);
  // Find() ignores case and returns the entry's offset, the same value that Load() and Delete()
  // take to pick an entry.
  ASSERT_EQ(file.Find("drums"), static_cast<int64_t>(file.names()[1].offset));
  ASSERT_EQ(file.Load(model, file.names()[1].offset), 0);
  EXPECT_EQ(model.header.name, "DRUMS");
  // The loaded program replaces the one-row "KICK" layout entirely, with its two keygroups as two
  // rows.
  EXPECT_EQ(model.grid.RowCount(), 2);
  EXPECT_EQ(model.grid.Cell(1, kSoftNameColumn), "DRUM");

  const std::vector<uint8_t> before = ReadFileBytes(path);
  PrgFileChoice deleting;
  ASSERT_EQ(deleting.Open(path, PrgFileChoice::Purpose::kDelete, fe), 0);
  ASSERT_EQ(deleting.Delete(deleting.names()[1].offset), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"PIANO", "BASS"}));
  const std::vector<uint8_t> after = ReadFileBytes(path);
  // The entry goes with its length field: 4 + (85 + 2 * 140) = 369 bytes.
  EXPECT_EQ(after.size(), before.size() - (4 + 365));
  // The entry ahead of the deleted one stays where it was: 4 + 225 = 229 bytes from offset 8. The
  // comparison starts there because the count in bytes 4 to 7 drops from 3 to 2.
  EXPECT_TRUE(std::equal(before.begin() + 8, before.begin() + 8 + 229, after.begin() + 8));
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(ProgramFileCommands, AnEntryOfFortyKeygroupsIsNotShown) {
  SaveAs("PIANO");
  // The entry's header claims 40 keygroups (a byte pair at message offset 53).
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // The first message starts at byte 12, after 8 bytes of file header and the 4-byte entry length,
  // so the count sits at 12 + 53 = 65. The message still holds a single keygroup.
  EncodeByte(40, &bytes[12 + kKeygroupCountOffset]);
  WriteFileBytes(path, bytes);
  LayOut({"KICK", "SNARE"});
  PrgFileChoice file;
  // Opening still succeeds, as the names can be listed; the entry is refused only when it is
  // loaded.
  ASSERT_EQ(file.Open(path, PrgFileChoice::Purpose::kLoad, fe), 0);
  EXPECT_EQ(file.Load(model, file.names()[0].offset), -1);
  EXPECT_EQ(fe.messages,
            std::vector<std::string>{"Error in ProgramFromTempArrayToGui() (code=-2)"});
  EXPECT_EQ(model.grid.RowCount(), 2) << "the program being edited stays";
}

// A 101st program would make the file unreadable to every reader and lock all
// its programs out: a save of a new name refuses at 100, before anything is
// asked or changed, and names the limit. Replacing one of the 100 is fine.
TEST_F(ProgramFileCommands, AFileOfAHundredProgramsTakesNoNewOne) {
  std::vector<std::vector<uint8_t>> programs;
  for (int i = 0; i < 100; ++i) {
    programs.push_back(test::ProgramMessage("P" + std::to_string(i)));
  }
  {
    // The inner scope ends the file object's life before the bytes are read back below.
    RandomAccessFile file;
    ASSERT_TRUE(file.Open(path, RandomAccessFile::Mode::kCreateNew));
    ASSERT_GT(WritePrgFile(file, programs), 0);
  }
  const std::vector<uint8_t> before = ReadFileBytes(path);
  LayOut({"KEYS"});
  // The stored names run from P0 to P99, so this one is new.
  model.header.name = "P100";
  fe.answer = true;
  // No mode gets round the limit, not even with a Yes waiting as the answer.
  for (const ExistingProgram existing :
       {ExistingProgram::kAsk, ExistingProgram::kReplace, ExistingProgram::kRefuse}) {
    fe.messages.clear();
    EXPECT_EQ(SaveProgramIntoPrgFile(model, path, existing), -1);
    EXPECT_EQ(fe.messages,
              std::vector<std::string>{"100 programs exist in the .prg file... can't add more. "
                                       "Delete a program from the file or save into another "
                                       "file!"});
    EXPECT_TRUE(fe.questions.empty());
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "akai_progs.prg.tmp"));
  }

  fe.messages.clear();
  // Matches the stored "P7" without regard to case, so one entry goes and one comes and the count
  // stays at 100.
  model.header.name = "p7";
  ASSERT_EQ(SaveProgramIntoPrgFile(model, path, ExistingProgram::kReplace), 225);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names.back(), "p7");
  EXPECT_TRUE(fe.messages.empty());
}

// The save writes beside the file and renames: never over a device or pipe,
// and through a link to the link's file, which keeps its owner and
// permissions.
TEST_F(ProgramFileCommands, ASaveNeverReplacesADeviceAndKeepsALinksFile) {
  LayOut({"KICK"});
  model.header.name = "PIANO";
  const std::filesystem::path fifo = dir / "pipe.prg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(SaveProgramIntoPrgFile(model, fifo, ExistingProgram::kAsk), -1);
  EXPECT_EQ(fe.messages, std::vector<std::string>{
                             "cannot replace \"" + fifo.string() +
                             "\": it is not a regular file (a device, a pipe, a socket or a "
                             "folder)."});
  // symlink_status looks at the name itself without opening it, so the check cannot block on the
  // pipe.
  EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);

  fe.messages.clear();
  SaveAs("DRUMS");
  ASSERT_EQ(chmod(path.c_str(), 0620), 0);
  // Giving a file to another owner normally needs root, so ownership is checked only then; the
  // permissions are checked for every user.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 4321, 5432), 0);
  }
  const std::filesystem::path link = dir / "link.prg";
  std::filesystem::create_symlink(path, link);
  model.header.name = "PIANO";
  ASSERT_GT(SaveProgramIntoPrgFile(model, link, ExistingProgram::kAsk), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Names(), (std::vector<std::string>{"DRUMS", "PIANO"}));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds next to the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0620u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 5432u);
  }

  // Deleting through the link keeps them too.
  PrgFileChoice deleting;
  ASSERT_EQ(deleting.Open(link, PrgFileChoice::Purpose::kDelete, fe), 0);
  ASSERT_EQ(deleting.Delete(deleting.names()[0].offset), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Names(), std::vector<std::string>{"PIANO"});
  // Asked again because a rename can put a different file under the same path, which makes the
  // earlier result stale.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0620u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
  }
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(ProgramFileCommands, AFileWithoutProgramsSaysSo) {
  // A well-formed file of 12 bytes with count 0 and a trailer equal to its size. It gets its own
  // message instead of the unreadable-file one.
  WriteFileBytes(path, {0xD2, 0xC3, 0x20, 0x26, 0, 0, 0, 0, 12, 0, 0, 0});
  PrgFileChoice file;
  EXPECT_EQ(file.Open(path, PrgFileChoice::Purpose::kDelete, fe), -1);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"no programs in this file!"});
}

}  // namespace
}  // namespace s9
