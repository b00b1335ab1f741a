// SPDX-License-Identifier: GPL-3.0-or-later
// The exclusive channel of the connection against the virtual S950: every
// Akai exclusive message the computer sends carries it, whichever command
// built the message or whichever file it came from, while the sampler's
// replies (on channel 0 here) are taken as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/program/PrgFile.h"
#include "core/program/ProgramTransfer.h"
#include "core/sampleedit/SampParmsEditor.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"
#include "support/Bytes.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace s9 {
namespace {

using test::MonoRamp;
using test::ReadFileBytes;
using test::RecordingFrontend;
using test::SimMachine;
using test::TempDir;
using test::WriteFileBytes;

class ExclusiveChannel : public ::testing::Test {
 protected:
  ExclusiveChannel() {
    sim.sampler.SetObserver([this](MessageDirection direction, std::span<const uint8_t> unit) {
      if (direction == MessageDirection::kFromComputer && unit.size() > 4 && unit[0] == BEX &&
          unit[1] == kAkaiId) {
        exclusive.emplace_back(unit.begin(), unit.end());
      }
    });
  }

  // The function codes of the exclusive messages sent on another channel.
  std::vector<int> OffChannel(uint8_t channel) const {
    std::vector<int> functions;
    for (const auto& m : exclusive) {
      if (m[2] != channel) {
        functions.push_back(m[3]);
      }
    }
    return functions;
  }

  TempDir dir;
  SimMachine sim;
  std::vector<std::vector<uint8_t>> exclusive;
};

TEST_F(ExclusiveChannel, EveryCommandSendsOnTheConnectionsChannelAndStillWorks) {
  sim.machine.SetExclusiveChannel(5);
  // A sampler on channel 6 (5 on the line), reached over MIDI: it answers
  // only its own channel.
  sim.sampler.SetPort(SamplerPort::kMidi);
  OverallSettings onChannel6 = sim.sampler.Settings();
  onChannel6.exclusiveChannel = 5;
  sim.sampler.SetSettings(onChannel6);

  Catalog catalog;
  ASSERT_EQ(sim.machine.GetCatalog(false, false, catalog), 0);
  ASSERT_EQ(catalog.samples.size(), 3u);
  ASSERT_EQ(sim.machine.LoadSampParmsToTempArray(0), 0);

  const auto wav = dir / "got.wav";
  ASSERT_GT(GetSample(sim.machine, wav, 0), 0);
  const auto tone = dir / "TONE.wav";
  WriteFileBytes(tone, MonoRamp(1000, 16, 20000));
  ASSERT_TRUE(PutSample(sim.machine, tone));
  ASSERT_GE(sim.machine.FindSampleInCatalog("TONE"), 0);

  RecordingFrontend messages;
  SampParmsEditor editor{sim.machine, messages};
  ASSERT_EQ(editor.RefreshSampleList(), 0);
  ASSERT_EQ(editor.LoadFromMachine(1), 0);
  ASSERT_GE(editor.SendParmsToMachine(1), 0);

  const auto prg = dir / "all.prg";
  ASSERT_GT(GetPrograms(sim.machine, prg), 0);
  const std::size_t programs = sim.sampler.ProgramMessages().size();
  ASSERT_TRUE(SendPrgFile(sim.machine, prg));
  EXPECT_EQ(sim.sampler.ProgramMessages().size(), programs);

  ASSERT_EQ(sim.machine.LoadOverallSettingsToTempArray(), 0);
  std::array<uint8_t, kOverallSettingsLength> settings{};
  std::copy_n(sim.machine.Received().begin(), settings.size(), settings.begin());
  ASSERT_EQ(SendOverallSettings(sim.machine, settings), kSettingsSent);

  // Requests (1 to 4), the transfer frames (5, 6), settings (8), programs (9)
  // and sample headers (0x0A) all went out, all on channel 5.
  std::vector<int> functions;
  for (const auto& m : exclusive) {
    functions.push_back(m[3]);
  }
  for (const int f : {1, 2, 3, 4, 5, 6, 8, 9, 0x0A}) {
    EXPECT_NE(std::find(functions.begin(), functions.end(), f), functions.end()) << f;
  }
  EXPECT_EQ(OffChannel(5), std::vector<int>{});
  EXPECT_EQ(sim.fe.messages, std::vector<std::string>{});
}

// On its MIDI ports a sampler answers only the messages on its own exclusive
// channel, as several devices may share the line; the computer on the wrong
// channel hears nothing and times out. Its RS-232 port has one computer at
// the other end, which sends on channel 0 whatever the sampler is set to.
struct ChannelRow {
  const char* name;
  SamplerPort port;
  uint8_t samplerChannel;
  uint8_t computerChannel;
  bool answered;
};

const ChannelRow kChannelRows[] = {
    {"MidiRightChannel", SamplerPort::kMidi, 0, 0, true},
    {"MidiRightChannel16", SamplerPort::kMidi, 15, 15, true},
    {"MidiWrongChannel", SamplerPort::kMidi, 0, 4, false},
    {"MidiSamplerOnAnother", SamplerPort::kMidi, 9, 0, false},
    {"Rs232AnyChannel", SamplerPort::kRs232, 9, 0, true},
};

void PrintTo(const ChannelRow& row, std::ostream* os) {
  *os << row.name;
}

class ChannelOfTheSampler : public ::testing::TestWithParam<ChannelRow> {};

TEST_P(ChannelOfTheSampler, OnlyItsOwnChannelIsAnsweredOnMidi) {
  const ChannelRow& row = GetParam();
  SimMachine sim;
  sim.sampler.SetPort(row.port);
  OverallSettings settings = sim.sampler.Settings();
  settings.exclusiveChannel = row.samplerChannel;
  sim.sampler.SetSettings(settings);
  sim.machine.SetExclusiveChannel(row.computerChannel);

  Catalog catalog;
  EXPECT_EQ(sim.machine.GetCatalog(false, false, catalog),
            row.answered ? kCatalogRead : kCatalogTimeout);
  EXPECT_EQ(sim.machine.LoadOverallSettingsToTempArray(), row.answered ? 0 : -3);
  // A settings message on the wrong channel does not move the sampler either.
  std::array<uint8_t, kOverallSettingsLength> moved = sim.sampler.SettingsMessage();
  OverallSettings other = settings;
  other.pitchWheelRange = 3;
  ToArray(other, moved);
  ASSERT_TRUE(sim.machine.TransmitBlock(static_cast<int>(moved.size()), moved.data(), false));
  sim.sim.Pump();
  EXPECT_EQ(sim.sampler.Settings().pitchWheelRange, row.answered ? 3 : settings.pitchWheelRange);
}

INSTANTIATE_TEST_SUITE_P(Lines, ChannelOfTheSampler, ::testing::ValuesIn(kChannelRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A .prg file keeps the channel its programs were received with; sent again
// they go out on the channel of the line they are sent over, and the file is
// not touched.
TEST_F(ExclusiveChannel, ProgramsFromAFileLeaveOnTheLinesChannel) {
  const auto prg = dir / "all.prg";
  ASSERT_GT(GetPrograms(sim.machine, prg), 0);
  std::vector<uint8_t> file = ReadFileBytes(prg);
  std::size_t stored = 0;
  for (std::size_t i = 0; i + 4 < file.size(); ++i) {
    if (file[i] == BEX && file[i + 1] == kAkaiId && file[i + 3] == kFuncProgram) {
      file[i + 2] = 9;  // as a sampler on channel 10 answered
      ++stored;
    }
  }
  ASSERT_GT(stored, 0u);
  WriteFileBytes(prg, file);

  for (const uint8_t channel : {uint8_t{0}, uint8_t{15}}) {
    exclusive.clear();
    sim.machine.SetExclusiveChannel(channel);
    ASSERT_TRUE(SendPrgFile(sim.machine, prg)) << int{channel};
    EXPECT_EQ(OffChannel(channel), std::vector<int>{}) << int{channel};
    EXPECT_EQ(sim.sampler.ProgramMessages().size(), stored);
  }
  EXPECT_EQ(ReadFileBytes(prg), file);
}

}  // namespace
}  // namespace s9
