// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a MIDI line's time a sample transfer uses, over JACK MIDI
// against the paced virtual S950 (s9link-sim --midi jack --pace).
//
// A MIDI cable carries 3,125 bytes a second, so a 122-byte packet of a dump
// takes 39 ms. Between two packets the receiver's 4-byte handshake must cross
// the other way (1.28 ms of wire) and each side must notice what arrived:
// JACK hands MIDI over once per period, so every turn of the conversation
// costs whole periods. The share of wire time is the packets' wire time over
// the time the transfer took; the turnaround is what each packet costs beyond
// its own wire time (the handshake's wire time and the periods).
//
// The fixed cost of a command (requests, the sample header, lead delays)
// cancels out: each direction moves a short and a long sample and the figures
// come from the difference.
//
// For each period (64 and 16 frames unless given) the benchmark starts its
// own JACK server (dummy driver, 48 kHz, synchronous mode) and simulator:
//
//   build/release/bench/s9midibench [PERIOD...]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Protocol.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"
#include "midi/JackMidi.h"
#include "midi/MidiLines.h"
#include "midi/MidiPortFactory.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
// Packets of the short and the long sample (60 words a packet).
constexpr int kShortPackets = 40;
constexpr int kLongPackets = 240;
constexpr int kWordsPerPacket = 60;
constexpr double kBitsPerByte = 10.0;
// How long the server and the simulator may take to come up.
constexpr int kStartupMs = 10000;

// Keeps the link's last lines, to say why a transfer failed.
class LastLines final : public s9::Frontend {
 public:
  std::vector<std::string> lines;
  void LogLine(std::string_view line) override {
    lines.emplace_back(line);
    if (lines.size() > 4) {
      lines.erase(lines.begin());
    }
  }
  void ShowMessage(std::string_view text) override { LogLine(text); }
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
};

// Counts the bytes that cross the port in each direction.
class CountingPort final : public s9::SerialPort {
 public:
  explicit CountingPort(s9::SerialPort& inner) : inner_(inner) {}
  std::size_t sent = 0;
  std::size_t received = 0;

  bool Configure(const s9::PortSettings& s) override { return inner_.Configure(s); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  int Baud() const override { return inner_.Baud(); }
  std::size_t OutQueueUsed() override { return inner_.OutQueueUsed(); }
  std::size_t OutQueueFree() override { return inner_.OutQueueFree(); }
  std::size_t InQueueUsed() override { return inner_.InQueueUsed(); }
  void FlushIn() override { inner_.FlushIn(); }
  void FlushOut() override { inner_.FlushOut(); }
  void Put(const uint8_t* b, std::size_t n) override {
    sent += n;
    inner_.Put(b, n);
  }
  bool TakeByte(uint8_t& b) override {
    const bool got = inner_.TakeByte(b);
    received += got ? 1 : 0;
    return got;
  }
  void Pump() override { inner_.Pump(); }
  int64_t NowMs() override { return inner_.NowMs(); }
  void WaitForActivity(int64_t limitMs) override { inner_.WaitForActivity(limitMs); }
  void WaitForBytes(std::size_t count, int64_t limitMs) override {
    inner_.WaitForBytes(count, limitMs);
  }
  void Delay(int64_t ms) override { inner_.Delay(ms); }
  void Interrupt() override { inner_.Interrupt(); }

 private:
  s9::SerialPort& inner_;
};

pid_t Spawn(const std::vector<std::string>& args, const char* out) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    pid = 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// Waits, by looking now and then, until `ready` holds; a one-off at start-up.
template <typename Ready>
bool WaitUntil(Ready ready) {
  for (int waited = 0; waited < kStartupMs; waited += 50) {
    if (ready()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void WriteSample(const fs::path& path, int packets) {
  std::vector<std::vector<int64_t>> frames;
  for (int i = 0; i < packets * kWordsPerPacket; ++i) {
    frames.push_back({(i * 37) % 4096 - 2048});
  }
  s9::test::WriteFileBytes(path, s9::test::WavBytes(frames, 16, 22050));
}

struct Timed {
  double seconds = 0;
  std::size_t bytes = 0;  // in the direction of the dump
};

struct Figures {
  double share = 0;
  double turnaroundMs = 0;
};

// From a short and a long run of one direction: the share of wire time and
// what each packet cost beyond its own wire time.
Figures Compare(const Timed& small, const Timed& large) {
  const double bytes = static_cast<double>(large.bytes - small.bytes);
  const double wire = bytes * kBitsPerByte / s9::midi::kMidiBaud;
  const double took = large.seconds - small.seconds;
  const double packets = bytes / s9::kDataPacketLength;
  return {wire / took, (took - wire) / packets * 1000.0};
}

bool RunPeriod(int period, const std::string& simPath) {
  const std::string server =
      "s9link-bench-" + std::to_string(getpid()) + "-" + std::to_string(period);
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  s9::test::TempDir dir;
  const pid_t jackd = Spawn({"jackd", "-S", "-n", server, "-d", "dummy", "-r",
                             std::to_string(kRate), "-p", std::to_string(period)},
                            (dir / "jackd.log").c_str());
  const auto serverUp = [] {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("s9link-probe", JackNoStartServer, &status);
    if (client != nullptr) {
      jack_client_close(client);
    }
    return client != nullptr;
  };
  s9::midi::SilenceJackMessages();
  if (jackd == 0 || !WaitUntil(serverUp)) {
    std::fprintf(stderr, "jackd did not start (is it installed?)\n");
    Stop(jackd);
    return false;
  }
  const fs::path simOut = dir / "sim.out";
  const pid_t sim = Spawn({simPath, "--midi", "jack", "--pace"}, simOut.c_str());
  if (sim == 0 || !WaitUntil([&] { return fs::exists(simOut) && fs::file_size(simOut) > 0; })) {
    std::fprintf(stderr, "s9link-sim did not start\n");
    Stop(sim);
    Stop(jackd);
    return false;
  }

  bool ok = true;
  {
    std::unique_ptr<s9::SerialPort> midi = s9::midi::MakeMidiPort("jack:s9link-sim");
    CountingPort port(*midi);
    LastLines frontend;
    s9::Machine machine(port, frontend);
    machine.ConfigurePort(s9::midi::kMidiBaud);
    WriteSample(dir / "SHORT.wav", kShortPackets);
    WriteSample(dir / "LONG.wav", kLongPackets);

    const auto timed = [&](auto&& run, bool sending) {
      const std::size_t before = sending ? port.sent : port.received;
      QElapsedTimer clock;
      clock.start();
      ok = run() && ok;
      return Timed{clock.nsecsElapsed() / 1e9, (sending ? port.sent : port.received) - before};
    };
    const Timed sendShort = timed([&] { return s9::PutSample(machine, dir / "SHORT.wav"); }, true);
    const Timed sendLong = timed([&] { return s9::PutSample(machine, dir / "LONG.wav"); }, true);
    s9::Catalog catalog;
    ok = machine.GetCatalog(false, false, catalog) == 0 && ok;
    const int shortIndex = machine.GetSampleIndex("SHORT");
    const int longIndex = machine.GetSampleIndex("LONG");
    const Timed getShort =
        timed([&] { return s9::GetSample(machine, dir / "short.aki", shortIndex) > 0; }, false);
    const Timed getLong =
        timed([&] { return s9::GetSample(machine, dir / "long.aki", longIndex) > 0; }, false);
    if (!ok) {
      std::fprintf(stderr, "a transfer failed at %d frames:\n", period);
      for (const std::string& line : frontend.lines) {
        std::fprintf(stderr, "  %s\n", line.c_str());
      }
    } else {
      const Figures send = Compare(sendShort, sendLong);
      const Figures receive = Compare(getShort, getLong);
      const double periodMs = period * 1000.0 / kRate;
      std::printf(
          "%4d frames (%.2f ms): receive %5.1f%% of wire time, %.2f ms a packet beyond its wire "
          "time (%.1f periods)\n",
          period, periodMs, receive.share * 100, receive.turnaroundMs,
          receive.turnaroundMs / periodMs);
      std::printf(
          "%4d frames (%.2f ms): send    %5.1f%% of wire time, %.2f ms a packet beyond its wire "
          "time (%.1f periods)\n",
          period, periodMs, send.share * 100, send.turnaroundMs, send.turnaroundMs / periodMs);
      std::fflush(stdout);
    }
  }
  Stop(sim);
  Stop(jackd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  std::vector<int> periods;
  for (int i = 1; i < argc; ++i) {
    periods.push_back(std::atoi(argv[i]));
  }
  if (periods.empty()) {
    periods = {64, 16};
  }
  std::printf("handshake on the wire: %.2f ms; a packet: %.2f ms\n",
              s9::kHandshakeLength * kBitsPerByte * 1000 / s9::midi::kMidiBaud,
              s9::kDataPacketLength * kBitsPerByte * 1000 / s9::midi::kMidiBaud);
  bool ok = true;
  for (const int period : periods) {
    ok = RunPeriod(period, S9_SIM_PATH) && ok;
  }
  return ok ? 0 : 1;
}
