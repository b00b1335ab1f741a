// SPDX-License-Identifier: GPL-3.0-or-later
// A whole-sampler backup and its restore on a paced line, on virtual time:
// 20 samples of 20,000 words, two programs and the settings at 38400 baud
// (unless told), backed up from the virtual S950 into a folder and restored
// into an empty one.
//
// The floor is an ideal client that puts the same conversation on the line and
// waits for nothing but the bytes: the line time of every byte the computer
// sent and received. "vs ideal" is that floor over the time the operation
// took (1.0 is as fast as the line allows); every catalog or header the
// operation asks for more than once, and every pause it makes, shows in it.
// Builds that put different bytes on the line compare by their times and
// byte counts: a read removed shows in both.
//
//   build/release/bench/s9backupbench [samples] [words] [baud]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/backup/Backup.h"
#include "core/link/LineTiming.h"
#include "core/link/Machine.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "support/QuietFrontend.h"
#include "support/SimMachine.h"
#if __has_include("core/op/BackupOps.h")
#include "core/op/BackupOps.h"
#endif

namespace {

namespace fs = std::filesystem;

// Counts what the computer takes from the line, and the pauses it makes.
class CountingPort : public s9::test::HookedPort {
 public:
  using HookedPort::HookedPort;
  bool TakeByte(uint8_t& b) override {
    const bool took = HookedPort::TakeByte(b);
    received += took ? 1 : 0;
    return took;
  }
  void Delay(int64_t ms) override {
    pausedMs += ms;
    HookedPort::Delay(ms);
  }
  uint64_t received = 0;
  int64_t pausedMs = 0;
};

s9::VirtualSampler SamplerOf(int samples, uint32_t words) {
  s9::VirtualSampler sampler = s9::VirtualSampler::WithDemoContent();
  for (int i = 0; i < samples; ++i) {
    s9::SampParms p;
    const std::string name = "BENCH " + std::to_string(i);
    s9::CopyName(name, p.name);
    p.frequency = 22050;
    p.pitch = 60 * 16;
    p.loopingMode = s9::kLoopOneShot;
    p.end = words - 1;
    std::vector<int16_t> data(words);
    for (uint32_t w = 0; w < words; ++w) {
      data[w] = static_cast<int16_t>(static_cast<int>((w * 7 + i) % 4000) - 2000);
    }
    if (i < 3) {
      sampler.SetSample(i, p, std::move(data));
    } else {
      sampler.AddSample(p, std::move(data));
    }
  }
  return sampler;
}

struct Run {
  double seconds = 0;
  uint64_t sent = 0;
  uint64_t received = 0;
  double pausedSeconds = 0;
  bool ok = false;
};

// One operation on a paced line, timed on the line's virtual clock.
template <typename Operation>
Run Time(s9::VirtualSampler& sampler, int baud, Operation operation) {
  s9::SimulatedPort sim(sampler, s9::SimulatedPort::Options{.paced = true});
  CountingPort port(sim);
  s9::test::QuietFrontend fe;
  s9::Machine machine(port, fe);
  machine.ConfigurePort(baud);
  const int64_t start = port.NowMs();
  Run run;
  run.ok = operation(machine);
  run.seconds = static_cast<double>(port.NowMs() - start) / 1000.0;
  run.sent = sim.SentBytes().size();
  run.received = port.received;
  run.pausedSeconds = static_cast<double>(port.pausedMs) / 1000.0;
  return run;
}

double LineSeconds(uint64_t bytes, int baud) {
  return static_cast<double>(s9::LineTimeUs(static_cast<int64_t>(bytes), baud)) / 1e6;
}

// "with pauses": the floor of a client that also makes the pauses the
// sampler is given between messages (25 ms before each request, as the link
// makes them): what is left over is time nobody needed.
void Print(const char* what, const Run& run, int baud) {
  const double floor = LineSeconds(run.sent + run.received, baud);
  std::printf(
      "%-8s %s %9.3f s  sent %8llu  received %8llu  line time %9.3f s  vs ideal %.4f  "
      "pauses %6.3f s  vs ideal with pauses %.4f\n",
      what, run.ok ? "ok    " : "FAILED", run.seconds, static_cast<unsigned long long>(run.sent),
      static_cast<unsigned long long>(run.received), floor, floor / run.seconds, run.pausedSeconds,
      (floor + run.pausedSeconds) / run.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 20;
  const auto words = static_cast<uint32_t>(argc > 2 ? std::atoi(argv[2]) : 20000);
  const int baud = argc > 3 ? std::atoi(argv[3]) : 38400;
  const fs::path folder = fs::temp_directory_path() / ("s9backupbench-" + std::to_string(getpid()));
  fs::remove_all(folder);

  s9::VirtualSampler source = SamplerOf(samples, words);
  const Run backup = Time(source, baud, [&](s9::Machine& machine) {
    s9::BackupOptions options;
    options.folder = folder;
    options.date = "bench";
    return s9::BackupSampler(machine, options) == s9::BackupResult::kComplete;
  });
  s9::VirtualSampler empty;
  const Run restore = Time(empty, baud, [&](s9::Machine& machine) {
    s9::RestoreOptions options;
    options.folder = folder;
    return s9::RestoreSampler(machine, options) == s9::RestoreResult::kDone;
  });
  fs::remove_all(folder);

  std::printf("%d samples of %u words, 2 programs and the settings at %d baud\n", samples, words,
              baud);
  Print("backup", backup, baud);
  Print("restore", restore, baud);
  return backup.ok && restore.ok ? 0 : 1;
}
