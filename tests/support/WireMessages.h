// SPDX-License-Identifier: GPL-3.0-or-later
// The short messages of the link, byte for byte as they cross the line, for
// tests that look for them among what was sent.
#pragma once

#include <cstdint>
#include <vector>

#include "support/Bytes.h"

namespace s9::test {

// The computer's requests (function 3: the catalog; 5 and 6: a sample
// transfer begins and ends).
inline const std::vector<uint8_t> kCatalogRequest = Hex("F0 47 00 03 40 00 00 F7");
inline const std::vector<uint8_t> kFunction5 = Hex("F0 47 00 05 40 00 00 F7");
inline const std::vector<uint8_t> kFunction6 = Hex("F0 47 00 06 40 00 00 F7");

// The handshakes of a sample dump.
inline const std::vector<uint8_t> kAck = Hex("F0 7E 7F F7");
inline const std::vector<uint8_t> kNak = Hex("F0 7E 7E F7");
inline const std::vector<uint8_t> kAbortDump = Hex("F0 7E 7D F7");

}  // namespace s9::test
