// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/codec/Utf8.h"

namespace s9 {

// The lead byte fixes the length and narrows the range of the second byte; later bytes need only
// lie in 0x80 to 0xBF.
std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char lowest = 0x80;  // the range of the second byte
  unsigned char highest = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  // C0 and C1 could only encode values below 0x80, so they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = lead == 0xE0 ? 0xA0 : 0x80;   // overlong below U+0800
    highest = lead == 0xED ? 0x9F : 0xBF;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = lead == 0xF0 ? 0x90 : 0x80;   // overlong below U+10000
    highest = lead == 0xF4 ? 0x8F : 0xBF;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so byte(1) stays inside the text. E0 9F 80 fails here, as 9F is
  // below A0.
  if (text.size() < length || byte(1) < lowest || byte(1) > highest) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace s9
