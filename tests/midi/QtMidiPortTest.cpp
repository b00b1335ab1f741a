// SPDX-License-Identifier: GPL-3.0-or-later
// The port on a MIDI line, over a backend that is the virtual sampler itself:
// the bytes the link sends reach it as they are, and its replies come back in
// chunks of any size, with what other MIDI gear adds when a fault asks for it.
#include "midi/QtMidiPort.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QTimer>
#include <optional>

#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sim/Fault.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"
#include "midi/MidiErrorText.h"
#include "midi/MidiLines.h"
#include "midi/MidiPortFactory.h"
#include "support/QuietFrontend.h"
#include "support/TempDir.h"

namespace s9::midi {
namespace {

class SamplerTransport final : public MidiTransport {
 public:
  SamplerTransport(VirtualSampler& sampler, std::size_t chunk) : sampler_(sampler), chunk_(chunk) {}

  int opens = 0;
  std::optional<std::string> failure;
  // What opening throws, when it fails.
  std::optional<std::string> openFailure;
  // Bytes of other gear that crossed: real-time bytes and channel statuses.
  int foreign = 0;

  void Open() override {
    ++opens;
    if (openFailure) {
      throw PortError(*openFailure);
    }
    open_ = true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  std::string Name() const override { return "jack:test"; }
  std::size_t Write(std::span<const uint8_t> bytes) override {
    sampler_.Receive(bytes);
    return bytes.size();
  }
  std::size_t Unsent() override { return 0; }
  void DropUnsent() override {}
  std::size_t Read(std::span<uint8_t> buffer) override {
    const std::size_t n = sampler_.ReadOutput(buffer.data(), std::min(buffer.size(), chunk_));
    for (std::size_t i = 0; i < n; ++i) {
      foreign += buffer[i] >= 0xF8 || (buffer[i] >= 0x80 && buffer[i] < 0xF0) ? 1 : 0;
    }
    return n;
  }
  std::vector<int> WakeDescriptors() override { return {}; }
  std::optional<std::string> Failure() override { return failure; }

 private:
  VirtualSampler& sampler_;
  std::size_t chunk_;
  bool open_ = false;
};

// What a few commands leave: the catalog's names, a received sample, the
// programs file, and the sample the sampler holds after a send.
struct Results {
  std::vector<std::string> samples;
  std::vector<uint8_t> aki;
  std::vector<uint8_t> prg;
  std::vector<uint8_t> sentBack;

  bool operator==(const Results&) const = default;
};

Results RunCommands(SerialPort& port, int baud) {
  test::QuietFrontend frontend;
  test::TempDir dir;
  Machine machine(port, frontend);
  EXPECT_EQ(machine.ConfigurePort(baud), 0);
  Results r;
  Catalog catalog;
  EXPECT_EQ(machine.GetCatalog(false, false, catalog), 0);
  for (const NamedIndex& s : catalog.samples) {
    r.samples.push_back(s.name);
  }
  EXPECT_GT(GetSample(machine, dir / "kick.aki", machine.GetSampleIndex("KICK")), 0);
  r.aki = test::ReadFileBytes(dir / "kick.aki");
  EXPECT_GT(GetPrograms(machine, dir / "all.prg"), 0);
  r.prg = test::ReadFileBytes(dir / "all.prg");
  std::filesystem::copy_file(dir / "kick.aki", dir / "again.aki");
  EXPECT_TRUE(PutSample(machine, dir / "again.aki"));
  EXPECT_EQ(machine.GetCatalog(false, false, catalog), 0);
  EXPECT_GT(GetSample(machine, dir / "back.aki", machine.GetSampleIndex("KICK")), 0);
  r.sentBack = test::ReadFileBytes(dir / "back.aki");
  return r;
}

TEST(QtMidiPort, CommandsGiveWhatTheyGiveOnASerialLine) {
  VirtualSampler reference = VirtualSampler::WithDemoContent();
  SimulatedPort serial(reference);
  const Results expected = RunCommands(serial, kDefaultBaud);
  ASSERT_FALSE(expected.aki.empty());

  struct Line {
    const char* name;
    std::size_t chunk;
    const char* fault;
  };
  for (const Line& line : {Line{"byte by byte", 1, nullptr}, Line{"odd chunks", 7, nullptr},
                           Line{"large chunks", 4096, nullptr},
                           Line{"other gear, byte by byte", 1, "realtime-bytes:0"},
                           Line{"other gear, odd chunks", 13, "realtime-bytes:0"}}) {
    SCOPED_TRACE(line.name);
    VirtualSampler sampler = VirtualSampler::WithDemoContent();
    if (line.fault != nullptr) {
      sampler.AddFault(*ParseFault(line.fault));
    }
    auto transport = std::make_unique<SamplerTransport>(sampler, line.chunk);
    const SamplerTransport& seen = *transport;
    QtMidiPort port(std::move(transport));
    EXPECT_EQ(RunCommands(port, kMidiBaud), expected);
    EXPECT_EQ(seen.foreign > 0, line.fault != nullptr) << seen.foreign << " foreign bytes";
  }
}

TEST(QtMidiPort, RunsAtTheMidiRateOnly) {
  VirtualSampler sampler;
  QtMidiPort port(std::make_unique<SamplerTransport>(sampler, 1));
  EXPECT_FALSE(port.Configure(PortSettings{38400, false, true}));
  // A MIDI cable has no flow control and no RTS line: asking for them is harmless.
  EXPECT_TRUE(port.Configure(PortSettings{kMidiBaud, true, false}));
  EXPECT_EQ(port.Baud(), kMidiBaud);
}

TEST(QtMidiPort, AFailedLineIsReportedOnceAndOpenedAgain) {
  VirtualSampler sampler;
  auto owned = std::make_unique<SamplerTransport>(sampler, 1);
  SamplerTransport& transport = *owned;
  QtMidiPort port(std::move(owned));
  port.Open();
  transport.failure = DescribeLostMidiLine("jack:test");
  try {
    port.InQueueUsed();
    ADD_FAILURE() << "no PortError";
  } catch (const PortError& e) {
    EXPECT_EQ(std::string(e.what()), DescribeLostMidiLine("jack:test"));
  }
  EXPECT_FALSE(port.IsOpen());
  transport.failure.reset();
  EXPECT_EQ(port.InQueueUsed(), 0u);
  EXPECT_EQ(transport.opens, 2);
}

// The JACK server died in the middle of a command: what the command does
// after the failure opens the line again, which cannot work now. The user is
// told the server stopped, not that none runs; once the line opens, a later
// failure to open says what it is.
TEST(QtMidiPort, ALineThatCannotOpenAgainIsToldByWhatEndedIt) {
  VirtualSampler sampler;
  auto owned = std::make_unique<SamplerTransport>(sampler, 1);
  SamplerTransport& transport = *owned;
  QtMidiPort port(std::move(owned));
  port.Open();
  transport.failure = DescribeJackServerStopped("jack:test");
  transport.openFailure = DescribeNoJackServer("jack:test");
  for (int use = 0; use < 3; ++use) {
    try {
      port.InQueueUsed();
      ADD_FAILURE() << "no PortError";
    } catch (const PortError& e) {
      EXPECT_EQ(std::string(e.what()), DescribeJackServerStopped("jack:test")) << "use " << use;
    }
  }
  transport.failure.reset();
  transport.openFailure.reset();
  EXPECT_EQ(port.InQueueUsed(), 0u);
  port.Close();
  transport.openFailure = DescribeNoJackServer("jack:test");
  EXPECT_THROW(
      {
        try {
          port.InQueueUsed();
        } catch (const PortError& e) {
          EXPECT_EQ(std::string(e.what()), DescribeNoJackServer("jack:test"));
          throw;
        }
      },
      PortError);
}

// An unplugged interface: its descriptor stays readable for good and every
// read fails. The port stops watching it rather than waking the window over
// and over while no command runs, and the next use tells the failure.
TEST(QtMidiPort, AnUnpluggedLineIsNotWatchedUntilTheNextUseTellsIt) {
  class Unplugged final : public MidiTransport {
   public:
    Unplugged() {
      EXPECT_EQ(::pipe(fds_), 0);
      EXPECT_EQ(::write(fds_[1], "x", 1), 1);  // never read: readable for good
    }
    ~Unplugged() override {
      ::close(fds_[0]);
      ::close(fds_[1]);
    }
    int reads = 0;
    void Open() override { open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::string Name() const override { return "hw:1,0,0"; }
    std::size_t Write(std::span<const uint8_t> bytes) override { return bytes.size(); }
    std::size_t Unsent() override { return 0; }
    void DropUnsent() override {}
    std::size_t Read(std::span<uint8_t>) override {
      ++reads;
      return 0;
    }
    std::vector<int> WakeDescriptors() override { return {fds_[0]}; }
    std::optional<std::string> Failure() override {
      return reads > 0 ? std::optional<std::string>(DescribeLostMidiLine("hw:1,0,0"))
                       : std::nullopt;
    }

   private:
    int fds_[2] = {-1, -1};
    bool open_ = false;
  };
  auto owned = std::make_unique<Unplugged>();
  Unplugged& transport = *owned;
  QtMidiPort port(std::move(owned));
  port.Open();
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(transport.reads, 1);
  EXPECT_THROW(port.InQueueUsed(), PortError);
}

// Escape in the window reaches a waiting command through Interrupt(): a wait
// on a silent line ends at once, long before its limit, whichever wait the
// command is in.
TEST(QtMidiPort, InterruptEndsAWaitAtOnce) {
  constexpr int64_t kLimitMs = 60'000;
  VirtualSampler sampler;
  QtMidiPort port(std::make_unique<SamplerTransport>(sampler, 1));
  port.Open();
  for (const bool block : {false, true}) {
    SCOPED_TRACE(block ? "waiting for a block" : "waiting for activity");
    QTimer::singleShot(0, [&port] { port.Interrupt(); });
    const int64_t start = port.NowMs();
    if (block) {
      port.WaitForBytes(1000, kLimitMs);
    } else {
      port.WaitForActivity(kLimitMs);
    }
    EXPECT_LT(port.NowMs() - start, kLimitMs);
  }
}

TEST(MidiLines, NamesAndErrorsSayWhatIsWrong) {
  EXPECT_TRUE(IsMidiLineName("hw:1,0,0"));
  EXPECT_TRUE(IsMidiLineName("jack:s9link-sim"));
  EXPECT_FALSE(IsMidiLineName("/dev/ttyUSB0"));
  for (const char* bad : {"ttyUSB0", "jack:", "hw:"}) {
    try {
      MakeMidiPort(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const PortError& e) {
      EXPECT_EQ(std::string(e.what()), DescribeNoMidiLine(bad));
    }
  }
  // No server runs under this name: the text says so and nothing is started.
  qputenv("JACK_DEFAULT_SERVER", "s9link-test-no-such-server");
  const std::unique_ptr<SerialPort> port = MakeMidiPort("jack:s9link-sim");
  try {
    port->Open();
    ADD_FAILURE() << "a JACK line opened without a server";
  } catch (const PortError& e) {
    EXPECT_EQ(std::string(e.what()), DescribeNoJackServer("jack:s9link-sim"));
  }
  EXPECT_TRUE(
      std::string(DescribeMidiPermission("hw:1,0,0")).find("sudo usermod -aG audio $USER") !=
      std::string::npos);
}

}  // namespace
}  // namespace s9::midi

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
