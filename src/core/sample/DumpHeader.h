// SPDX-License-Identifier: GPL-3.0-or-later
// Where each field stands in the 19-byte dump header that opens a sample dump
// in either direction: F0 7E, the kind (01), the sample number in two 7-bit
// groups (low first), the bits per word, then the period, length, loop start
// and loop end in 21-bit groups (Encode21/Decode21), and the loop type. The
// receive, the send and the virtual sampler all read and write the header by
// these offsets, so that the two sides of the line cannot disagree on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/link/Protocol.h"

namespace s9::dumpheader {

// Byte 2 after F0 7E: what kind of sample-dump message this is.
constexpr std::size_t kKind = 2;
constexpr uint8_t kKindDumpRequest = 0x00;
constexpr uint8_t kKindDumpHeader = 0x01;

constexpr std::size_t kNumber = 3;  // two 7-bit groups, low first
constexpr std::size_t kBits = 5;    // bits per word
constexpr std::size_t kPeriod = 6;  // ns; 21-bit groups from here on
constexpr std::size_t kLength = 9;  // words
constexpr std::size_t kLoopStart = 12;
constexpr std::size_t kLoopEnd = 15;
constexpr std::size_t kLoopType = 18;  // 0 forward, 1 alternating

constexpr uint8_t kLoopTypeForward = 0;
constexpr uint8_t kLoopTypeAlternating = 1;

static_assert(kLoopType + 1 == kDumpHeaderLength, "the loop type is the header's last byte");

}  // namespace s9::dumpheader
