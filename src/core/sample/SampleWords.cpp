// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sample/SampleWords.h"

#include "core/io/File.h"

namespace s9 {

WordLayout LayoutForBits(int bitsPerWord) {
  WordLayout layout;
  layout.bits = bitsPerWord;
  layout.rawBytes = (bitsPerWord + 6) / 7;
  layout.fileBytes = (bitsPerWord + 7) / 8;
  layout.wordsPerPacket = layout.Fits() ? static_cast<int>(kPacketDataBytes) / layout.rawBytes : 0;
  return layout;
}

WordLayout WavLayoutForBits(int bitsPerWord, bool sixteenBits) {
  WordLayout layout = LayoutForBits(bitsPerWord);
  if (sixteenBits && bitsPerWord > 0 && bitsPerWord <= 16) {
    layout.fileBytes = 2;
  }
  return layout;
}

uint64_t UnpackWord(const uint8_t* raw, const WordLayout& layout) {
  // Seven bits to a byte, most significant first and left-aligned: the last
  // byte holds the lowest bits in its upper part. Bits that would land beyond
  // a 64-bit word (widths no sampler sends) are dropped.
  uint64_t word = 0;
  for (int j = 1; j <= layout.rawBytes; ++j) {
    const int shift = layout.bits - 7 * j;
    const uint64_t byte = raw[j - 1];
    if (shift >= 0) {
      word |= shift < 64 ? byte << shift : 0;
    } else {
      word |= -shift < 64 ? byte >> -shift : 0;
    }
  }
  return word;
}

void FileWord(uint64_t word, const WordLayout& layout, bool wav, uint8_t* out) {
  const int b = layout.bits;
  // Offset binary: 2^(b-1) stands for silence. An 8-bit WAV file keeps it:
  // that is how WAV stores 8-bit samples.
  uint64_t value = word;
  if ((!wav || layout.fileBytes > 1) && b <= 64) {
    value = word - (uint64_t{1} << (b - 1));
  }
  if (wav) {
    // WAV left-aligns words in their bytes.
    const int shift = 8 * layout.fileBytes - b;
    value = shift > 0 && shift < 64 ? value << shift : value;
  }
  for (int i = 0; i < layout.fileBytes; ++i) {
    out[i] = i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
  }
}

bool SampleFileWriter::Put(std::span<const uint8_t> bytes) {
  return file_.Write(bytes.data(), bytes.size());
}

}  // namespace s9
