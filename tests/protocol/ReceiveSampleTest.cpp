// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/formats/WavExport.h"
#include "core/transfer/SampleDump.h"
#include "support/Bytes.h"
#include "support/Records.h"
#include "support/ScriptedPort.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"
#include "support/WireMessages.h"

namespace s9 {
namespace {

using test::Hex;
using test::kAbortDump;
using test::kAck;
using test::kFunction5;
using test::kFunction6;
using test::kNak;
using test::ReadFileBytes;
using test::SimMachine;
using test::Slice;
using test::TempDir;

std::vector<int16_t> Ramp(std::size_t n, int bits) {
  std::vector<int16_t> words(n);
  const int span = 1 << bits;
  for (std::size_t i = 0; i < n; ++i) {
    words[i] = static_cast<int16_t>(static_cast<int>(i * 37) % span - span / 2);
  }
  return words;
}

SampParms Parms(const char* name, uint16_t bits = 12) {
  SampParms p;
  CopyName(name, p.name);
  p.bitsPerWord = bits;
  p.frequency = 22050;
  p.pitch = 965;
  p.loopingMode = kLoopOneShot;
  return p;
}

// Words of a .aki file, signed and right-aligned.
std::vector<int16_t> AkiWords(const std::vector<uint8_t>& file, int t) {
  std::vector<int16_t> words;
  for (std::size_t i = kAkiHeaderLength; i + static_cast<std::size_t>(t) <= file.size(); i += t) {
    words.push_back(t == 1 ? static_cast<int8_t>(file[i])
                           : static_cast<int16_t>(GetLE16(&file[i])));
  }
  return words;
}

class ReceiveSample : public ::testing::Test {
 protected:
  ReceiveSample() : sim(VirtualSampler()) {}

  int Receive(int number, const std::string& name) {
    path = dir / name;
    return GetSample(sim.machine, path, number);
  }

  TempDir dir;
  SimMachine sim;
  std::filesystem::path path;
};

TEST_F(ReceiveSample, HundredWordsArriveInTwoPacketsWithThreeAcks) {
  const auto words = Ramp(100, 12);
  const int n = sim.sampler.AddSample(Parms("SHORT"), words);
  ASSERT_EQ(Receive(n, "short.aki"), 276);
  const auto file = ReadFileBytes(path);
  EXPECT_EQ(file.size(), 76u + 200u);
  EXPECT_EQ(Slice(file.data(), 4), Hex("5C 2A 0C 1B"));
  EXPECT_EQ(AkiWords(file, 2), words);
  EXPECT_EQ(sim.CountSent(kAck), 3);
  EXPECT_EQ(sim.CountSent(kFunction5), 1);
  EXPECT_EQ(sim.CountSent(kFunction6), 1);
  EXPECT_EQ(sim.CountSent(kAbortDump), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "short.aki.tmp"));
  const std::vector<std::string> tail = {"AKAI file-size (in bytes): 276",
                                         "temporary file renamed to: \"" + path.string() + "\""};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), sim.fe.lines.end() - 2));
  EXPECT_EQ(sim.fe.transfersEnded, 1);
}

// A receive names its sample before the packets, and the records it prints
// in full (the sample's parameters, the packet layout, the file's size) are
// detail lines; what became of the file is not.
TEST_F(ReceiveSample, NamesTheTransferAndLogsItsRecordsAsDetails) {
  const int n = sim.sampler.AddSample(Parms("SHORT"), Ramp(100, 12));
  ASSERT_EQ(Receive(n, "short.aki"), 276);
  EXPECT_EQ(sim.fe.started,
            (std::vector<std::pair<std::string, std::size_t>>{{"SHORT", kDataPacketLength}}));
  EXPECT_EQ(sim.fe.progress, (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(sim.fe.plainLines, (std::vector<std::string>{
                                   ".", "temporary file renamed to: \"" + path.string() + "\""}));
  for (const char* line : {"Sample Parameters:", "sample name: \"SHORT\"",
                           "words per sampler packet: 60", "AKAI file-size (in bytes): 276"}) {
    EXPECT_TRUE(test::Logged(sim.fe.details, line)) << line;
  }
}

TEST_F(ReceiveSample, AkiKeepsEveryHeaderField) {
  SampParms p = test::SampParmsWithEveryField("ALLFIELDS");
  p.bitsPerWord = 12;
  p.end = 59;
  p.loopLength = 30;
  const int n = sim.sampler.AddSample(p, Ramp(60, 12));
  ASSERT_GT(Receive(n, "all.AKI"), 0) << "the extension is compared in lower case";
  const auto file = ReadFileBytes(path);
  SampParms back;
  SampParmsFromBytes(std::span(file).subspan<4, kSampParmsSize>(), back);
  const SampParms& held = sim.sampler.FindSample(n)->parms;
  EXPECT_EQ(NameText(back.name), "ALLFIELDS");
  back.name = held.name;
  EXPECT_EQ(back, held);
}

TEST_F(ReceiveSample, WordWidths) {
  struct Case {
    uint16_t bits;
    int t;
    int packets;
  } cases[] = {{12, 2, 2}, {14, 2, 2}, {16, 2, 3}, {8, 1, 2}};
  for (const auto& c : cases) {
    SimMachine s{VirtualSampler()};
    const auto words = Ramp(100, c.bits);
    const int n = s.sampler.AddSample(Parms("W", c.bits), words);
    const auto aki = dir / ("w" + std::to_string(c.bits) + ".aki");
    ASSERT_GT(GetSample(s.machine, aki, n), 0) << c.bits;
    EXPECT_EQ(AkiWords(ReadFileBytes(aki), c.t), words) << c.bits;
    EXPECT_EQ(s.CountSent(kAck), c.packets + 1) << c.bits;

    SimMachine s2{VirtualSampler()};
    s2.sampler.AddSample(Parms("W", c.bits), words);
    const auto wav = dir / ("w" + std::to_string(c.bits) + ".wav");
    ASSERT_GT(GetSample(s2.machine, wav, n), 0) << c.bits;
    const auto file = ReadFileBytes(wav);
    const int shift = (8 - c.bits % 8) % 8;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::size_t at = 44 + i * static_cast<std::size_t>(c.t);
      const int value = c.t == 1 ? file[at] : static_cast<int16_t>(GetLE16(&file[at]));
      const int expected =
          c.bits <= 8 ? (words[i] + (1 << (c.bits - 1))) << shift : words[i] * (1 << shift);
      ASSERT_EQ(value, expected) << c.bits << " word " << i;
    }
  }
}

TEST_F(ReceiveSample, SixteenBitWavWidensEveryWidthAndTheAkiCopyIsTheSameFile) {
  // Each word shifted left by 16 - b, signed (8-bit words too); the WAV file
  // made from the .aki file (a backup's copy) is byte for byte the received
  // one, in either format. An odd length puts a pad byte after 8-bit words.
  for (const uint16_t bits : {12, 14, 16, 8}) {
    SCOPED_TRACE(bits);
    const auto words = Ramp(101, bits);
    SampParms parms = Parms("W", bits);
    parms.loopingMode = kLoopLooping;
    parms.end = 100;
    parms.loopLength = 40;
    std::vector<uint8_t> received[2];
    std::filesystem::path aki;
    for (const bool sixteen : {false, true}) {
      SimMachine s{VirtualSampler()};
      const int n = s.sampler.AddSample(parms, words);
      ReceiveOptions options;
      options.write16BitWavs = sixteen;
      const std::string stem = "w" + std::to_string(bits) + (sixteen ? "-16" : "");
      ASSERT_GT(GetSample(s.machine, dir / (stem + ".wav"), n, ExistingFile::kRefuse, options), 0);
      received[sixteen] = ReadFileBytes(dir / (stem + ".wav"));
      aki = dir / (stem + ".aki");
      ASSERT_GT(GetSample(s.machine, aki, n, ExistingFile::kRefuse, options), 0);
    }
    const auto& file = received[1];
    EXPECT_EQ(GetLE16(&file[32]), 2);
    EXPECT_EQ(GetLE16(&file[34]), 16);
    for (std::size_t i = 0; i < words.size(); ++i) {
      ASSERT_EQ(static_cast<int16_t>(GetLE16(&file[44 + 2 * i])), words[i] * (1 << (16 - bits)))
          << "word " << i;
    }
    const auto akiBytes = ReadFileBytes(aki);
    EXPECT_EQ(WavFromAki(akiBytes, true), received[1]);
    EXPECT_EQ(WavFromAki(akiBytes, false), received[0]);
    EXPECT_EQ(WriteWavFromAki(aki, dir / "copy.wav", true, ExistingFile::kRefuse), "");
    EXPECT_EQ(ReadFileBytes(dir / "copy.wav"), received[1]);
    EXPECT_NE(WriteWavFromAki(aki, dir / "copy.wav", true, ExistingFile::kRefuse), "");
    std::filesystem::remove(dir / "copy.wav");
  }
  // A .aki file cut short makes no WAV file.
  auto cut = ReadFileBytes(dir / "w12.aki");
  cut.pop_back();
  EXPECT_TRUE(WavFromAki(cut, true).empty());
  EXPECT_TRUE(WavFromAki(std::vector<uint8_t>(10, 0), true).empty());
}

TEST_F(ReceiveSample, LoopingWavLayout) {
  SampParms p = Parms("LOOP");
  p.loopingMode = kLoopLooping;
  p.end = 999;
  p.loopLength = 500;
  const int n = sim.sampler.AddSample(p, Ramp(1000, 12));
  ASSERT_EQ(Receive(n, "loop.wav"), 2196);
  const auto file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 2196u);
  EXPECT_EQ(GetLE32(&file[4]), 2188u);
  EXPECT_EQ(Slice(&file[2044], 4), Hex("63 75 65 20")) << "cue chunk after the data";
  EXPECT_EQ(Slice(&file[2104], 4), Hex("73 6D 70 6C"));
  EXPECT_EQ(GetLE32(&file[2108]), 84u);
  EXPECT_EQ(sim.fe.lines.end()[-2], "WAVE file-size (in bytes): 2196");
}

TEST_F(ReceiveSample, OddEightBitWavIsPaddedBeforeTheCueChunk) {
  const int n = sim.sampler.AddSample(Parms("ODD", 8), Ramp(61, 8));
  const int size = Receive(n, "odd.wav");
  ASSERT_EQ(size, 44 + 62 + 60 + 44 + 24);
  const auto file = ReadFileBytes(path);
  EXPECT_EQ(GetLE32(&file[40]), 61u) << "the data size stays odd";
  EXPECT_EQ(file[44 + 61], 0x00);
  EXPECT_EQ(Slice(&file[44 + 62], 4), Hex("63 75 65 20"));
}

TEST_F(ReceiveSample, ExistingTargetIsRefusedBeforeAnyCommunication) {
  const int n = sim.sampler.AddSample(Parms("X"), Ramp(10, 12));
  test::WriteFileBytes(dir / "x.wav", {1, 2, 3});
  EXPECT_EQ(Receive(n, "x.wav"), -1);
  EXPECT_TRUE(sim.sim.SentBytes().empty());
  EXPECT_EQ(sim.fe.messages,
            std::vector<std::string>{"File already exists, delete or move it first!\n(\"" +
                                     path.string() + "\")"});
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

// A sample of no words (a send cut short after its dump header leaves one)
// gives a file no command could send back: it is refused by name, for either
// kind of file, before a dump is asked for, and no file is left.
TEST_F(ReceiveSample, SampleOfNoWordsIsRefusedByName) {
  sim.sampler.AddSample(Parms("KICK"), Ramp(10, 12));
  const int n = sim.sampler.AddSample(Parms("EMPTY"), {});
  ASSERT_EQ(n, 1);
  for (const char* name : {"empty.aki", "empty.wav"}) {
    sim.fe.lines.clear();
    EXPECT_EQ(Receive(n, name), -1) << name;
    EXPECT_TRUE(test::Logged(sim.fe.lines, "sample 1 \"EMPTY\" holds no words: nothing to save"))
        << name;
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << name << ": a temporary file was left";
  }
  EXPECT_EQ(sim.CountSent(kFunction5), 0) << "no dump was asked for";
  EXPECT_EQ(sim.CountSent(kAbortDump), 0);
}

// Checks the clean-up after a failed receive: ASD, "aborted sample-dump: ",
// function 6, and no file left behind.
void ExpectCleanedUp(SimMachine& sim, const std::filesystem::path& path, int status) {
  EXPECT_FALSE(std::filesystem::exists(path));
  auto tmp = path;
  tmp += ".tmp";
  EXPECT_FALSE(std::filesystem::exists(tmp));
  EXPECT_EQ(sim.CountSent(kAbortDump), 1);
  EXPECT_EQ(sim.CountSent(kFunction6), 1);
  const auto& lines = sim.fe.lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "aborted sample-dump: " + std::to_string(status)),
            lines.end());
  EXPECT_EQ(lines.back(), "deleted temporary file...");
}

TEST_F(ReceiveSample, BadChecksumStopsAtThatPacketWithoutNak) {
  const int n = sim.sampler.AddSample(Parms("BAD"), Ramp(600, 12));
  sim.sampler.AddFault(*ParseFault("bad-checksum:3"));
  EXPECT_EQ(Receive(n, "bad.aki"), -1);
  EXPECT_EQ(sim.CountSent(kNak), 0);
  EXPECT_EQ(sim.CountSent(kAck), 4) << "header and packets 0..2";
  const auto& lines = sim.fe.lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "bad checksum! (block=4)"), lines.end());
  ExpectCleanedUp(sim, path, -1);
}

TEST_F(ReceiveSample, SilenceAtAPacketTimesOut) {
  const int n = sim.sampler.AddSample(Parms("SLOW"), Ramp(600, 12));
  // Messages from the computer: header request, function 5, dump request, and
  // the ACKs of the header and of packets 0 and 1, which packet 2 answers;
  // then the sampler hangs and packet 3 never comes.
  sim.sampler.AddFault(*ParseFault("silence-after:6"));
  EXPECT_EQ(Receive(n, "slow.wav"), -1);
  const auto& lines = sim.fe.lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "receive timeout at block 4... expected 122 bytes, got 0"),
            lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReceiveSample, EscapeDuringTheDumpEndsIt) {
  SimulatedPort::Options paced;
  paced.paced = true;
  SimMachine s(VirtualSampler(), paced);
  const int n = s.sampler.AddSample(Parms("LONG"), Ramp(6000, 12));
  s.fe.onProgress = [&](std::size_t done, std::size_t) {
    if (done == 10) {
      // The user presses Escape once, while the link waits for packet 10.
      s.port.onWait = [&] {
        s.machine.RequestAbort();
        s.port.onWait = nullptr;
      };
    }
  };
  const auto target = dir / "long.aki";
  EXPECT_EQ(GetSample(s.machine, target, n), -1);
  const auto& lines = s.fe.lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "receive aborted by user!"), lines.end());
  ExpectCleanedUp(s, target, -1);
}

TEST_F(ReceiveSample, HeaderRequestFailures) {
  sim.sampler.AddSample(Parms("A"), Ramp(10, 12));
  sim.sampler.AddFault(*ParseFault("no-reply:4"));
  EXPECT_EQ(Receive(0, "a.wav"), -1);
  const auto& lines = sim.fe.lines;
  EXPECT_EQ(lines.front(), "timeout receiving sample parameters!");
  EXPECT_EQ(sim.CountSent(kFunction5), 0) << "no dump without a header";
  ExpectCleanedUp(sim, path, -3);
}

TEST_F(ReceiveSample, HeaderRequestCodesAreReportedAndCleanedUp) {
  SampParms p = Parms("HDR");
  p.length = 10;
  std::array<uint8_t, kSampleHeaderLength> header{};
  SampParmsToArray(p, 0, header);
  const std::vector<uint8_t> good(header.begin(), header.end());
  auto shorter = good;
  shorter.erase(shorter.begin() + 50);
  auto changed = good;
  changed[50] ^= 0x01;
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    int code;
    const char* line;
  } cases[] = {
      {"128 bytes", shorter, -4, "received wrong bytecount for sample parameters!"},
      {"changed byte", changed, -5, "bad checksum for sample parameters!"},
  };
  for (const auto& c : cases) {
    // The script fails the test on any byte the computer sends beyond these:
    // no function 5 and no dump request without a header.
    test::ScriptedPort port;
    test::RecordingFrontend fe;
    Machine machine(port, fe);
    machine.ConfigurePort(38400);
    port.Script(Hex("F0 47 00 04 40 00 00 F7"), c.reply);
    port.Script(kAbortDump);
    port.Script(kFunction6);
    const auto target = dir / "hdr.wav";
    EXPECT_EQ(GetSample(machine, target, 0), -1) << c.what;
    EXPECT_TRUE(port.ScriptDone()) << c.what;
    EXPECT_EQ(fe.lines,
              (std::vector<std::string>{c.line, "aborted sample-dump: " + std::to_string(c.code),
                                        "deleted temporary file..."}))
        << c.what;
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST_F(ReceiveSample, DumpEndingEarlyKeepsAkiWordsAndRefusesWav) {
  for (const char* name : {"early.aki", "early.wav"}) {
    SimMachine s{VirtualSampler()};
    const auto words = Ramp(600, 12);
    const int n = s.sampler.AddSample(Parms("EARLY"), words);
    // Once packet 4 is in and acknowledged, the line stops taking bytes, so
    // the ACK of packet 5 cannot go.
    s.fe.onProgress = [&](std::size_t done, std::size_t) {
      if (done == 4) {
        s.sim.SetTransmitStalled(true);
        const uint8_t stuck = 0;
        s.sim.Put(&stuck, 1);
      }
    };
    const auto target = dir / name;
    const int r = GetSample(s.machine, target, n);
    s.sim.SetTransmitStalled(false);
    if (target.extension() == ".aki") {
      EXPECT_EQ(r, 76 + 5 * 120);
      EXPECT_EQ(AkiWords(ReadFileBytes(target), 2),
                std::vector<int16_t>(words.begin(), words.begin() + 300));
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_FALSE(std::filesystem::exists(target));
      const auto& lines = s.fe.lines;
      EXPECT_NE(std::find(lines.begin(), lines.end(), "expected 1200 data bytes, got 600"),
                lines.end());
    }
  }
}

// The sampler gets each packet's ACK before the packet is logged or written,
// so that it sends the next one while the computer works on this one.
TEST_F(ReceiveSample, EachPacketIsAcknowledgedBeforeItIsWritten) {
  SimMachine s{VirtualSampler()};
  const int n = s.sampler.AddSample(Parms("ACKS"), Ramp(600, 12));
  std::size_t acks = 0;
  s.sampler.SetObserver([&](MessageDirection dir, std::span<const uint8_t> bytes) {
    if (dir == MessageDirection::kFromComputer && bytes.size() == kHandshakeLength &&
        bytes[2] == ACK) {
      ++acks;
    }
  });
  std::vector<std::size_t> acksAtProgress;
  s.fe.onProgress = [&](std::size_t, std::size_t) {
    s.sim.Pump();
    acksAtProgress.push_back(acks);
  };
  ASSERT_GT(GetSample(s.machine, dir / "acks.aki", n), 0);
  // One ACK for the dump header, then one per packet, each already there
  // when that packet's progress is shown.
  EXPECT_EQ(acksAtProgress, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// The rest of a packet is awaited as a block (which a real port may sleep
// through) only on a line where packets have been seen to trickle in at the
// line's rate; a line that delivers them whole (a pseudo-terminal) never
// makes the computer wait longer than the bytes take to come.
TEST_F(ReceiveSample, BlockWaitsOnlyOnALineThatTrickles) {
  for (const bool paced : {false, true}) {
    SimMachine s{VirtualSampler(), {.paced = paced, .realTime = false, .keepSentLog = false}};
    const int n = s.sampler.AddSample(Parms("PACE"), Ramp(600, 12));
    ASSERT_GT(GetSample(s.machine, dir / (paced ? "paced.aki" : "whole.aki"), n), 0);
    if (paced) {
      EXPECT_GT(s.port.blockWaits, 0);
    } else {
      EXPECT_EQ(s.port.blockWaits, 0);
    }
  }
}

// On a line that trickles, a port that sleeps through a block's bytes is
// asked to once the packet's first byte is in, for the rest of it: when the
// sampler begins a packet is its own business, so a sleep reckoned from the
// ACK would end with the packet's last bytes still to come, and their wait be
// reckoned from the wake, after they had set out. A packet found whole on
// waking (the computer was busy and woke late) loses nothing either.
TEST_F(ReceiveSample, TheRestOfAPacketIsAwaitedFromItsFirstByte) {
  for (const int64_t lateMs : {0, 40}) {
    SimMachine s{VirtualSampler(), {.paced = true, .realTime = false, .keepSentLog = false}};
    s.port.sleepThroughBlocksWakingLateMs = lateMs;
    const auto words = Ramp(60 * 40, 12);
    const int n = s.sampler.AddSample(Parms("START"), words);
    const auto aki = dir / ("start" + std::to_string(lateMs) + ".aki");
    ASSERT_GT(GetSample(s.machine, aki, n), 0) << lateMs;
    EXPECT_EQ(AkiWords(ReadFileBytes(aki), 2), words) << lateMs;
    EXPECT_GE(s.port.blockWaits, 40 - 3) << lateMs << ": the rest of each packet is slept through";
    EXPECT_TRUE(std::all_of(s.port.blockWaitCounts.begin(), s.port.blockWaitCounts.end(),
                            [](std::size_t count) { return count < kDataPacketLength; }))
        << lateMs << ": no packet's start is slept through";
  }
}

TEST_F(ReceiveSample, ProgressLinesEveryEightOrThirtyTwoPackets) {
  struct Case {
    std::size_t words;
    std::size_t dotLines;
  } cases[] = {{19200, 40}, {19201, 11}};
  for (const auto& c : cases) {
    SimMachine s{VirtualSampler()};
    const int n = s.sampler.AddSample(Parms("P"), Ramp(c.words, 12));
    ASSERT_GT(GetSample(s.machine, dir / ("p" + std::to_string(c.words) + ".aki"), n), 0);
    std::size_t dots = 0;
    for (const auto& line : s.fe.lines) {
      if (!line.empty() && line.find_first_not_of('.') == std::string::npos) {
        EXPECT_EQ(line.size(), ++dots);
      }
    }
    EXPECT_EQ(dots, c.dotLines) << c.words;
  }
}

TEST_F(ReceiveSample, SampleWidthThatDoesNotFitPacketsIsRefused) {
  // No S900/S950 sends 43-bit words; a scripted sampler does.
  test::ScriptedPort port;
  test::RecordingFrontend fe;
  Machine machine(port, fe);
  machine.ConfigurePort(38400);
  SampParms p = Parms("WIDE");
  p.length = 10;
  std::array<uint8_t, kSampleHeaderLength> header{};
  SampParmsToArray(p, 0, header);
  std::vector<uint8_t> dumpHeader = Hex("F0 7E 01 00 00 2B 00 00 00 0A 00 00 00 00 00 00 00 00 00");
  port.Script(Hex("F0 47 00 04 40 00 00 F7"), {header.begin(), header.end()});
  port.Script(kFunction5);
  port.Script(Hex("F0 7E 00 00 00 F7"), dumpHeader);
  port.Script(kAbortDump);
  port.Script(kFunction6);
  const auto target = dir / "wide.wav";
  EXPECT_EQ(GetSample(machine, target, 0), -1);
  EXPECT_TRUE(port.ScriptDone());
  EXPECT_NE(std::find(fe.lines.begin(), fe.lines.end(),
                      "can't fit expected samples into 120 byte packets: 7"),
            fe.lines.end());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ReceiveSample, FileAppearingAtTheTargetDuringTheReceiveIsNotReplaced) {
  const int n = sim.sampler.AddSample(Parms("RACE"), Ramp(200, 12));
  sim.fe.onProgress = [&](std::size_t done, std::size_t) {
    if (done == 1) {
      test::WriteFileBytes(path, {9, 9, 9});
    }
  };
  EXPECT_EQ(Receive(n, "race.aki"), -1);
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{9, 9, 9}));
  auto tmp = path;
  tmp += ".tmp";
  EXPECT_EQ(ReadFileBytes(tmp).size(), 76u + 400u) << "the received sample stays";
  const auto& lines = sim.fe.lines;
  EXPECT_EQ(lines.end()[-3], "unable to rename temporary file: \"" + tmp.string() + "\"");
  EXPECT_EQ(lines.end()[-2], "to: \"" + path.string() + "\"");
  EXPECT_EQ(lines.back(),
            "cannot create \"" + path.string() + "\": a file of that name is already there.");
}

}  // namespace
}  // namespace s9
