// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sound/Waveform.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/formats/AkiFile.h"
#include "core/io/ByteSource.h"
#include "core/io/FileLimits.h"

namespace s9 {

namespace {

constexpr int kPcmBits = 16;
constexpr int kMaxWordBits = 32;

// Zero counts as positive here, so -1 to 0 is a crossing and 0 to 5 is not. Word 0 has no
// predecessor and never counts.
bool CrossesAt(std::span<const int16_t> words, std::size_t i) {
  return i > 0 && i < words.size() && (words[i - 1] < 0) != (words[i] < 0);
}

}  // namespace

int16_t WordToPcm16(uint32_t raw, int bits) {
  // The 64-bit shift keeps the mask defined at 32 bits, where a 32-bit shift would not be.
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  int64_t value = static_cast<int64_t>(raw & mask);
  // Sign extension by hand: the 12-bit word 0xFFF is 4095, has bit 11 set and becomes -1, which
  // the scaling below turns into -16.
  if (value & (int64_t{1} << (bits - 1))) {
    value -= int64_t{1} << bits;
  }
  // Wider words lose their lowest bits, rounded down as a sound card would.
  value = bits <= kPcmBits ? value * (int64_t{1} << (kPcmBits - bits)) : value >> (bits - kPcmBits);
  return static_cast<int16_t>(value);
}

int ReadAkiWords(const std::filesystem::path& path, std::vector<int16_t>& words) {
  RandomAccessFile file;
  // The words are held whole, so a file larger than any sample is not read.
  if (!file.Open(path, RandomAccessFile::Mode::kRead) || file.Size() > kMaxAkiFileBytes) {
    return -2;
  }
  SampParms rec;
  if (ReadAkiHeader(file, rec) != AkiHeaderStatus::kOk) {
    return -3;
  }
  const int bits = rec.bitsPerWord;
  if (bits < 1 || bits > kMaxWordBits) {
    return -4;
  }
  const auto width = static_cast<std::size_t>(AkiBytesPerWord(bits));
  const auto count = static_cast<std::size_t>(AkiWordsHeld(file.Size(), bits));
  std::vector<uint8_t> bytes(count * width);
  if (!file.ReadAt(kAkiHeaderLength, bytes.data(), bytes.size())) {
    return -2;
  }
  // The caller's vector is first touched here, so every failure above leaves its old contents in
  // place.
  words.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto raw = static_cast<uint32_t>(AkiWordAt(&bytes[i * width], static_cast<int>(width)));
    words[i] = WordToPcm16(raw, bits);
  }
  return 0;
}

std::vector<MinMax> SummarizeColumns(std::span<const int16_t> words, double firstWord,
                                     double wordsPerColumn, int columns) {
  std::vector<MinMax> out(static_cast<std::size_t>(std::max(columns, 0)));
  const double count = static_cast<double>(words.size());
  for (std::size_t c = 0; c < out.size(); ++c) {
    const double left = firstWord + static_cast<double>(c) * wordsPerColumn;
    const double right = left + wordsPerColumn;
    // Columns wholly outside the words keep {0, 0}. Passing this test also means begin lies below
    // the word count.
    if (right <= 0 || left >= count) {
      continue;
    }
    const auto begin = static_cast<std::size_t>(std::max(0.0, std::floor(left)));
    // Edges round outwards, so a word split by an edge counts in both columns: 2.5 to 5.5 covers
    // words 2 to 5, and the next column starts at 5 again. The begin + 1 keeps the range from
    // being empty, since its minimum and maximum are dereferenced.
    const auto end =
        std::max(begin + 1, static_cast<std::size_t>(std::min(count, std::ceil(right))));
    const auto [lo, hi] = std::minmax_element(words.begin() + static_cast<std::ptrdiff_t>(begin),
                                              words.begin() + static_cast<std::ptrdiff_t>(end));
    out[c] = {*lo, *hi};
  }
  return out;
}

int64_t NearestZeroCrossing(std::span<const int16_t> words, int64_t position) {
  const int64_t size = static_cast<int64_t>(words.size());
  if (size < 2) {
    return position;
  }
  const int64_t from = std::clamp<int64_t>(position, 0, size - 1);
  // Searches outwards from the clamped start, looking left first at each distance. In {5, -3, -2,
  // 4} from 2, both 1 and 3 are crossings at distance 1, and 1 is returned.
  for (int64_t distance = 0; distance < size; ++distance) {
    if (from - distance >= 1 && CrossesAt(words, static_cast<std::size_t>(from - distance))) {
      return from - distance;
    }
    if (from + distance < size && CrossesAt(words, static_cast<std::size_t>(from + distance))) {
      return from + distance;
    }
  }
  // The caller's position goes back unclamped, even if it lies outside the words.
  return position;
}

}  // namespace s9
