// SPDX-License-Identifier: GPL-3.0-or-later
// How close the transfers come to the line's own speed. Each benchmark moves a
// sample through the virtual S950 on a paced line, on virtual time, and
// reports the virtual seconds it took next to the least the line needs for
// the bytes that must cross it (every packet and its handshake): efficiency
// 1.0 would be a line that never idles.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"
#include "support/QuietFrontend.h"

namespace {

using s9::test::QuietFrontend;

constexpr int kWords = 60 * 200;  // 200 packets

s9::VirtualSampler SamplerWithOneSample() {
  s9::VirtualSampler sampler;
  s9::SampParms parms;
  s9::CopyName("BENCH", parms.name);
  parms.frequency = 22050;
  parms.loopingMode = s9::kLoopOneShot;
  std::vector<int16_t> words(kWords);
  std::mt19937 random(1);
  for (auto& w : words) {
    w = static_cast<int16_t>(static_cast<int>(random() % 4096) - 2048);
  }
  sampler.AddSample(parms, words);
  return sampler;
}

std::filesystem::path Scratch(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

void ReportLine(benchmark::State& state, double virtualMs, int baud) {
  // Each packet crosses the line with the handshake that asks for it.
  const double bytes = (kWords / 60.0) * (s9::kDataPacketLength + s9::kHandshakeLength);
  const double lineMs = bytes * 10.0 * 1000.0 / baud;
  state.counters["virtual_s"] = virtualMs / 1000.0;
  state.counters["line_bound_s"] = lineMs / 1000.0;
  state.counters["efficiency"] = lineMs / virtualMs;
}

void BM_ReceiveSample(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  double virtualMs = 0;
  for (auto _ : state) {
    s9::VirtualSampler sampler = SamplerWithOneSample();
    s9::SimulatedPort port(sampler, {.paced = true, .realTime = false, .keepSentLog = false});
    QuietFrontend fe;
    s9::Machine machine(port, fe);
    machine.ConfigurePort(baud);
    const auto path = Scratch("s9link-bench.aki");
    std::filesystem::remove(path);
    const int64_t start = port.NowMs();
    if (s9::GetSample(machine, path, 0) < 0) {
      state.SkipWithError("the receive failed");
      return;
    }
    virtualMs = static_cast<double>(port.NowMs() - start);
    std::filesystem::remove(path);
  }
  ReportLine(state, virtualMs, baud);
}
BENCHMARK(BM_ReceiveSample)->Arg(9600)->Arg(38400)->Arg(115200)->Unit(benchmark::kMillisecond);

void BM_SendSample(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  // The sample to send, received once from a sampler that holds it.
  const auto path = Scratch("s9link-bench-send.aki");
  {
    s9::VirtualSampler sampler = SamplerWithOneSample();
    s9::SimulatedPort port(sampler);
    QuietFrontend fe;
    s9::Machine machine(port, fe);
    machine.ConfigurePort(baud);
    std::filesystem::remove(path);
    s9::GetSample(machine, path, 0);
  }
  double virtualMs = 0;
  for (auto _ : state) {
    s9::VirtualSampler sampler;
    s9::SimulatedPort port(sampler, {.paced = true, .realTime = false, .keepSentLog = false});
    QuietFrontend fe;
    s9::Machine machine(port, fe);
    machine.ConfigurePort(baud);
    const int64_t start = port.NowMs();
    if (!s9::PutSample(machine, path)) {
      state.SkipWithError("the send failed");
      return;
    }
    virtualMs = static_cast<double>(port.NowMs() - start);
  }
  std::filesystem::remove(path);
  ReportLine(state, virtualMs, baud);
}
BENCHMARK(BM_SendSample)->Arg(9600)->Arg(38400)->Arg(115200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
