// SPDX-License-Identifier: GPL-3.0-or-later
#include "simtool/JackServe.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "core/link/LineDescription.h"
#include "core/link/SerialPort.h"
#include "midi/JackMidi.h"

namespace s9sim {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// The longest sleep: a stop request is noticed no later than this.
constexpr int kIdleWakeMs = 100;
constexpr std::size_t kReadChunk = 4096;

}  // namespace

int ServeOnJack(s9::VirtualSampler& sampler, const std::string& clientName, bool pace,
                const volatile std::sig_atomic_t& stop) {
  s9::midi::JackMidiOptions options;
  options.clientName = clientName;
  // The computer finds the sampler under this name, so no other will do.
  options.exactName = true;
  options.pace = pace;
  s9::midi::JackMidi midi(options);
  try {
    midi.Open();
  } catch (const s9::PortError& e) {
    std::fprintf(stderr, "s9link-sim: %s\n", e.what());
    return kExitFailure;
  }
  std::printf("%s\n", s9::JackLineName(clientName).c_str());
  std::fflush(stdout);

  std::vector<uint8_t> buffer(kReadChunk);
  std::deque<uint8_t> outgoing;
  const std::vector<int> wake = midi.WakeDescriptors();
  // When bytes from the computer last came: a pause tells the sampler where
  // a resent packet begins.
  std::optional<std::chrono::steady_clock::time_point> lastArrival;
  while (!stop) {
    // Acknowledged before the look, so that whatever the process callback
    // does after it wakes the next poll.
    midi.Acknowledge();
    if (const std::optional<std::string> failure = midi.Failure()) {
      std::fprintf(stderr, "s9link-sim: %s\n", failure->c_str());
      return kExitFailure;
    }
    for (std::size_t n; (n = midi.Read(buffer)) > 0;) {
      const auto now = std::chrono::steady_clock::now();
      if (lastArrival &&
          now - *lastArrival > std::chrono::nanoseconds(s9::VirtualSampler::kLineQuietNs)) {
        sampler.LineQuiet();
      }
      lastArrival = now;
      sampler.Receive(buffer.data(), n);
    }
    if (sampler.OutputSize() > 0) {
      const std::vector<uint8_t> reply = sampler.TakeOutput();
      outgoing.insert(outgoing.end(), reply.begin(), reply.end());
    }
    while (!outgoing.empty()) {
      // The deque's storage is not contiguous: hand it over in copies.
      std::vector<uint8_t> chunk(
          outgoing.begin(),
          outgoing.begin() + static_cast<std::ptrdiff_t>(std::min(outgoing.size(), kReadChunk)));
      const std::size_t taken = midi.Write(chunk);
      outgoing.erase(outgoing.begin(), outgoing.begin() + static_cast<std::ptrdiff_t>(taken));
      if (taken < chunk.size()) {
        break;  // the rest when the callback has made room
      }
    }
    pollfd p{wake.empty() ? -1 : wake.front(), POLLIN, 0};
    if (::poll(&p, 1, kIdleWakeMs) < 0 && errno != EINTR) {
      std::fprintf(stderr, "s9link-sim: %s\n", std::strerror(errno));
      return kExitFailure;
    }
  }
  return kExitOk;
}

}  // namespace s9sim
