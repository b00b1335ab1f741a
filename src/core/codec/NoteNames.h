// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard keys as numbers (0..127, key 60 is C in octave 3) and as the names
// the sampler's front panel shows, such as +3C or -1Bb.
#pragma once

#include <string>
#include <string_view>

namespace s9 {

constexpr int kLowestKey = 0;
constexpr int kHighestKey = 127;

// The colour tests take the remainder with the sign of the key, so a negative
// key is neither white nor black.
bool IsWhiteKey(int key);
bool IsBlackKey(int key);
// The smallest key of the wanted colour above `key`.
int NextWhiteKey(int key);
int NextBlackKey(int key);

// Octave (key / 12 - 2) with "+" when it is not negative, then the note name:
// 0 -> "-2C", 60 -> "+3C", 127 -> "+8G". Accepts keys 0..255.
std::string KeyToName(int key);

// A plain number 0..127 is a key number. Otherwise the text must hold exactly
// one note letter A-G, at most one octave digit, and at most one each of '+',
// '-', '#' and 'b' (not both signs, not both accidentals), in any order:
// "+3C", "3C", "C3" and "C+3" all name key 60. Returns -1 for anything else.
// There is no range check on the result: "+8B" gives 131 and "-2Cb" gives -1,
// which callers treat as invalid.
int NameToKey(std::string_view text);

}  // namespace s9
