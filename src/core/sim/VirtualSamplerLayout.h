// SPDX-License-Identifier: GPL-3.0-or-later
// Layout facts that more than one of the virtual sampler's source files needs.
#pragma once

#include <cstddef>

#include "core/link/Protocol.h"

namespace s9::vsampler {

// The settings message's checksum (over bytes 7 to 86) stands before its EEX.
constexpr std::size_t kSettingsChecksumOffset = kOverallSettingsLength - 2;
// A sample's period is given in nanoseconds.
constexpr double kNsPerSecond = 1e9;
// A data packet's checksum, the XOR of its data bytes, is its last byte.
constexpr std::size_t kPacketChecksumOffset = kDataPacketLength - 1;

}  // namespace s9::vsampler
