// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/codec/NameText.h"
#include "core/codec/S9utils.h"

namespace s9 {
namespace {

// UTF-8 text, the name bytes it gives, and whether those bytes show as the
// same text again.
struct NameCase {
  const char* what;
  std::string text;
  std::string bytes;
  bool showsAsTyped;
};

TEST(NameText, TypedTextBecomesNameBytesAndBack) {
  const NameCase cases[] = {
      {"empty", "", "", true},
      {"ASCII", "PIANO 1~", "PIANO 1~", true},
      {"Latin-1 letters", "CAF\xC3\x89 \xC3\xBF", "CAF\xC9 \xFF", true},
      {"no-break space, lowest two-byte code", "\xC2\xA0\xC2\x80", "\xA0\x80", true},
      {"the refused byte itself", "A\x7F", "A\x7F", true},
      {"Greek letter (beyond Latin-1)", "\xCE\xA9 PAD", "\x7F PAD", false},
      {"euro sign (three bytes)", "\xE2\x82\xAC", "\x7F", false},
      {"emoji (four bytes) is one character", "A\xF0\x9F\x8E\xB9Z", "A\x7FZ", false},
      {"Latin-1 text, not UTF-8", "\xE9t\xE9", "\xE9t\xE9", false},
      {"sequence cut short at the end", "AB\xC3", "AB\xC3", false},
      {"lead byte without its follower", "\xC3Z", "\xC3Z", false},
      {"longer than ten: not cut", "ABCDEFGHIJKL", "ABCDEFGHIJKL", true},
      {"eleven Latin-1 letters are eleven bytes",
       "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89",
       std::string(11, '\xC9'), true},
      {"NUL kept", std::string("A\0B", 3), std::string("A\0B", 3), true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextToNameBytes(c.text), c.bytes);
    EXPECT_EQ(NameBytesToText(c.bytes) == c.text, c.showsAsTyped);
  }
}

// Whatever the sampler or a stored file holds shows as text that gives the
// same bytes back, so showing a name and taking it back changes nothing.
TEST(NameText, EveryByteReadsBackThroughItsText) {
  std::string every;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string text = NameBytesToText(one);
    EXPECT_EQ(text.size(), b < 0x80 ? 1u : 2u) << b;
    EXPECT_EQ(TextToNameBytes(text), one) << b;
    every += one;
  }
  EXPECT_EQ(TextToNameBytes(NameBytesToText(every)), every);
}

// A character with no byte must not become one the name check accepts (as a
// '?' would): the user is told, rather than the sampler given another name.
TEST(NameText, ACharacterWithNoByteIsRefusedByTheNameCheck) {
  for (const char* typed : {"\xCE\xA9 PAD", "KICK\xE2\x82\xAC", "\xF0\x9F\x8E\xB9"}) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(IsValidName(TextToNameBytes(typed)));
  }
  EXPECT_TRUE(IsValidName(TextToNameBytes("PAD 2")));
}

}  // namespace
}  // namespace s9
