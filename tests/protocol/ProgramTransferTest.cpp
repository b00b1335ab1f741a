// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "core/codec/LittleEndian.h"
#include "core/program/PrgFile.h"
#include "core/program/ProgramTransfer.h"
#include "support/Bytes.h"
#include "support/Records.h"
#include "support/ScriptedPort.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::Hex;
using test::Logged;
using test::ReadFileBytes;
using test::SimMachine;
using test::TempDir;
using test::WriteFileBytes;

// The keygroup count sets the message length the tests rely on: 225 bytes for one, 140 more for
// each further one, so 365 for two and 4565 for 32.
void AddProgram(VirtualSampler& sampler, int number, const std::string& name,
                std::size_t keygroups) {
  ASSERT_TRUE(test::AddProgram(sampler, number, name, keygroups));
}

// Gives each test an empty virtual sampler and a target path in a fresh directory. The path is
// built from dir, so dir has to stay declared before it.
class ProgramTransfer : public ::testing::Test {
 protected:
  ProgramTransfer() : sim(VirtualSampler()) {}
  TempDir dir;
  SimMachine sim;
  std::filesystem::path path = dir / "akai_progs.prg";
};

TEST_F(ProgramTransfer, ReceivesEveryProgramIntoOneFile) {
  AddProgram(sim.sampler, 3, "PIANO", 1);
  AddProgram(sim.sampler, 7, "DRUMS", 2);
  AddProgram(sim.sampler, 9, "BASS", 32);
  // The new file comes to 5179 bytes, so any tail left of these 20000 would show in the size check
  // below.
  WriteFileBytes(path, std::vector<uint8_t>(20000, 0xEE));  // a longer file was there
  ASSERT_EQ(GetPrograms(sim.machine, path), 3);
  EXPECT_EQ(sim.fe.lines,
            (std::vector<std::string>{
                "reading 3 programs from S950/S900...", "program 3 has 1 keygroup...", ".",
                "program 7 has 2 keygroups...", "..", "program 9 has 32 keygroups...", "..."}));
  EXPECT_EQ(sim.fe.transfersEnded, 1) << "the progress indication is taken away";
  EXPECT_EQ(sim.fe.started, (std::vector<std::pair<std::string, std::size_t>>{{"programs", 0}}))
      << "programs differ in length: no size for their packets";
  EXPECT_EQ(sim.fe.progress, (std::pair<std::size_t, std::size_t>{3, 3}));
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(path, RandomAccessFile::Mode::kRead));
  // Twelve fixed bytes, a 4-byte length for each of the three entries, then the messages of 1, 2
  // and 32 keygroups.
  EXPECT_EQ(file.Size(), 12u + 3 * 4 + 225 + 365 + 4565) << "the old file is replaced completely";
  std::vector<PrgEntryName> names;
  ASSERT_EQ(ReadNamesInPrgFile(&file, names), 0);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2].name, "BASS");
  std::array<uint8_t, kMaxProgramMessageLength> message{};
  // The offset from the name list has to lead to the second entry itself: 365 is the length of a
  // message with two keygroups, which only DRUMS has.
  ASSERT_EQ(ReadProgFromFile(&file, names[1].offset, message), 365);
  EXPECT_EQ(message[5], 7) << "entries keep the sampler's numbers";
  EXPECT_FALSE(std::filesystem::exists(dir / "akai_progs.prg.tmp"));
}

TEST_F(ProgramTransfer, NoProgramsLeavesNoFileAndKeepsTheOldOne) {
  EXPECT_EQ(GetPrograms(sim.machine, path), -5);
  EXPECT_FALSE(std::filesystem::exists(path));

  // The same failure again, now with a file in place, which must survive byte for byte.
  WriteFileBytes(path, {1, 2, 3});
  EXPECT_EQ(GetPrograms(sim.machine, path), -5);
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir / "akai_progs.prg.tmp"));
}

TEST_F(ProgramTransfer, ShortReplyFailsWithOneLine) {
  AddProgram(sim.sampler, 0, "A", 1);
  AddProgram(sim.sampler, 1, "B", 1);
  // The receive ends at the first short reply. Program 1 leaves no line in the log, and program 0
  // leaves no file.
  sim.sampler.AddFault(*ParseFault("short-program-reply"));
  EXPECT_EQ(GetPrograms(sim.machine, path), -1);
  EXPECT_EQ(sim.fe.lines, (std::vector<std::string>{"reading 2 programs from S950/S900...",
                                                    "insufficient bytes received: 224"}));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ProgramTransfer, GetProgramChecksTheReply) {
  AddProgram(sim.sampler, 4, "A", 1);
  // The fault swallows one reply only: the first request times out, and the same request then
  // succeeds with 225 bytes.
  sim.sampler.AddFault(*ParseFault("no-reply:2"));
  EXPECT_EQ(GetProgram(sim.machine, 4), -1);
  EXPECT_EQ(sim.fe.lines, std::vector<std::string>{"receive timeout!"});
  sim.fe.lines.clear();
  EXPECT_EQ(GetProgram(sim.machine, 4), 225);
  EXPECT_EQ(sim.fe.lines, std::vector<std::string>{"program 4 has 1 keygroup..."});
}

// The virtual sampler is replaced by a script of requests and replies, since the reply has to
// carry another number than the one asked for.
TEST(ProgramTransferScripted, ReplyIsStoredUnderTheRequestedNumber) {
  test::ScriptedPort port;
  test::RecordingFrontend fe;
  Machine machine(port, fe);
  machine.ConfigurePort(38400);
  // Built with 3, while the request below asks for 7.
  const std::vector<uint8_t> reply = test::ProgramMessage("NewProg 00", 1, 3);
  port.Script(Hex("F0 47 00 02 40 07 00 F7"), reply);
  ASSERT_EQ(GetProgram(machine, 7), 225);
  EXPECT_EQ(machine.Received()[5], 7);
  // The message must still pass the full check with its number replaced, since it may be written
  // to a file and sent back later.
  EXPECT_EQ(CheckProgramMessage(std::span(machine.Received().data(), 225)),
            ProgramMessageCheck::kOk);

  // Each change is made to a reply that is otherwise good, and the checksum line names program 7,
  // the number requested.
  const struct {
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* line;
  } cases[] = {
      {[](auto& m) { m[3] = 8; }, "invalid programs header! (1)"},
      {[](auto& m) { m[100] ^= 1; }, "bad checksum for program 7!"},
  };
  for (const auto& c : cases) {
    // A fresh copy each round keeps one case's damage out of the next.
    auto bad = reply;
    c.damage(bad);
    fe.lines.clear();
    port.Script(Hex("F0 47 00 02 40 07 00 F7"), bad);
    EXPECT_EQ(GetProgram(machine, 7), -1);
    EXPECT_EQ(fe.lines, std::vector<std::string>{c.line});
  }
}

TEST_F(ProgramTransfer, AnExistingFileIsReplacedOnlyWhenConfirmed) {
  AddProgram(sim.sampler, 0, "PIANO", 1);
  WriteFileBytes(path, {1, 2, 3});
  EXPECT_EQ(GetPrograms(sim.machine, path, ExistingFile::kRefuse), -2);
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  // The refusal goes to the frontend's messages, not to its log lines.
  EXPECT_EQ(sim.fe.messages, std::vector<std::string>{"File already exists, delete or move it "
                                                      "first!\n(\"" +
                                                      path.string() + "\")"});
  EXPECT_GT(GetPrograms(sim.machine, path, ExistingFile::kReplace), 0);
  EXPECT_GT(ReadFileBytes(path).size(), 3u);
}

// Starts each test with a good file of three programs at path and with sim's sampler still empty,
// because the file comes from a separate source machine.
class SendPrg : public ProgramTransfer {
 protected:
  // A file received from a sampler holding programs 3, 7 and 9.
  void SetUp() override {
    SimMachine source{VirtualSampler()};
    AddProgram(source.sampler, 3, "ONE", 1);
    AddProgram(source.sampler, 7, "TWO", 2);
    AddProgram(source.sampler, 9, "THREE", 3);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a file that was
    // not made.
    ASSERT_EQ(GetPrograms(source.machine, path), 3);
  }
};

TEST_F(SendPrg, ProgramsAreRenumberedInFileOrder) {
  SendPrgFile(sim.machine, path);
  EXPECT_EQ(sim.fe.lines, (std::vector<std::string>{"sending 3 programs to S950/S900...", ".", "..",
                                                    "...", "3 programs successfully sent!"}));
  // The window's progress bar and the command line's progress line follow it.
  EXPECT_EQ(sim.fe.started, (std::vector<std::pair<std::string, std::size_t>>{{"programs", 0}}));
  EXPECT_EQ(sim.fe.progress, (std::pair<std::size_t, std::size_t>{3, 3}));
  EXPECT_EQ(sim.fe.transfersEnded, 1);
  const auto& held = sim.sampler.ProgramMessages();
  ASSERT_EQ(held.size(), 3u);
  // Three entries with 0 as the first number and 2 as the last leave no room for the old 3, 7 and
  // 9.
  EXPECT_EQ(held.begin()->first, 0);
  EXPECT_EQ(held.rbegin()->first, 2);
  // Only THREE has three keygroups, so the length shows that the last program in the file became
  // number 2.
  EXPECT_EQ(held.at(2).size(), ProgramMessageLength(3));
  EXPECT_EQ(sim.machine.BusyCount(), 0);
}

TEST_F(SendPrg, DamagedFilesAreRefused) {
  auto bytes = ReadFileBytes(path);
  // A single extra byte at the end is enough: the file's size has to agree with its entries.
  bytes.push_back(0);
  WriteFileBytes(path, bytes);
  SendPrgFile(sim.machine, path);
  EXPECT_EQ(sim.fe.lines,
            (std::vector<std::string>{"file is either corrupt or not a valid .prg file!",
                                      "unable to write programs..."}));
  EXPECT_TRUE(sim.sampler.ProgramMessages().empty());
  EXPECT_EQ(sim.fe.transfersEnded, 1) << "no progress indication is left behind";
}

// The first entry is good in every case. An empty sampler afterwards therefore shows that the
// whole file is checked before the first program goes out.
TEST_F(SendPrg, ADamagedEntryStopsTheFileBeforeAnyProgramIsSent) {
  // Entry 1 (the second) starts after the header, entry 0's length and its
  // 225 bytes; its message starts 4 bytes later.
  const std::size_t second = 8 + 4 + 225;
  const std::size_t message = second + 4;
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* line;
  } cases[] = {
      {"oversized", [&](auto& b) { PutLE32(4566, &b[second]); },
       "error, progSize > bufSize at index: 1"},
      {"checksum", [&](auto& b) { b[message + 100] ^= 1; },
       "program at index 1 is damaged (bad checksum); nothing was sent."},
      {"EEX inside", [&](auto& b) { b[message + 60] = EEX; },
       "program at index 1 is damaged (bad checksum); nothing was sent."},
      {"EEX inside, checksum mended",
       [&](auto& b) {
         b[message + 60] = EEX;
         // The neighbouring byte takes the same XOR to balance the change, so the message gets
         // past the checksum and only the search for a stray end byte can catch it.
         b[message + 60 + 1] ^= EEX;
       },
       "program at index 1 is damaged (byte 0xF7 inside the message at offset 60); nothing was "
       "sent."},
      {"not a program", [&](auto& b) { b[message + 3] = 8; },
       "program at index 1 is damaged (not a program message); nothing was sent."},
  };
  // Kept unchanged, so that every case damages a good file in one way only.
  const auto good = ReadFileBytes(path);
  for (const auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    WriteFileBytes(path, bytes);
    sim.fe.lines.clear();
    EXPECT_FALSE(SendPrgFile(sim.machine, path)) << c.what;
    EXPECT_TRUE(Logged(sim.fe.lines, c.line)) << c.what;
    EXPECT_EQ(sim.fe.lines.back(), "unable to write programs...") << c.what;
    EXPECT_TRUE(sim.sampler.ProgramMessages().empty()) << c.what << ": nothing was sent";
  }
}

TEST_F(SendPrg, MissingFileAndBusyLink) {
  SendPrgFile(sim.machine, dir / "none.prg");
  EXPECT_EQ(sim.fe.lines, std::vector<std::string>{"can't open file to read: \"" +
                                                   (dir / "none.prg").string() + "\""});
  sim.fe.lines.clear();
  // Held to the end of the test. The file at path is good, so only the busy link can stop this
  // send.
  BusyScope busy(sim.machine);
  SendPrgFile(sim.machine, path);
  // A busy link is reported as a message, without a log line, whereas the missing file above gave
  // a log line.
  EXPECT_TRUE(sim.fe.lines.empty());
  EXPECT_EQ(sim.fe.messages, std::vector<std::string>{"Communications busy. Try Again..."});
}

}  // namespace
}  // namespace s9
