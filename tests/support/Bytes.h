// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for writing byte sequences in tests as they appear in a hex dump.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace s9::test {

// "68 01 03 00" -> {0x68, 0x01, 0x03, 0x00}
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) {
    out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  }
  return out;
}

inline std::vector<uint8_t> Slice(const uint8_t* data, std::size_t n) {
  return std::vector<uint8_t>(data, data + n);
}

}  // namespace s9::test
