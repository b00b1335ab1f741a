// SPDX-License-Identifier: GPL-3.0-or-later
// The rates of the sampler's RS-232 port: one list for the baud boxes, the
// checks of a typed rate and the rate search.
#pragma once

#include <array>

namespace s9 {

// The rates the sampler's RS-232 port can be set to, as the baud boxes list
// them; a typed rate must lie between the first and the last.
inline constexpr std::array<int, 10> kBaudRates = {300,  600,   1200,  2400,  4800,
                                                   9600, 19200, 38400, 57600, 115200};
constexpr int kLowestBaud = kBaudRates.front();
constexpr int kHighestBaud = kBaudRates.back();
// Baud rate at start and whenever a rate cannot be read.
constexpr int kDefaultBaud = 38400;

}  // namespace s9
