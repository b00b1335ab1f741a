// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/codec/NoteNames.h"

#include <algorithm>

#include "core/codec/S9utils.h"

namespace s9 {

namespace {

// Translates between key numbers and note names and finds keys by colour. Both tables are indexed
// by the key's remainder modulo 12, while the octave comes from the division, offset by two.
// Parsing counts the kinds of character first and computes a key only if the counts make sense,
// which is why their order in the text does not matter.
constexpr const char* kNoteNames[12] = {"C",  "C#", "D",  "Eb", "E",  "F",
                                        "F#", "G",  "G#", "A",  "Bb", "B"};
constexpr bool kIsWhite[12] = {true,  false, true,  false, true,  true,
                               false, true,  false, true,  false, true};

// Semitone offset of each note letter A..G within its octave.
constexpr int kLetterOffset[7] = {9, 11, 0, 2, 4, 5, 7};

}  // namespace

bool IsWhiteKey(int key) {
  return key >= 0 && kIsWhite[key % 12];
}

bool IsBlackKey(int key) {
  return key >= 0 && !kIsWhite[key % 12];
}

int NextWhiteKey(int key) {
  int k = key + 1;
  // A negative key has no colour, so a search begun below zero runs up to the first real one: 0
  // here, 1 for black.
  while (!IsWhiteKey(k)) {
    ++k;
  }
  return k;
}

int NextBlackKey(int key) {
  int k = key + 1;
  while (!IsBlackKey(k)) {
    ++k;
  }
  return k;
}

std::string KeyToName(int key) {
  const int octave = key / 12 - 2;
  std::string name = octave >= 0 ? "+" : "";
  name += std::to_string(octave);
  name += kNoteNames[key % 12];
  return name;
}

int NameToKey(std::string_view text) {
  text = TrimWhiteSpace(text);
  if (text.empty()) {
    return -1;
  }

  // A plain number is a key number.
  if (text.size() <= 3 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most three digits get here, so the conversion cannot overflow. A larger number such as
    // 200 falls through and is refused below for having no letter.
    const int value = std::stoi(std::string(text));
    if (value <= kHighestKey) {
      return value;
    }
  }

  int letters = 0, flats = 0, sharps = 0, pluses = 0, minuses = 0, digits = 0, invalid = 0;
  char letter = 0;
  int digit = 0;
  for (const char c : text) {
    if (c >= 'A' && c <= 'G') {
      ++letters;
      letter = c;
    } else if (c == 'b') {
      ++flats;
    } else if (c == '#') {
      ++sharps;
    } else if (c == '+') {
      ++pluses;
    } else if (c == '-') {
      ++minuses;
    } else if (c >= '0' && c <= '9') {
      ++digits;
      digit = c - '0';
    } else {
      ++invalid;
    }
  }
  if (letters != 1 || invalid != 0 || flats > 1 || sharps > 1 || pluses > 1 || minuses > 1 ||
      digits > 1 || (pluses && minuses) || (sharps && flats)) {
    return -1;
  }

  int key;
  if (minuses) {
    if (digit > 2) {
      return -1;
    }
    // Without a digit the octave is 0. "-1Bb" gives (2 - 1) * 12 = 12, plus 11 for B, less 1 for
    // the flat: 22.
    key = (2 - digit) * 12;
  } else {
    if (digit > 8) {
      return -1;
    }
    key = (digit + 2) * 12;
  }
  key += kLetterOffset[letter - 'A'];
  if (sharps) {
    ++key;
  } else if (flats) {
    --key;
  }
  return key;
}

}  // namespace s9
