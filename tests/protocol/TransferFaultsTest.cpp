// SPDX-License-Identifier: GPL-3.0-or-later
// Every transfer against every way it can go wrong on the line or at the
// user's hand: what is logged, what the command returns, what is left on the
// disk and what the sampler holds. On a paced virtual line, so the waits of
// the link happen as they would with hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "core/program/ProgramTransfer.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"
#include "support/Bytes.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "support/WireMessages.h"

namespace s9 {
namespace {

using test::Hex;
using test::kAbortDump;
using test::kFunction6;
using test::MonoRamp;
using test::ReadFileBytes;
using test::SimMachine;
using test::TempDir;
using test::WriteFileBytes;

const std::vector<uint8_t> kOldFile = {'o', 'l', 'd'};

enum class Op { kSendSample, kReceiveSample, kReceivePrograms, kSendPrograms };

// What happens to the transfer.
enum class Trouble {
  kNone,
  kFault,              // the sampler misbehaves as `fault` says
  kEscapeBefore,       // Escape pressed before the command starts
  kEscapeDuring,       // Escape pressed at a wait after the first progress line
  kEscapeAtFirstWait,  // Escape pressed at the command's first wait on the line
  kPortVanishes,       // the adapter is pulled out at that point
};

struct Row {
  const char* name;
  Op op;
  Trouble trouble;
  const char* fault;  // for kFault
  bool succeeds;
  const char* logged;  // a line the log must hold; empty for none
  // Sending a sample: what the log says the sampler was left with; empty for
  // nothing.
  const char* partial = "";
};

const Row kRows[] = {
    // Sending a sample.
    {"SendWhole", Op::kSendSample, Trouble::kNone, "", true, "sample written ok! (index=3)"},
    {"SendNakThreeTimes", Op::kSendSample, Trouble::kFault, "nak-packet:5:3", false,
     "sent 300 of 1000 sample words!",
     "Partial sample 3 \"03\" (300 of 1000 words, without its name) is left on the sampler: "
     "delete it there."},
    // Bytes inside a packet that arrive twice (a late MIDI period read again)
    // cost one NAK and one resend, which the sampler finds by its block number
    // although the packet's leftover bytes come before it; bytes lost cost a
    // timeout, and the resend that completes the cut packet a NAK.
    {"SendBytesTwice", Op::kSendSample, Trouble::kFault, "dup-bytes:5:20", true,
     "packet \"not-acknowledge\" (NAK) received! memory full? (block=5)"},
    {"SendBytesLost", Op::kSendSample, Trouble::kFault, "drop-bytes:5:20", true,
     "timeout receiving acknowledge (ACK) at data-block 5"},
    {"SendNakOnHeader", Op::kSendSample, Trouble::kFault, "nak-dump-header", false,
     "packet \"not-acknowledge\" (NAK) received! memory full? (block=0)"},
    {"SendHandshakesStop", Op::kSendSample, Trouble::kFault, "silence-after:12", false,
     "timeout receiving acknowledge (ACK) at data-block 9",
     "The sampler may hold a partial sample 3 \"03\" (540 of 1000 words sent, without its "
     "name): look for it in its catalog and delete it there."},
    {"SendEscapeBefore", Op::kSendSample, Trouble::kEscapeBefore, "", true,
     "sample written ok! (index=3)"},
    // The stop ends the wait for the handshake of packet 1, which the sampler
    // had taken: its own header tells.
    {"SendEscapeDuring", Op::kSendSample, Trouble::kEscapeDuring, "", false,
     "user aborted transmit!",
     "Partial sample 3 \"03\" (120 of 1000 words, without its name) is left on the sampler: "
     "delete it there."},
    {"SendEscapeAtTheFirstWait", Op::kSendSample, Trouble::kEscapeAtFirstWait, "", false,
     "receive aborted by user!"},
    {"SendPortVanishes", Op::kSendSample, Trouble::kPortVanishes, "", false,
     "Serial port /dev/ttyUSB0 stopped working.",
     "The sampler may hold a partial sample 3 \"03\" (60 of 1000 words sent, without its "
     "name): look for it in its catalog and delete it there."},
    // Receiving a sample into a file that exists (the user confirmed it).
    {"ReceiveWhole", Op::kReceiveSample, Trouble::kNone, "", true, ""},
    {"ReceiveBadChecksum", Op::kReceiveSample, Trouble::kFault, "bad-checksum:3", false,
     "bad checksum! (block=4)"},
    {"ReceiveNoHeader", Op::kReceiveSample, Trouble::kFault, "no-reply:dump", false,
     "timeout receiving sample header!"},
    {"ReceiveSamplerStops", Op::kReceiveSample, Trouble::kFault, "silence-after:9", false,
     "aborted sample-dump: -1"},
    {"ReceiveEscapeBefore", Op::kReceiveSample, Trouble::kEscapeBefore, "", true, ""},
    {"ReceiveEscapeDuring", Op::kReceiveSample, Trouble::kEscapeDuring, "", false,
     "receive aborted by user!"},
    {"ReceivePortVanishes", Op::kReceiveSample, Trouble::kPortVanishes, "", false,
     "Serial port /dev/ttyUSB0 stopped working."},
    // Receiving every program into a file that exists.
    {"ProgramsWhole", Op::kReceivePrograms, Trouble::kNone, "", true, ".."},
    {"ProgramsSamplerStops", Op::kReceivePrograms, Trouble::kFault, "silence-after:2", false,
     "receive timeout!"},
    {"ProgramsEscapeDuring", Op::kReceivePrograms, Trouble::kEscapeDuring, "", false,
     "receive aborted by user!"},
    {"ProgramsPortVanishes", Op::kReceivePrograms, Trouble::kPortVanishes, "", false,
     "Serial port /dev/ttyUSB0 stopped working."},
    // Sending a programs file.
    {"SendProgramsWhole", Op::kSendPrograms, Trouble::kNone, "", true,
     "2 programs successfully sent!"},
    {"SendProgramsEscapeDuring", Op::kSendPrograms, Trouble::kEscapeDuring, "", false,
     "user aborted transmit!"},
    {"SendProgramsPortVanishes", Op::kSendPrograms, Trouble::kPortVanishes, "", false,
     "unexpected error in WaitTxCom()!"},
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

class TransferFaults : public ::testing::TestWithParam<Row> {
 protected:
  TransferFaults() : sim(VirtualSampler::WithDemoContent(), {.paced = true}) {}

  bool Logged(const std::string& line) const { return test::Logged(sim.fe.lines, line); }
  bool EndsWith(const std::vector<uint8_t>& tail) const {
    const auto& sent = sim.sim.SentBytes();
    return sent.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), sent.rbegin());
  }
  bool Sent(const std::vector<uint8_t>& what) const {
    const auto& sent = sim.sim.SentBytes();
    return std::search(sent.begin(), sent.end(), what.begin(), what.end()) != sent.end();
  }
  // The packets that follow the dump header end with a lone EEX (a packet
  // starts with its block number, never with a status byte).
  bool DumpClosed() const {
    const auto& sent = sim.sim.SentBytes();
    const std::vector<uint8_t> headerStart = Hex("F0 7E 01");
    auto it = std::search(sent.begin(), sent.end(), headerStart.begin(), headerStart.end());
    if (sent.end() - it < static_cast<long>(kDumpHeaderLength)) {
      return false;
    }
    it += kDumpHeaderLength;
    while (sent.end() - it > static_cast<long>(kDataPacketLength) && *it < 0x80) {
      it += kDataPacketLength;
    }
    return it != sent.end() && *it == EEX;
  }
  static bool Exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }
  static std::filesystem::path Tmp(std::filesystem::path path) { return path += ".tmp"; }

  // Arms the trouble of the row at the first wait after the first progress
  // line, so it strikes in the middle of the transfer.
  void Arm(Trouble trouble) {
    if (trouble == Trouble::kEscapeAtFirstWait) {
      sim.port.onWait = [this] {
        sim.port.onWait = nullptr;
        sim.machine.RequestAbort();
      };
      return;
    }
    if (trouble != Trouble::kEscapeDuring && trouble != Trouble::kPortVanishes) {
      return;
    }
    sim.port.onWait = [this, trouble] {
      if (!Logged(".")) {
        return;
      }
      sim.port.onWait = nullptr;
      if (trouble == Trouble::kEscapeDuring) {
        sim.machine.RequestAbort();
      } else {
        sim.port.vanished = true;
      }
    };
  }

  TempDir dir;
  SimMachine sim;
};

TEST_P(TransferFaults, EndsAsItShould) {
  const Row& row = GetParam();
  // The files the commands read, made before any trouble is armed.
  const auto wav = dir / "TONE.wav";
  WriteFileBytes(wav, MonoRamp(1000, 16, 20000));
  const auto prg = dir / "demo.prg";
  if (row.op == Op::kSendPrograms) {
    SimMachine source;
    ASSERT_EQ(GetPrograms(source.machine, prg), 2);
    sim.sampler = VirtualSampler();
    // Slow enough that a program is still on the line when the next is due.
    sim.machine.ConfigurePort(9600);
  }
  const auto target = dir / (row.op == Op::kReceivePrograms ? "old.prg" : "old.wav");
  WriteFileBytes(target, kOldFile);

  if (row.trouble == Trouble::kFault) {
    sim.sampler.AddFault(*ParseFault(row.fault));
  }
  if (row.trouble == Trouble::kEscapeBefore) {
    sim.machine.RequestAbort();
  }
  Arm(row.trouble);

  bool ok = false;
  std::string why;
  switch (row.op) {
    case Op::kSendSample:
      ok = PutSample(sim.machine, wav, &why);
      break;
    case Op::kReceiveSample: {
      // As the receive commands run it: under the busy guard.
      BusyScope command(sim.machine);
      ok = GetSample(sim.machine, target, 1, ExistingFile::kReplace) > 0;
      break;
    }
    case Op::kReceivePrograms: {
      BusyScope command(sim.machine);
      ok = GetPrograms(sim.machine, target, ExistingFile::kReplace) > 0;
      break;
    }
    case Op::kSendPrograms:
      ok = SendPrgFile(sim.machine, prg);
      break;
  }

  EXPECT_EQ(ok, row.succeeds);
  if (*row.logged != '\0') {
    EXPECT_TRUE(Logged(row.logged)) << "missing: " << row.logged;
  }
  EXPECT_EQ(sim.machine.BusyCount(), 0);
  EXPECT_FALSE(Exists(Tmp(target))) << "no temporary file is left";
  const bool sawTheLine = row.trouble != Trouble::kPortVanishes;

  switch (row.op) {
    case Op::kSendSample: {
      EXPECT_EQ(why.empty(), ok) << why;
      const auto* sample = sim.sampler.FindSample(3);
      if (ok) {
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(NameText(sample->parms.name), "TONE");
        EXPECT_EQ(sample->words.size(), 1000u);
        if (row.trouble == Trouble::kFault) {
          // Word for word what a send on a clean line leaves.
          SimMachine clean(VirtualSampler::WithDemoContent(), {.paced = true});
          ASSERT_TRUE(PutSample(clean.machine, wav));
          ASSERT_NE(clean.sampler.FindSample(3), nullptr);
          EXPECT_EQ(sample->words, clean.sampler.FindSample(3)->words);
          EXPECT_TRUE(Logged("retrying 3 times...")) << "a resend is always logged";
        }
      } else {
        EXPECT_TRUE(sample == nullptr || NameText(sample->parms.name) != "TONE")
            << "a sample that did not arrive whole is never named";
        EXPECT_FALSE(Logged("sample written ok!"));
      }
      if (sawTheLine) {
        EXPECT_TRUE(EndsWith(kFunction6)) << "function 6 ends every send";
      }
      if (row.trouble == Trouble::kEscapeAtFirstWait) {
        EXPECT_EQ(why, "stopped by the user");
      }
      if (*row.partial != '\0') {
        EXPECT_TRUE(Logged(row.partial)) << "missing: " << row.partial;
      } else {
        EXPECT_FALSE(std::any_of(sim.fe.lines.begin(), sim.fe.lines.end(), [](const auto& line) {
          return line.find("left on the sampler") != std::string::npos ||
                 line.starts_with("The sampler may hold");
        })) << "nothing was left";
      }
      if (row.trouble == Trouble::kEscapeDuring) {
        // The dump was closed, and no packet went out twice after the stop.
        EXPECT_TRUE(DumpClosed());
        EXPECT_FALSE(Logged("retrying 3 times..."));
        EXPECT_NE(why.find("stopped by the user"), std::string::npos) << why;
      }
      if (row.trouble == Trouble::kFault && std::string(row.fault) == "nak-packet:5:3") {
        EXPECT_TRUE(why.starts_with("only 300 of 1000 sample words arrived;")) << why;
      }
      break;
    }
    case Op::kReceiveSample:
    case Op::kReceivePrograms:
      if (ok) {
        EXPECT_NE(ReadFileBytes(target), kOldFile) << "the confirmed file is replaced";
      } else {
        EXPECT_EQ(ReadFileBytes(target), kOldFile) << "the old file stays as it was";
      }
      if (row.op == Op::kReceiveSample && sawTheLine) {
        EXPECT_TRUE(EndsWith(kFunction6)) << "function 6 ends every receive";
      }
      if (row.op == Op::kReceiveSample && row.trouble == Trouble::kEscapeDuring) {
        EXPECT_TRUE(Sent(kAbortDump)) << "the sampler is told the dump is off";
      }
      if (sawTheLine) {
        // Nothing of the abandoned transfer is left to spoil the next command.
        sim.sampler.ClearFaults();
        BusyScope next(sim.machine);
        Catalog catalog;
        EXPECT_EQ(sim.machine.GetCatalog(false, false, catalog), 0);
      }
      break;
    case Op::kSendPrograms:
      EXPECT_EQ(sim.sampler.ProgramMessages().size() == 2, ok);
      if (!ok) {
        EXPECT_TRUE(Logged("unable to write programs..."));
      }
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, TransferFaults, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace s9
