// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/Frontend.h"

#include <string>

namespace s9 {

// Builds rows of hex text in one string and hands each finished row to the virtual LogDetail.
void Frontend::LogHexDump(const uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  constexpr std::size_t kBytesPerLine = 16;
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && i % kBytesPerLine == 0) {
      LogDetail(line);
      line.clear();
    }
    line += kDigits[bytes[i] >> 4];
    line += kDigits[bytes[i] & 0x0F];
    line += ' ';
  }
  // The last row, full or short, goes out here: 16 bytes give one line, 20 give two, 0 give none.
  if (!line.empty()) {
    LogDetail(line);
  }
}

}  // namespace s9
