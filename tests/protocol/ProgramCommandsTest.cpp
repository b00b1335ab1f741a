// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's sampler commands against the virtual S950 on virtual
// time: sending a new program or replacing one (the name compared ignoring
// case), the 100-program limit, loading, and a .prg file command run while a
// transfer waits on the line.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/program/KeygroupGrid.h"
#include "core/program/ProgramCommands.h"
#include "core/program/ProgramTransfer.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::SimMachine;
using test::TempDir;

// Sends, replaces and loads programs through a ProgramEditorModel whose Machine talks to a virtual
// sampler, then compares what the sampler stores, what crossed the line and what the user was
// told. A test first reads the catalog and lays out the editor, then sets the name in the header,
// since that name decides between a new program and a replacement. The frontend's answer has to be
// set before a send that may ask about overwriting. The last test runs file commands in a second
// editor while a transfer is under way.
constexpr int kAttackColumn = 9;

// Puts the program straight into the sampler with no traffic on the line, so message counts are
// unaffected and an editor already open does not learn of it. It returns void because ASSERT_TRUE
// needs that.
void StoreProgram(VirtualSampler& sampler, int number, const std::string& name,
                  std::size_t keygroups = 1) {
  ProgramHeader header;
  HeaderLoadDefaults(header, static_cast<int>(keygroups));
  CopyName(name, header.name);
  Keygroup kg;
  KeygroupLoadDefaults(kg);
  CopyName("KICK", kg.softName);
  CopyName("KICK", kg.loudName);
  ASSERT_TRUE(sampler.SetProgram(number, header, std::vector<Keygroup>(keygroups, kg)));
}

std::string StoredName(const VirtualSampler& sampler, int number) {
  const std::vector<uint8_t>* msg = sampler.FindProgramMessage(number);
  // A missing program gives a readable text instead of a null dereference, so a failed comparison
  // shows what was there.
  if (msg == nullptr) {
    return "(none)";
  }
  ProgramHeader header;
  HeaderFromArray(std::span(*msg).first<kProgramHeaderLength>(), header);
  return std::string(NameText(header.name));
}

// An editor on the sampler, opened as the window opens: catalog, name box,
// first keygroups.
class ProgramCommands : public ::testing::Test {
 protected:
  // Derived fixtures pass their own sampler to start from other contents than the demo programs.
  explicit ProgramCommands(VirtualSampler sampler = VirtualSampler::WithDemoContent())
      : sim(std::move(sampler)) {}

  // The catalog has to come first: the suggested name depends on which programs the sampler holds,
  // such as NewProg 02 when 00 and 01 are taken.
  void Open() {
    ASSERT_EQ(model.GetCatalogLists(sim.machine), 0);
    model.RefreshProgramsInComboBox();
    model.LayOutFirstKeygroups();
  }

  // The function 9 messages the computer sent.
  int ProgramsSent() const { return sim.CountSent({0xF0, 0x47, 0x00, 0x09, 0x40}); }

  // The message the editor builds now for program `number`.
  std::vector<uint8_t> Built(int number) {
    // The builder needs room for the longest program; the buffer is then cut to the length it
    // returns, so that it can be compared whole with a stored message.
    std::vector<uint8_t> msg(kMaxProgramMessageLength);
    msg.resize(static_cast<std::size_t>(model.ProgramFromGuiToTempArray(number, msg)));
    return msg;
  }

  SimMachine sim;
  // Uses sim's frontend, so it must be declared after sim.
  ProgramEditorModel model{sim.fe};
};

TEST_F(ProgramCommands, ANewProgramGoesAfterTheOthersAndTheNameBoxKeepsItsName) {
  Open();
  ASSERT_EQ(model.header.name, "NewProg 00");
  // The demo content holds programs 0 and 1, so the new one should become number 2. The message is
  // built before the send, as an independent copy to compare with.
  const std::vector<uint8_t> expected = Built(2);
  // When each message reaches the sampler, on the line's virtual clock.
  std::vector<std::pair<uint8_t, int64_t>> arrivals;
  sim.sampler.SetObserver([&](MessageDirection direction, std::span<const uint8_t> bytes) {
    // The fourth byte holds the function code, hence the check on the length before it is read.
    if (direction == MessageDirection::kFromComputer && bytes.size() > 3) {
      arrivals.emplace_back(bytes[3], sim.sim.NowMs());
    }
  });
  ASSERT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), 0);
  // The catalog as it is now, the program after the lead delay, and the
  // catalog again once the sampler has had time to store the program.
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_EQ(arrivals[1].first, kFuncProgram);
  EXPECT_GE(arrivals[1].second - arrivals[0].second, kLeadDelayMs);
  EXPECT_GE(arrivals[2].second - arrivals[1].second, kStoreDelayMs);
  EXPECT_EQ(StoredName(sim.sampler, 2), "NewProg 00");
  EXPECT_EQ(*sim.sampler.FindProgramMessage(2), expected);
  EXPECT_EQ(StoredName(sim.sampler, 0), "DEMO KIT") << "the others stay";
  // So that the next send replaces this program rather than making another.
  EXPECT_EQ(model.header.name, "NewProg 00");
  // The demo's two names and the new one: the catalog read after the send has reached the name
  // box.
  ASSERT_EQ(model.header.nameItems.size(), 3u);
  EXPECT_EQ(model.header.nameItems[2].name, "NewProg 00");
  EXPECT_TRUE(sim.fe.messages.empty());
  EXPECT_TRUE(sim.fe.questions.empty());
}

TEST_F(ProgramCommands, AProgramStoredSinceTheLastRefreshIsNotReplacedByANewOne) {
  Open();
  StoreProgram(sim.sampler, 2, "FRONT");  // from the sampler's panel, meanwhile
  // The editor's own list still ends at program 1. The send reads the catalog afresh, finds 2
  // taken and uses 3.
  ASSERT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), 0);
  EXPECT_EQ(StoredName(sim.sampler, 2), "FRONT");
  EXPECT_EQ(StoredName(sim.sampler, 3), "NewProg 00");
}

// Starts from a sampler that holds just NewProg 00 and NewProg 01. They are stored in the
// constructor body, once the base class has built sim, and before Open reads the catalog.
class ProgramCommandsNewProgs : public ProgramCommands {
 protected:
  ProgramCommandsNewProgs() : ProgramCommands(VirtualSampler()) {
    StoreProgram(sim.sampler, 0, "NewProg 00");
    StoreProgram(sim.sampler, 1, "NewProg 01", 2);
  }
};

TEST_F(ProgramCommandsNewProgs, ANameTakenIgnoringCaseIsReplacedOnlyWhenTheUserSaysYes) {
  Open();
  EXPECT_EQ(model.header.name, "NewProg 02");
  // Twelve characters with the two trailing blanks, over the limit of ten; trimming brings it to
  // ten, and it then matches NewProg 00 apart from case.
  model.header.name = "NEWPROG 00  ";
  sim.fe.answer = false;
  EXPECT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), -1);
  EXPECT_EQ(sim.fe.questions,
            std::vector<std::string>{
                "S900/S950|\r\n\r\n\"NEWPROG 00\" exists on the machine already, overwrite it?"});
  EXPECT_EQ(model.header.name, "NEWPROG 00") << "trimmed in the name box";
  EXPECT_EQ(ProgramsSent(), 0);

  // kRefuse reports the taken name by its own code, so a caller can tell it from the -1 of a
  // declined question.
  EXPECT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kRefuse), kProgramNameTaken);
  EXPECT_EQ(sim.fe.questions.size(), 1u) << "nothing asked";
  EXPECT_EQ(ProgramsSent(), 0);

  sim.fe.answer = true;
  EXPECT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), 0);
  // The replacement keeps number 0 but takes the spelling just typed, and the count of two shows
  // that nothing was added.
  EXPECT_EQ(StoredName(sim.sampler, 0), "NEWPROG 00");
  EXPECT_EQ(StoredName(sim.sampler, 1), "NewProg 01");
  EXPECT_EQ(sim.sampler.ProgramMessages().size(), 2u);
  EXPECT_TRUE(sim.fe.messages.empty());
}

TEST_F(ProgramCommandsNewProgs, ABadNameStopsBeforeTheSamplerIsAsked) {
  Open();
  // Opening the editor has already requested the catalog, so the count is compared with this
  // starting value and not with zero.
  const int requestsBefore = sim.CountSent({0xF0, 0x47, 0x00, 0x03});
  // Eleven characters, one more than allowed.
  model.header.name = "ELEVEN CHAR";
  EXPECT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), -1);
  EXPECT_EQ(sim.fe.messages, std::vector<std::string>{"Name must be 1-10 ASCII characters!"});
  EXPECT_EQ(model.TakeAttention(), EditorSpot{EditorSpot::Kind::kNameBox});
  EXPECT_EQ(sim.CountSent({0xF0, 0x47, 0x00, 0x03}), requestsBefore);
}

TEST(ProgramCommandsFull, AHundredProgramsRefuseANewOneAndNothingIsSent) {
  SimMachine sim{VirtualSampler()};
  // Fills every number, P0 to P99, so no free one is left for a new program.
  for (int n = 0; n < kMaxProgramsOnMachine; ++n) {
    StoreProgram(sim.sampler, n, "P" + std::to_string(n));
  }
  ProgramEditorModel model{sim.fe};
  ASSERT_EQ(model.GetCatalogLists(sim.machine), 0);
  // The name box is not refreshed here, because the test sets the header's name itself.
  model.LayOutFirstKeygroups();
  model.header.name = "ONE MORE";
  EXPECT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), -1);
  EXPECT_EQ(sim.fe.messages,
            std::vector<std::string>{
                "100 programs exist on machine... can't add more. You must delete a program on "
                "the machine or edit an existing program!"});
  EXPECT_EQ(sim.CountSent({0xF0, 0x47, 0x00, 0x09, 0x40}), 0);

  // An existing one can still be edited.
  sim.fe.messages.clear();
  // Matches P42 when case is ignored, so this is a replacement and the limit does not apply;
  // program 42 then carries the new spelling.
  model.header.name = "p42";
  sim.fe.answer = true;
  EXPECT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), 0);
  EXPECT_EQ(StoredName(sim.sampler, 42), "p42");
}

TEST_F(ProgramCommands, ALoadedProgramEditedAndSentIsExactlyWhatTheSamplerHolds) {
  Open();
  ASSERT_EQ(LoadProgramFromMachine(model, sim.machine, 1), 0);
  EXPECT_EQ(model.header.name, "PAD");
  EXPECT_EQ(model.grid.RowCount(), 1);
  model.grid.SetCell(0, kAttackColumn, "17");
  model.grid.SetCell(0, 2, "150");  // SS Filter: replaced by 99
  sim.fe.answer = true;
  // Built from the edited grid, so it already holds 99 in place of the 150 typed above.
  const std::vector<uint8_t> expected = Built(1);
  ASSERT_EQ(SendProgramToMachine(model, sim.machine, ExistingProgram::kAsk), 0);
  EXPECT_EQ(*sim.sampler.FindProgramMessage(1), expected);
  ProgramHeader header;
  std::vector<Keygroup> keygroups;
  ASSERT_EQ(ReadProgramMessage(*sim.sampler.FindProgramMessage(1), header, keygroups), 0);
  ASSERT_EQ(keygroups.size(), 1u);
  EXPECT_EQ(keygroups[0].attack, 17);
  EXPECT_EQ(keygroups[0].softFilter, 99);
  EXPECT_EQ(keygroups[0].release, 60) << "the rest as loaded";
  // The correction shows in the grid too, so the editor and the sampler agree after the send.
  EXPECT_EQ(model.grid.Cell(0, 2), "99");
}

TEST_F(ProgramCommands, AProgramThatDoesNotComeLeavesTheEditorAsItWas) {
  Open();
  const std::string kick = model.grid.Cell(0, kSoftNameColumn);
  // Number 7 is not in the demo content, so no program arrives; the rows and names must survive
  // the failed load.
  EXPECT_EQ(LoadProgramFromMachine(model, sim.machine, 7), -1);
  EXPECT_EQ(sim.fe.messages, std::vector<std::string>{"Unable to load program... check RS232 "
                                                      "cable, baud-rate or power!"});
  EXPECT_EQ(model.grid.RowCount(), 3);
  EXPECT_EQ(model.grid.Cell(0, kSoftNameColumn), kick);
}

TEST(ProgramFileCommandsDuringATransfer, LeaveWhatTheTransferReceivesAlone) {
  TempDir dir;
  const std::filesystem::path path = dir / "kit.prg";
  // On a paced line the program arrives over a stretch of virtual time, which gives the hook a
  // moment when only part of it is there.
  SimMachine sim(VirtualSampler::WithDemoContent(), SimulatedPort::Options{.paced = true});
  // A frontend of its own keeps the file commands' messages apart from those of the transfer.
  test::RecordingFrontend editorFe;
  ProgramEditorModel editor{editorFe};
  editor.header.name = "FILED";
  editor.grid.Reset(3);
  for (int row = 0; row < 3; ++row) {
    editor.grid.SetCell(row, kSoftNameColumn, "HAT");
    editor.grid.SetCell(row, kLoudNameColumn, "HAT");
  }
  ASSERT_GT(SaveProgramIntoPrgFile(editor, path, ExistingProgram::kRefuse), 0);

  // Halfway through the program's arrival the other window loads the file's
  // program and saves one into it.
  bool ran = false;
  sim.port.onWait = [&] {
    // Waits until at least 100 bytes are in, so the file commands fall in the middle of the
    // message. The flag is set before they run, so they run once.
    if (ran || sim.machine.Received().size() < 100) {
      return;
    }
    ran = true;
    PrgFileChoice file;
    ASSERT_EQ(file.Open(path, PrgFileChoice::Purpose::kLoad, editorFe), 0);
    ASSERT_EQ(file.Load(editor, file.names()[0].offset), 0);
    // A name not yet in the file, so kRefuse has nothing to refuse and the save really writes.
    editor.header.name = "SECOND";
    ASSERT_GT(SaveProgramIntoPrgFile(editor, path, ExistingProgram::kRefuse), 0);
  };
  const int length = GetProgram(sim.machine, 0);
  // Without this the test could pass although the file commands never ran during the transfer.
  ASSERT_TRUE(ran);
  const std::vector<uint8_t>& stored = *sim.sampler.FindProgramMessage(0);
  ASSERT_EQ(length, static_cast<int>(stored.size()));
  // Had the file commands written to the machine's receive buffer, the bytes that arrived before
  // them would differ from the stored message.
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), sim.machine.Received().begin()));
  EXPECT_TRUE(editorFe.messages.empty());
}

}  // namespace
}  // namespace s9
