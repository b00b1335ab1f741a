// SPDX-License-Identifier: GPL-3.0-or-later
// A sample's words for seeing and hearing them in the sample parameter editor:
// read from a .aki file or received from the sampler, summarised per pixel
// column for drawing, and searched for zero crossings so that a loop point can
// sit where the wave crosses silence.
//
// Words are kept as 16-bit values, left-aligned (a 12-bit word 5 is 80), the
// form a sound card plays; the sign and every zero crossing are those of the
// sampler's words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace s9 {

// The word of `bits` bits (1 to 32, signed, right-aligned in `raw`) as a
// 16-bit value.
int16_t WordToPcm16(uint32_t raw, int bits);

// Reads the words of a .aki file: as many whole words as the file holds after
// its record. 0; -2 cannot be read (or larger than kMaxAkiFileBytes, or no
// regular file); -3 not a .aki file (or no whole record);
// -4 a word width of none or more than 32 bits.
int ReadAkiWords(const std::filesystem::path& path, std::vector<int16_t>& words);

// The lowest and highest word that one pixel column covers.
struct MinMax {
  int16_t min = 0;
  int16_t max = 0;
  bool operator==(const MinMax&) const = default;
};

// One MinMax per column for `columns` columns of `wordsPerColumn` words each,
// the first starting at word `firstWord`. A column covers the words from its
// left edge up to its right edge, at least one; columns past the last word
// are {0, 0}.
std::vector<MinMax> SummarizeColumns(std::span<const int16_t> words, double firstWord,
                                     double wordsPerColumn, int columns);

// The zero crossing nearest to `position`: the position of the word at which
// the sign changes (a negative word after one of 0 or above, or the reverse).
// Of two equally near, the earlier. `position` itself when the words cross
// nowhere.
int64_t NearestZeroCrossing(std::span<const int16_t> words, int64_t position);

}  // namespace s9
