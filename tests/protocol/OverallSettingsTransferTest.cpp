// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and sending the overall settings against the virtual S950 on
// virtual time, and the baud rate change on both ends of the line: the
// sampler moves to the new rate after the message, the computer's port
// follows, and a computer left at the old rate meets a garbled line.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "core/settings/OverallSettingsTransfer.h"
#include "core/sim/Fault.h"
#include "core/sim/LineRate.h"
#include "support/Bytes.h"
#include "support/SimMachine.h"

namespace s9 {
namespace {

using test::Hex;
using test::Logged;
using test::SimMachine;
using test::Slice;

using Message = std::array<uint8_t, kOverallSettingsLength>;

// The sampler keeps its own rate: configuring the computer's port does not
// set it, as on a real machine.
SimulatedPort::Options OwnRate(bool paced = false) {
  SimulatedPort::Options options;
  options.samplerFollowsPort = false;
  options.paced = paced;
  return options;
}

// The rates an S900/S950 can be set to, and 31250 (MIDI's rate, which the
// editor accepts like any whole number in range).
constexpr int kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 31250, 38400, 57600, 115200};

// Every byte of the message that the record does not hold.
constexpr std::pair<std::size_t, std::size_t> kUninterpreted[] = {
    {27, 39}, {41, 47}, {59, 61}, {67, 77}, {83, 87}};

Message Received(const Machine& machine) {
  Message m{};
  std::copy_n(machine.Received().begin(), m.size(), m.begin());
  return m;
}

// The message as the editor sends it with a new baud rate.
Message WithBaud(Message msg, uint32_t baud) {
  OverallSettings rec;
  FromArray(msg, rec);
  rec.baudRate = baud;
  ToArray(rec, msg);
  return msg;
}

class OverallSettingsTransfer : public ::testing::Test {
 protected:
  // Reads the settings as the editor does: the message, then the record.
  Message Load() {
    EXPECT_EQ(sim.machine.LoadOverallSettingsToTempArray(), 0);
    return Received(sim.machine);
  }

  // Every message the sampler sent from now on.
  void WatchReplies() {
    sim.sampler.SetObserver([this](MessageDirection direction, std::span<const uint8_t> bytes) {
      if (direction == MessageDirection::kToComputer) {
        replies.emplace_back(bytes.begin(), bytes.end());
      }
    });
  }

  SimMachine sim{VirtualSampler::WithDemoContent(), OwnRate()};
  std::vector<std::vector<uint8_t>> replies;
};

TEST_F(OverallSettingsTransfer, EveryFieldChangedGoesBackInTheMessageReceived) {
  const Message original = Load();
  OverallSettings rec;
  ASSERT_EQ(FromArray(original, rec), 0);
  OverallSettingsFields f = OverallSettingsToFields(rec);
  f.programName = "PAD";
  f.midiExTxChannel = "16";
  f.rxSimChannel = "16";
  f.rxSimKey = "0";
  f.rxSimVelocity = "127";
  f.baseMidiChannel = "12";
  f.omni = !f.omni;
  f.loudnessOnController7 = !f.loudnessOnController7;
  f.pitchWheelRange = "12";
  ASSERT_FALSE(CheckOverallSettingsFields(f, rec).has_value());
  Message sent = original;
  ASSERT_EQ(ToArray(rec, sent), 0);

  ASSERT_EQ(SendOverallSettings(sim.machine, sent), kSettingsSent);
  EXPECT_EQ(sim.CountSent(std::vector<uint8_t>(sent.begin(), sent.end())), 1);
  EXPECT_EQ(sim.machine.Baud(), 38400) << "the rate did not change: the port stays";

  const Message back = Load();
  EXPECT_EQ(back, sent);
  OverallSettings readBack;
  FromArray(back, readBack);
  EXPECT_EQ(readBack, rec);
  EXPECT_EQ(back[39], 15) << "exclusive channel 16 goes as 15";
  EXPECT_EQ(Decode16(&back[47]), 16) << "simulator channel 16 goes as 16";
  for (const auto& [from, to] : kUninterpreted) {
    for (std::size_t i = from; i < to; ++i) {
      EXPECT_EQ(back[i], original[i]) << "byte " << i << " is the sampler's own";
    }
  }
}

// What the sampler holds comes back to it unchanged when nothing is edited,
// also the values the editor shows differently from how they are stored.
TEST_F(OverallSettingsTransfer, UneditedSettingsReturnByteForByte) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::vector<uint8_t> wire;
    std::vector<std::string> shown;
  } cases[] = {
      {"base channel byte 0x83",
       61,
       Hex("03 01"),
       {"Base Midi Channel (1-16): 4", "Midi Omni (All Channels): on"}},
      {"mode byte 1", 65, Hex("01 00"), {"Communication Mode: Midi"}},
      {"115200 baud as 11520", 79, Hex("00 00 2D 00"), {"Machine's Baud Rate: 115200"}},
      {"38400 baud as 3840", 79, Hex("00 00 0F 00"), {"Machine's Baud Rate: 38400"}},
  };
  for (const Case& c : cases) {
    Message held = sim.sampler.SettingsMessage();
    std::copy(c.wire.begin(), c.wire.end(), held.begin() + static_cast<std::ptrdiff_t>(c.offset));
    SetXorChecksum(kChecksumStart, kOverallSettingsLength - 2, held.data());
    sim.sampler.SetSettingsMessage(held);
    // The computer is at the sampler's rate, whatever that is.
    ASSERT_EQ(sim.machine.ConfigurePort(static_cast<int>(sim.sampler.Baud())), 0) << c.what;

    const Message received = Load();
    OverallSettings rec;
    FromArray(received, rec);
    const auto lines = OverallSettingsLines(rec);
    for (const std::string& line : c.shown) {
      EXPECT_TRUE(Logged(lines, line)) << c.what << ": " << line;
    }
    Message sent = received;
    ASSERT_FALSE(CheckOverallSettingsFields(OverallSettingsToFields(rec), rec).has_value());
    ToArray(rec, sent);
    ASSERT_EQ(SendOverallSettings(sim.machine, sent), kSettingsSent) << c.what;
    EXPECT_EQ(sim.sampler.SettingsMessage(), held) << c.what;
    EXPECT_EQ(Slice(&sent[c.offset], c.wire.size()), c.wire) << c.what;
  }
}

TEST_F(OverallSettingsTransfer, NewRateMovesBothEndsAndAComputerLeftBehindTimesOut) {
  const Message msg = WithBaud(Load(), 57600);

  ASSERT_EQ(SendOverallSettings(sim.machine, msg), kSettingsSent);
  EXPECT_EQ(sim.sampler.Baud(), 57600u);
  EXPECT_EQ(sim.machine.Baud(), 57600);
  EXPECT_EQ(sim.sim.LastSettings(), (PortSettings{57600, true, false}))
      << "from 50000 baud up with hardware flow control";
  Catalog catalog;
  EXPECT_EQ(sim.machine.GetCatalog(false, false, catalog), 0) << "the link works at the new rate";

  // A second computer on the same sampler, still at 38400: its request is
  // garbage to the sampler, which answers nothing.
  SimulatedPort leftBehind(sim.sampler, OwnRate());
  test::RecordingFrontend fe;
  Machine old(leftBehind, fe);
  ASSERT_EQ(old.ConfigurePort(38400), 0);
  WatchReplies();
  EXPECT_EQ(old.GetCatalog(false, false, catalog), -3);
  EXPECT_EQ(old.LoadOverallSettingsToTempArray(), -3);
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(sim.sampler.Baud(), 57600u);
}

// Any whole number from 300 to 115200 is a rate; the port follows the one the
// message carries.
TEST_F(OverallSettingsTransfer, MidiRateIsAcceptedAndTheLinkFollowsIt) {
  const Message msg = WithBaud(Load(), 31250);
  ASSERT_EQ(SendOverallSettings(sim.machine, msg), kSettingsSent);
  EXPECT_EQ(sim.machine.Baud(), 31250);
  EXPECT_EQ(sim.machine.LoadOverallSettingsToTempArray(), 0);
  EXPECT_EQ(MessageBaud(Received(sim.machine)), 31250);
}

// Over a MIDI line the rate in the message is the sampler's RS-232 port's: it
// reaches the sampler, and the line stays at MIDI's rate.
TEST_F(OverallSettingsTransfer, OverAMidiLineTheRateIsTheSamplersAndThePortStays) {
  sim.machine.SetMidiLine(true);
  ASSERT_EQ(sim.machine.ConfigurePort(31250), 0);
  sim.sampler.SetBaud(31250);
  const Message msg = WithBaud(Load(), 57600);

  ASSERT_EQ(SendOverallSettings(sim.machine, msg), kSettingsSent);
  EXPECT_EQ(sim.sampler.SettingsMessage(), msg);
  EXPECT_EQ(sim.machine.Baud(), 31250);
  EXPECT_EQ(sim.sim.LastSettings().baud, 31250);
  EXPECT_EQ(RateKeptOnMidiLineText(57600, 31250),
            "The sampler's RS-232 rate is set to 57600 baud; the MIDI line stays at 31250 baud.");

  // A sampler that does not answer there is looked for on MIDI.
  sim.machine.SetExclusiveChannel(4);
  sim.sampler.AddFault(*ParseFault("silence-after:0"));
  const int code = sim.machine.LoadOverallSettingsToTempArray();
  EXPECT_EQ(code, -3);
  EXPECT_EQ(
      LoadOverallSettingsErrorText(code, sim.machine),
      "no overall settings received from the sampler! Check that it is switched on, that the "
      "interface's MIDI OUT goes to its MIDI IN and its MIDI OUT to the interface's MIDI IN, "
      "that it is set to MIDI control (MIDI, menu 5) and that its exclusive channel is 5, the "
      "channel set here.");
}

// On a paced line the message takes its time at the old rate; the sampler
// switches only once all of it has arrived.
TEST(OverallSettingsPaced, MessageLeavesWholeAtTheOldRateBeforeThePortMoves) {
  SimMachine sim(VirtualSampler::WithDemoContent(), OwnRate(/*paced=*/true));
  ASSERT_EQ(sim.machine.ConfigurePort(9600), 0);
  sim.sampler.SetBaud(9600);
  ASSERT_EQ(sim.machine.LoadOverallSettingsToTempArray(), 0);
  const Message msg = WithBaud(Received(sim.machine), 115200);

  ASSERT_EQ(SendOverallSettings(sim.machine, msg), kSettingsSent);
  EXPECT_EQ(sim.sampler.Baud(), 115200u);
  EXPECT_EQ(sim.machine.Baud(), 115200);
  Catalog catalog;
  EXPECT_EQ(sim.machine.GetCatalog(false, false, catalog), 0);
}

TEST(OverallSettingsPaced, QueueThatDoesNotEmptyLeavesThePortAtTheOldRate) {
  SimMachine sim(VirtualSampler::WithDemoContent(), OwnRate(/*paced=*/true));
  ASSERT_EQ(sim.machine.LoadOverallSettingsToTempArray(), 0);
  const Message msg = WithBaud(Received(sim.machine), 57600);
  // The first wait is the one for the queue to empty: the line stops there.
  sim.port.onWait = [&] { sim.sim.SetTransmitStalled(true); };

  EXPECT_EQ(SendOverallSettings(sim.machine, msg), kSettingsNotDrained);
  EXPECT_EQ(sim.machine.Baud(), 38400);
  EXPECT_EQ(sim.sampler.Baud(), 38400u);
  EXPECT_TRUE(Logged(sim.fe.lines, "rs232 transmit timeout (previous bytes in Tx buffer!)"));
  EXPECT_EQ(SendOverallSettingsErrorText(kSettingsNotDrained, 57600),
            "Unable to verify empty transmit buffer...");
}

TEST_F(OverallSettingsTransfer, LoadFailuresHaveTheirCodes) {
  // Switched off: the request meets silence.
  sim.sampler.AddFault({FaultKind::kNoReply, kFuncRequestSettings, 1});
  EXPECT_EQ(sim.machine.LoadOverallSettingsToTempArray(), -3);
  EXPECT_EQ(LoadOverallSettingsErrorText(-3, 38400),
            "no overall settings received from the sampler! Check that it is switched on and "
            "connected, that it is set to RS232 control (MIDI, menu 5) and that it runs at 38400 "
            "baud, the rate set here.");

  Message held = sim.sampler.SettingsMessage();
  held[kOverallSettingsLength - 2] ^= 0x01;
  sim.sampler.SetSettingsMessage(held);
  EXPECT_EQ(sim.machine.LoadOverallSettingsToTempArray(), -5);

  // Stopped (Escape, Ctrl+C) while the reply comes: a stop, not a silent sampler.
  sim.machine.RequestAbort();
  sim.fe.lines.clear();
  EXPECT_EQ(sim.machine.LoadOverallSettingsToTempArray(), -1);
  EXPECT_EQ(sim.fe.lines, std::vector<std::string>{"receive aborted by user!"});
  EXPECT_EQ(LoadOverallSettingsErrorText(-1, 38400),
            "stopped by the user before the overall settings arrived.");
}

// Whatever rates the two ends run at, the sampler answers only when they
// agree.
TEST(LineRate, SamplerAnswersOnlyAtItsOwnRate) {
  for (const int samplerRate : kRates) {
    for (const int computerRate : kRates) {
      SimMachine sim(VirtualSampler::WithDemoContent(), OwnRate());
      sim.sampler.SetBaud(static_cast<uint32_t>(samplerRate));
      ASSERT_EQ(sim.machine.ConfigurePort(computerRate), 0);
      int replies = 0;
      sim.sampler.SetObserver([&](MessageDirection d, std::span<const uint8_t>) {
        replies += d == MessageDirection::kToComputer ? 1 : 0;
      });
      Catalog read;
      const int catalog = sim.machine.GetCatalog(false, false, read);
      const int settings = sim.machine.LoadOverallSettingsToTempArray();
      if (samplerRate == computerRate) {
        EXPECT_EQ(catalog, 0) << computerRate;
        EXPECT_EQ(settings, 0) << computerRate;
      } else {
        EXPECT_NE(catalog, 0) << computerRate << " to " << samplerRate;
        EXPECT_NE(settings, 0) << computerRate << " to " << samplerRate;
        EXPECT_EQ(replies, 0) << computerRate << " to " << samplerRate;
      }
    }
  }
}

// A receiver reads bytes right within the tolerance of its sampling (a few
// per cent), and garbles them beyond.
TEST(LineRate, ReceiverToleratesSmallRateErrorsOnly) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) {
    all[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(ReadAtRate(all, 38400, 38400), all);
  EXPECT_EQ(ReadAtRate(all, 38400, 38000), all) << "1 % off";
  EXPECT_EQ(ReadAtRate(all, 31250, 31000), all);
  for (const auto& [sent, read] : {std::pair{38400, 57600}, {57600, 38400}, {300, 115200}}) {
    const auto got = ReadAtRate(all, sent, read);
    std::size_t same = 0;
    for (std::size_t i = 0; i < std::min(got.size(), all.size()); ++i) {
      same += got[i] == all[i] ? 1 : 0;
    }
    EXPECT_LT(same, all.size() / 4) << sent << " read at " << read;
  }
}

}  // namespace
}  // namespace s9
