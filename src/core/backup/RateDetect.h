// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the rate the sampler's RS-232 port is set to (MIDI menu 5, entered
// divided by ten) when it does not answer at the computer's.
//
// Only a line whose two ends run at the same rate carries bytes unchanged: at
// any other rate the sampler reads the request as noise and stays silent, or
// its reply arrives as noise. So the catalog request goes out at each rate the
// sampler can be set to, most likely first, and the first rate that brings
// back a whole catalog with a correct checksum is the sampler's. Each rate
// gets a short wait scaled to how long bytes take at it, so that trying all
// ten takes seconds, not the minute that ten ordinary timeouts would.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/link/BaudRates.h"
#include "core/link/Machine.h"

namespace s9 {

class Machine;

// The rates an S900/S950 can be set to, in the order they are tried: the
// default first, then its neighbours, then the slow rates nobody picks.
inline constexpr std::array<int, kBaudRates.size()> kDetectRates = {
    38400, 19200, 9600, 57600, 115200, 4800, 2400, 1200, 600, 300};
static_assert(
    [] {
      auto sorted = kDetectRates;
      std::sort(sorted.begin(), sorted.end());
      return sorted == kBaudRates;
    }(),
    "the rate search tries every rate of the baud boxes once");

// The sampler starts its reply within this time of the request's end.
constexpr int64_t kDetectAnswerMs = 500;
// On top of that, a rate allows this many byte times of silence, so that a
// slow line is given time in proportion to its pace.
constexpr int64_t kDetectSilenceBytes = 16;

// Milliseconds of silence allowed at `baud` before the reply starts and
// between two of its bytes.
int64_t DetectSilenceMs(int baud);

// True when `bytes` hold a whole catalog reply: F0 47 <channel> 0B 40, the
// two bytes after the header, the entries, and the checksum (XOR of every
// byte from offset 7 on, cut to 7 bits) just before the closing F7. Noise
// read at a wrong rate almost never passes all of that.
bool IsCompleteCatalogReply(std::span<const uint8_t> bytes);

struct RateDetectResult {
  // The rate at which a whole catalog came back; nothing when none did.
  std::optional<int> baud;
  // The rates the request went out at, in order.
  std::vector<int> tried;
  // The user asked to stop before a rate was found.
  bool stopped = false;
  // The catalog that came back at that rate.
  Catalog catalog;
};

// Tries each rate of kDetectRates in turn and stops at the first that brings
// back a whole catalog: the port stays at that rate (the window's baud box
// shows it) and the catalog tables hold the reply. When none does, or the user
// stops, the port goes back to the rate it had. Logs each rate tried.
RateDetectResult DetectRate(Machine& machine);

// What to tell the user when no rate brought an answer: the rates tried and
// the things to check next, one line each.
std::vector<std::string> NoRateFoundLines(const RateDetectResult& result);

// "38400, 19200 and 9600"
std::string RateList(const std::vector<int>& rates);

}  // namespace s9
