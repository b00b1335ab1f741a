// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/codec/NoteNames.h"

namespace s9 {
namespace {

// Checks the conversion between key numbers and note names, and the colour of keys. A key is 12 *
// (octave + 2) plus the semitone, so "+3A" is 12 * 5 + 9 = 69. Tables fix known pairs, and loops
// then hold the functions to each other over whole ranges.
TEST(NoteNames, NameToKey) {
  struct Case {
    const char* name;
    int key;
  } cases[] = {
      {"-2C", 0},
      {"-1B", 23},
      {"-1Bb", 22},
      {"-0C", 24},
      {"C", 24},
      {"+0C", 24},
      {"+3C", 60},
      {"3C", 60},
      {"C3", 60},
      {"C+3", 60},
      {"+3A", 69},
      {"+8G", 127},
      {"B#", 36},
      {"Cb", 23},
      {"60", 60},
      {" 60 ", 60},
      {"0", 0},
      {"127", 127},
      {"+8B", 131},
      {"+8G#", 128},
      {"-2Cb", -1},
      {"\t+3C# ", 61},
      // Not key names.
      {"128", -1},
      {"+9C", -1},
      {"-3C", -1},
      {"c3", -1},
      {"C 3", -1},
      {"C##3", -1},
      {"C#b3", -1},
      {"", -1},
      {"   ", -1},
      {"+-3C", -1},
      {"CD3", -1},
      {"C33", -1},
      {"++3C", -1},
      {"3", 3},
      {"H3", -1},
  };
  // Without an octave, octave 0 is meant: "B#" is 24 + 11 + 1 = 36. Digits alone are a key number,
  // so "3" is key 3. Names may reach 131, but numbers stop at 127. A result of -1 stands for a
  // refused text, and "-2Cb" gives it too.
  for (const auto& c : cases) {
    EXPECT_EQ(NameToKey(c.name), c.key) << '"' << c.name << '"';
  }
}

TEST(NoteNames, KeyToName) {
  struct Case {
    int key;
    const char* name;
  } cases[] = {
      {0, "-2C"},  {23, "-1B"},  {24, "+0C"}, {59, "+2B"},
      {60, "+3C"}, {61, "+3C#"}, {69, "+3A"}, {127, "+8G"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyToName(c.key), c.name) << c.key;
  }
}

TEST(NoteNames, NameToKeyInvertsKeyToName) {
  for (int key = kLowestKey; key <= kHighestKey; ++key) {
    EXPECT_EQ(NameToKey(KeyToName(key)), key) << KeyToName(key);
  }
}

TEST(NoteNames, KeyColours) {
  const bool white[12] = {true,  false, true,  false, true,  true,
                          false, true,  false, true,  false, true};
  for (int key = 0; key <= 131; ++key) {
    EXPECT_EQ(IsWhiteKey(key), white[key % 12]) << key;
    EXPECT_NE(IsWhiteKey(key), IsBlackKey(key)) << key;
  }
  // Negative keys have neither colour, though -12 would fall on a C.
  EXPECT_FALSE(IsWhiteKey(-12));
  EXPECT_FALSE(IsBlackKey(-11));
}

TEST(NoteNames, NextKeyOfAColour) {
  EXPECT_EQ(NextWhiteKey(4), 5);
  EXPECT_EQ(NextBlackKey(4), 6);
  EXPECT_EQ(NextBlackKey(11), 13);
  EXPECT_EQ(NextWhiteKey(1), 2);
  for (int key = 0; key < 127; ++key) {
    const int white = NextWhiteKey(key);
    EXPECT_TRUE(IsWhiteKey(white));
    for (int k = key + 1; k < white; ++k) {
      EXPECT_FALSE(IsWhiteKey(k)) << "skipped a white key between " << key << " and " << white;
    }
    // The widest step is 3, as from key 3 to key 6.
    EXPECT_LE(NextBlackKey(key) - key, 3);
  }
}

}  // namespace
}  // namespace s9
