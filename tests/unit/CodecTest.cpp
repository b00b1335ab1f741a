// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>

#include "core/codec/S9utils.h"
#include "support/Bytes.h"

namespace s9 {
namespace {

using test::Hex;
using test::Slice;

// Each row pairs a captureless lambda, which converts to a plain function pointer, with its
// expected bytes as hex text. The lambda sizes its own buffer, so encoders of different widths
// share one table and the vector comparison also checks the length.
struct EncodeCase {
  const char* what;
  std::vector<uint8_t> (*encode)();
  const char* wire;
};

TEST(Codec, EncodersGiveTheWireBytes) {
  const EncodeCase cases[] = {
      {"EncodeByte 200",
       [] {
         std::vector<uint8_t> o(2);
         // The low seven bits go first and the top bit follows in a byte of its own: 200 is 0xC8,
         // so 0x48 and then 1.
         EncodeByte(200, o.data());
         return o;
       },
       "48 01"},
      {"EncodeByte 0x7F",
       [] {
         std::vector<uint8_t> o(2);
         EncodeByte(0x7F, o.data());
         return o;
       },
       "7F 00"},
      {"EncodeByte 0x80",
       [] {
         std::vector<uint8_t> o(2);
         EncodeByte(0x80, o.data());
         return o;
       },
       "00 01"},
      {"EncodeByte 0xFF",
       [] {
         std::vector<uint8_t> o(2);
         EncodeByte(0xFF, o.data());
         return o;
       },
       "7F 01"},
      {"Encode16 1000",
       [] {
         std::vector<uint8_t> o(4);
         // The low byte's pair comes first: 1000 is 0x03E8, so E8 gives 68 01 and 03 gives 03 00.
         Encode16(1000, o.data());
         return o;
       },
       "68 01 03 00"},
      {"Encode32 100000",
       [] {
         std::vector<uint8_t> o(8);
         Encode32(100000, o.data());
         return o;
       },
       "20 01 06 01 01 00 00 00"},
      {"Encode21 100000",
       [] {
         std::vector<uint8_t> o(3);
         // Unlike the byte pairs above, this form cuts the value into three groups of seven bits,
         // lowest first: 0x20 + 0x0D * 128 + 0x06 * 16384 = 100000.
         Encode21(100000, o.data());
         return o;
       },
       "20 0D 06"},
      {"Encode21 drops bit 21",
       [] {
         std::vector<uint8_t> o(3);
         Encode21(0x200000, o.data());
         return o;
       },
       "00 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.encode(), Hex(c.wire)) << c.what;
  }
}

TEST(Codec, DecodersReadTheWireBytes) {
  EXPECT_EQ(DecodeByte(Hex("7F 01").data()), 0xFF);
  // A second byte above 1 only moves a bit out of the byte.
  EXPECT_EQ(DecodeByte(Hex("00 02").data()), 0x00);
  EXPECT_EQ(DecodeByte(Hex("48 01").data()), 200);
  EXPECT_EQ(Decode16(Hex("68 01 03 00").data()), 1000);
  EXPECT_EQ(Decode32(Hex("00 00 00 00 00 00 00 00").data()), 0u);
  EXPECT_EQ(Decode32(Hex("7F 01 7F 01 7F 01 7F 01").data()), 0xFFFFFFFFu);
  EXPECT_EQ(Decode32(Hex("20 01 06 01 01 00 00 00").data()), 100000u);
  EXPECT_EQ(Decode21(Hex("20 0D 06").data()), 100000u);
  // A pair is read back whole before the pairs are combined, so a second byte
  // above 1 carries into the next byte of a wider field.
  EXPECT_EQ(Decode16(Hex("00 02 00 00").data()), 0x0100);
  EXPECT_EQ(Decode32(Hex("00 02 00 00 00 00 00 00").data()), 0x100u);
}

TEST(Codec, DecodersInvertEncoders) {
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop; a uint16_t
  // would wrap to 0 and run forever. ASSERT stops at the first bad value instead of reporting
  // thousands.
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    uint8_t wire[4];
    Encode16(static_cast<uint16_t>(v), wire);
    ASSERT_EQ(Decode16(wire), v);
    for (const uint8_t b : wire) {
      ASSERT_LT(b, 0x80) << "a wire byte must stay below 0x80";
    }
  }
  for (uint32_t v :
       {0u, 1u, 0x7Fu, 0x80u, 0xFFFFu, 0x10000u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu}) {
    uint8_t wire[8];
    Encode32(v, wire);
    EXPECT_EQ(Decode32(wire), v);
  }
  // Values stay below 2^21 because higher bits are dropped and could not come back. The odd step
  // keeps the low seven bits changing, so about 512 samples exercise all three groups.
  for (uint32_t v = 0; v < (1u << 21); v += 4099) {
    uint8_t wire[3];
    Encode21(v, wire);
    ASSERT_EQ(Decode21(wire), v);
  }
}

TEST(Codec, EncodeBytesReturnsTheNextPosition) {
  const uint8_t bytes[] = {0x01, 0x81, 0xFE};
  uint8_t out[6];
  // Three bytes become six wire bytes, and the returned pointer lets a caller append the next
  // field directly.
  EXPECT_EQ(EncodeBytes(bytes, 3, out), out + 6);
  EXPECT_EQ(Slice(out, 6), Hex("01 00 01 01 7E 01"));
}

TEST(Codec, DecodeBytesTerminatesOnlyRunsOfMoreThanOne) {
  const auto wire = Hex("41 00 42 00");
  // The 0xAA filler shows which bytes the decoder wrote.
  uint8_t out[3] = {0xAA, 0xAA, 0xAA};
  // A run of two writes a third byte, the NUL, so the destination needs room for one more than the
  // count.
  DecodeBytes(wire.data(), 2, out);
  EXPECT_EQ(Slice(out, 3), Hex("41 42 00"));

  uint8_t single[2] = {0xAA, 0xAA};
  // With a count of one nothing is written past the byte itself, so the neighbour keeps its 0xAA.
  DecodeBytes(wire.data(), 1, single);
  EXPECT_EQ(Slice(single, 2), Hex("41 AA"));
}

TEST(Codec, XorChecksum) {
  uint8_t msg[] = {0x01, 0x02, 0x04, 0xEE};
  // The end index is exclusive and is also where the result goes: 0x01 ^ 0x02 ^ 0x04 = 0x07
  // replaces 0xEE, which takes no part in the sum.
  SetXorChecksum(0, 3, msg);
  EXPECT_EQ(msg[3], 0x07);
  SetXorChecksum(2, 2, msg);
  EXPECT_EQ(msg[2], 0x00) << "an empty range writes 0";
}

TEST(Codec, EncodeNamePadsWithBlanksAndCutsAtTen) {
  uint8_t wire[kNameWireBytes];
  EncodeName("KICK", wire);
  EXPECT_EQ(Slice(wire, 20), Hex("4B 00 49 00 43 00 4B 00 20 00 20 00 20 00 20 00 20 00 20 00"));

  EncodeName("", wire);
  EXPECT_EQ(Slice(wire, 20), Hex("20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00"));

  EncodeName("ABCDEFGHIJKL", wire);
  // Each character takes two wire bytes, so offset 18 is the tenth and last one.
  EXPECT_EQ(DecodeByte(wire + 18), 'J') << "longer names are cut to their first ten";

  // The explicit length keeps the embedded NUL and the text after it in the view; built from the
  // bare literal, the view would end at the NUL and the case would test nothing new.
  EncodeName(std::string_view("AB\0CD", 5), wire);
  EXPECT_EQ(DecodeByte(wire + 4), ' ') << "the name ends at its first NUL";
}

TEST(Codec, DecodeNameTrimsTrailingBlanks) {
  struct Case {
    const char* wire;
    const char* name;
  } cases[] = {
      {"20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00", ""},
      {"41 00 42 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00", "AB"},
      {"41 00 42 00 00 00 43 00 44 00 20 00 20 00 20 00 20 00 20 00", "AB"},
      {"20 00 41 00 20 00 42 00 20 00 20 00 20 00 20 00 20 00 20 00", " A B"},
      {"30 00 31 00 32 00 33 00 34 00 35 00 36 00 37 00 38 00 39 00", "0123456789"},
      // Only blanks are trimmed, not other white space.
      {"41 00 09 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00", "A\t"},
  };
  for (const auto& c : cases) {
    NameArea area;
    // The filler makes a missing terminator visible, since leftover x's would then show up in the
    // text.
    area.fill('x');
    DecodeName(Hex(c.wire).data(), area);
    EXPECT_EQ(NameText(area), c.name) << c.wire;
  }
}

TEST(Codec, CopyNameAndTrimName) {
  NameArea area;
  CopyName("PIANO  ", area);
  EXPECT_EQ(NameText(area), "PIANO");
  CopyName("ABCDEFGHIJKLMN", area);
  EXPECT_EQ(NameText(area), "ABCDEFGHIJ");

  // TrimName writes one NUL after the last non-blank; later bytes stay.
  NameArea raw = {'A', 'B', ' ', ' ', 'C', 'D', ' ', ' ', ' ', ' ', '\0'};
  TrimName(raw);
  EXPECT_EQ(NameText(raw), "AB  CD");
  NameArea withNul = {'A', ' ', '\0', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', '\0'};
  // The search for the last non-blank starts from the first NUL, not from the end of the array.
  // Here it steps back over the blank at index 1 and puts the NUL there; starting from the end,
  // the Z's would count as text.
  TrimName(withNul);
  EXPECT_EQ(NameText(withNul), "A");
  EXPECT_EQ(withNul[3], 'Z');
}

TEST(Codec, IsValidName) {
  struct Case {
    // A std::string rather than a C string, so that the last row can carry a NUL inside the name.
    std::string text;
    bool valid;
  } cases[] = {
      {"KICK", true},
      {"          ", true},
      {" LEAD ", true},
      {"0123456789", true},
      {"~}|{", true},
      {"", false},
      {"0123456789A", false},
      {"TAB\tNAME", false},
      {std::string("A\x7F"), false},
      {"\xE9t\xE9", false},
      {std::string("A\0B", 3), false},
  };
  // The rows fix the limits: one to ten characters, with '~' (0x7E) accepted but 0x7F, control
  // characters and bytes above it refused. A name made only of blanks is valid.
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidName(c.text), c.valid) << '"' << c.text << '"';
  }
}

TEST(Codec, SameTextNIgnoresCaseAndComparesPastNul) {
  EXPECT_TRUE(SameTextN("RIFF", "riff", 4));
  EXPECT_TRUE(SameTextN("fmt ", "FmT ", 4));
  EXPECT_FALSE(SameTextN("data", "date", 4));
  EXPECT_TRUE(SameTextN("dataXYZ", "DATA", 4));
  // The comparison runs for the full count, so the difference after the NUL is found; a C string
  // comparison would stop at the NUL and call these equal.
  EXPECT_FALSE(SameTextN("ab\0x", "ab\0y", 4));
}

TEST(Codec, ListHasTextIsExact) {
  const std::vector<std::string> list = {"NewProg 00", "NewProg 01"};
  EXPECT_TRUE(ListHasText(list, "NewProg 01"));
  EXPECT_FALSE(ListHasText(list, "newprog 01"));
  EXPECT_FALSE(ListHasText(list, "NewProg 0"));
  // An empty list holds nothing, not even the empty text.
  EXPECT_FALSE(ListHasText({}, ""));
}

TEST(Codec, TrimTrailingBlanksCutsOnlyBlanksAtTheEnd) {
  struct Case {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"KICK      ", "KICK"}, {" A B ", " A B"}, {"A\t", "A\t"}, {"   ", ""}, {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimTrailingBlanks(c.text), c.trimmed) << '"' << c.text << '"';
  }
}

TEST(Codec, TextToIntDef) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"38400", 38400}, {" 16 ", 16}, {"-5", -5},  {"+7", 7},           {"", -1},
      {"abc", -1},      {"12a", -1},  {"1 2", -1}, {"99999999999", -1}, {"+-1", -1},
  };
  for (const auto& c : cases) {
    // The second argument comes back whenever the whole text is not one number that fits an int:
    // blanks around it and a single sign are accepted, while inner blanks, trailing letters, a
    // double sign and 99999999999 are not.
    EXPECT_EQ(TextToIntDef(c.text, -1), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace s9
