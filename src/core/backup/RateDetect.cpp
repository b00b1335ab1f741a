// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/backup/RateDetect.h"

#include <algorithm>

#include "core/backup/ItemProgress.h"
#include "core/codec/S9utils.h"
#include "core/link/Frontend.h"
#include "core/link/LineTiming.h"
#include "core/link/Machine.h"
#include "core/link/Protocol.h"

namespace s9 {

namespace {

// F0 47 <channel> 0B 40, two bytes, checksum, F7.
constexpr std::size_t kShortestCatalog = 9;
constexpr std::size_t kFunctionOffset = 3;
constexpr std::size_t kModelOffset = 4;

// Collects what comes back for the request just sent, without the link's
// usual complaints: at a wrong rate noise is expected, not an error. Bytes
// before a BEX are noise; the reply ends at the first EEX after its BEX, or
// when the line stays silent for the rate's limit. Empty when nothing like a
// reply came or the user asked to stop.
std::vector<uint8_t> CollectReply(Machine& machine, int baud) {
  SerialPort& port = machine.port();
  std::vector<uint8_t> reply;
  // The limit runs from the request's last byte on the line.
  if (machine.WaitTxCom(machine.TimeoutSeconds(), 0) != 0) {
    return reply;
  }
  const int64_t silenceMs = DetectSilenceMs(baud);
  int64_t deadline = port.NowMs() + silenceMs;
  for (;;) {
    if (machine.StopRequested()) {
      machine.DiscardUntilQuiet();
      reply.clear();
      return reply;
    }
    if (port.InQueueUsed() == 0) {
      const int64_t left = deadline - port.NowMs();
      if (left <= 0) {
        return reply;
      }
      port.WaitForActivity(left);
      continue;
    }
    uint8_t byte = 0;
    if (!port.TakeByte(byte)) {
      continue;
    }
    deadline = port.NowMs() + silenceMs;
    if (reply.empty() && byte != BEX) {
      continue;
    }
    reply.push_back(byte);
    if ((byte == EEX && reply.size() > 1) || reply.size() >= Machine::TempArrayCapacity) {
      return reply;
    }
  }
}

}  // namespace

int64_t DetectSilenceMs(int baud) {
  return kDetectAnswerMs + LineTimeMs(kDetectSilenceBytes, baud);
}

bool IsCompleteCatalogReply(std::span<const uint8_t> bytes) {
  if (bytes.size() < kShortestCatalog || bytes.front() != BEX || bytes[1] != kAkaiId ||
      bytes[kFunctionOffset] != kFuncCatalog || bytes[kModelOffset] != kModelS900 ||
      bytes.back() != EEX) {
    return false;
  }
  const std::size_t checksumAt = bytes.size() - 2;
  return (XorChecksum(bytes.data(), kChecksumStart, checksumAt) & 0x7F) == bytes[checksumAt];
}

RateDetectResult DetectRate(Machine& machine) {
  Frontend& fe = machine.frontend();
  RateDetectResult result;
  const int original = machine.Baud();
  for (const int baud : kDetectRates) {
    if (machine.StopRequested()) {
      break;
    }
    if (machine.ConfigurePort(baud) != 0) {
      fe.LogLine("this port cannot be set to " + std::to_string(baud) + " baud.");
      continue;
    }
    result.tried.push_back(baud);
    fe.LogLine("trying " + std::to_string(baud) + " baud...");
    if (!machine.SendRequest(0, kFuncRequestCatalog, true)) {
      continue;
    }
    const std::vector<uint8_t> reply = CollectReply(machine, baud);
    if (IsCompleteCatalogReply(reply)) {
      fe.LogLine("the sampler answers at " + std::to_string(baud) + " baud.");
      ParseCatalog(reply, false, fe, result.catalog);
      result.baud = baud;
      return result;
    }
    if (!reply.empty() && !machine.StopRequested()) {
      fe.LogLine("no whole catalog came back at " + std::to_string(baud) + " baud.");
    }
  }
  result.stopped = machine.StopRequested();
  if (result.stopped) {
    fe.LogLine("the search for the sampler's rate was stopped by the user.");
  }
  // Nothing answered: the port goes back to the rate the user had chosen.
  if (machine.Baud() != original) {
    machine.ConfigurePort(original);
  }
  return result;
}

std::string RateList(const std::vector<int>& rates) {
  std::vector<std::string> words;
  for (const int rate : rates) {
    words.push_back(std::to_string(rate));
  }
  return JoinList(words);
}

std::vector<std::string> NoRateFoundLines(const RateDetectResult& result) {
  std::vector<std::string> lines;
  if (result.tried.empty()) {
    lines.push_back("no rate could be tried: the port took none of them.");
  } else {
    lines.push_back("the sampler did not answer at " + RateList(result.tried) + " baud.");
  }
  lines.push_back("Check that the sampler is switched on and has finished starting up,");
  lines.push_back(
      "that the cable runs from this port to the sampler's RS232 (DB-25) connector and is "
      "plugged in at both ends,");
  lines.push_back("and that the sampler is set to RS232 control: MIDI, menu 5, \"2\".");
  return lines;
}

}  // namespace s9
