// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/codec/NameText.h"

#include <cstdint>

namespace s9 {

// Converts names between UTF-8 text and one-byte characters. Typed text is taken one sequence at a
// time, with a single-byte copy as the fallback for malformed input, and the way back widens each
// byte from 0x80 up into two. Those two-byte sequences decode to the byte they came from, which
// keeps the round trip exact.
std::string TextToNameBytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      valid = (static_cast<uint8_t>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
    }
    if (!valid) {
      // Only one byte is consumed, so a valid sequence starting at the very next byte is still
      // recognised.
      out += text[i++];
      continue;
    }
    if (length == 1) {
      out += text[i];
    } else if (length == 2) {
      // C3 A9 gives 3 * 64 + 0x29 = 0xE9, which fits a byte; C4 80 gives 0x100, which does not.
      const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<uint8_t>(text[i + 1]) & 0x3Fu);
      out += code <= 0xFF ? static_cast<char>(code) : kNoNameByte;
    } else {
      out += kNoNameByte;
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string NameBytesToText(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

}  // namespace s9
