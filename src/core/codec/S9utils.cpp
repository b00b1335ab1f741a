// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/codec/S9utils.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace s9 {

// Moves integers and names between memory and seven-bit message bytes, computes checksums and
// offers a few text helpers. The byte pair is the base of the encoders, except for the 21-bit
// group, which slices its value directly. Names share one prefix rule, so encoding, copying and
// reading an area stop at the same character, and both decoding and copying finish by trimming.
uint8_t* EncodeByte(uint8_t b, uint8_t* out) {
  out[0] = b & 0x7F;
  out[1] = (b & 0x80) ? 1 : 0;
  return out + 2;
}

uint8_t* EncodeBytes(const uint8_t* bytes, std::size_t n, uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    out = EncodeByte(bytes[i], out);
  }
  return out;
}

void Encode16(uint16_t v, uint8_t* out) {
  out = EncodeByte(static_cast<uint8_t>(v), out);
  EncodeByte(static_cast<uint8_t>(v >> 8), out);
}

void Encode32(uint32_t v, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    out = EncodeByte(static_cast<uint8_t>(v >> (8 * i)), out);
  }
}

void Encode21(uint32_t v, uint8_t* out) {
  // 0x12345 becomes 45 46 04 in hex, lowest group first.
  out[0] = v & 0x7F;
  out[1] = (v >> 7) & 0x7F;
  out[2] = (v >> 14) & 0x7F;
}

uint8_t DecodeByte(const uint8_t* in) {
  // The pair 48 01 gives 0x48 + 0x80 = 0xC8.
  return static_cast<uint8_t>(in[0] | (in[1] << 7));
}

void DecodeBytes(const uint8_t* in, std::size_t n, uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = DecodeByte(in + 2 * i);
  }
  if (n > 1) {
    out[n] = 0;
  }
}

namespace {

// The k-th pair read back whole, first byte OR second byte shifted by seven,
// before the pairs are combined. For well-formed pairs this is the byte itself;
// a second byte above 1 carries its extra bits into the next byte of the field.
uint32_t Pair(const uint8_t* in, int k) {
  return static_cast<uint32_t>(in[2 * k]) | (static_cast<uint32_t>(in[2 * k + 1]) << 7);
}

}  // namespace

uint16_t Decode16(const uint8_t* in) {
  // The pairs are joined with OR, not addition, and are not cut to eight bits first: the bytes 00
  // 02 00 00 give 0x0100, because the 2 lands in bit 8.
  return static_cast<uint16_t>((Pair(in, 1) << 8) | Pair(in, 0));
}

uint32_t Decode32(const uint8_t* in) {
  return (((Pair(in, 3) << 8 | Pair(in, 2)) << 8 | Pair(in, 1)) << 8) | Pair(in, 0);
}

uint32_t Decode21(const uint8_t* in) {
  return (static_cast<uint32_t>(in[2]) << 14) | (static_cast<uint32_t>(in[1]) << 7) | in[0];
}

uint8_t XorChecksum(const uint8_t* msg, std::size_t start, std::size_t end) {
  uint8_t x = 0;
  for (std::size_t i = start; i < end; ++i) {
    x ^= msg[i];
  }
  return x;
}

void SetXorChecksum(std::size_t start, std::size_t end, uint8_t* msg) {
  // The byte at `end` is outside the sum, so its old content does not matter, but it must be
  // writable.
  msg[end] = XorChecksum(msg, start, end);
}

namespace {

// Up to ten characters of `text`, stopping at its first NUL.
std::string_view NamePrefix(std::string_view text) {
  // Cutting to ten first keeps the search for a NUL inside the name. When none is found, substr
  // takes the whole remainder.
  text = text.substr(0, std::min(text.size(), kNameLength));
  return text.substr(0, text.find('\0'));
}

}  // namespace

void EncodeName(std::string_view text, uint8_t* out) {
  uint8_t padded[kNameLength];
  // Blanks go in first, so a short name leaves them behind it and an empty one encodes as ten
  // blanks.
  std::fill(std::begin(padded), std::end(padded), static_cast<uint8_t>(' '));
  const std::string_view name = NamePrefix(text);
  std::copy(name.begin(), name.end(), padded);
  EncodeBytes(padded, kNameLength, out);
}

void DecodeName(const uint8_t* in, NameArea& area) {
  // DecodeBytes adds a NUL after the tenth character, which fills the area's eleventh and last
  // byte.
  DecodeBytes(in, kNameLength, reinterpret_cast<uint8_t*>(area.data()));
  TrimName(area);
}

void CopyName(std::string_view text, NameArea& area) {
  // The area is cleared before `text` is read, so `text` must not point into the same area; decode
  // into a separate one first, as FieldDecoder does.
  area.fill('\0');
  const std::string_view name = NamePrefix(text);
  std::copy(name.begin(), name.end(), area.begin());
  TrimName(area);
}

void TrimName(NameArea& area) {
  std::size_t len = 0;
  while (len < kNameLength && area[len] != '\0') {
    ++len;
  }
  while (len > 0 && area[len - 1] == ' ') {
    --len;
  }
  // `len` is at most ten here, so the NUL stays inside the area even when no terminator was found.
  area[len] = '\0';
}

std::string_view NameText(const NameArea& area) {
  return NamePrefix(std::string_view(area.data(), area.size()));
}

bool IsValidName(std::string_view text) {
  if (text.empty() || text.size() > kNameLength) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned value matters: as a signed char, a byte from 0x80 up would be negative.
    return u >= 0x20 && u <= 0x7E;
  });
}

bool RepairName(NameArea& area) {
  // Trimming comes first, so that a name of blanks alone counts as empty below and removed blanks
  // do not set `changed`.
  TrimName(area);
  bool changed = false;
  std::size_t len = 0;
  for (; len < kNameLength && area[len] != '\0'; ++len) {
    const auto u = static_cast<unsigned char>(area[len]);
    if (u < 0x20 || u > 0x7E) {
      area[len] = kNameReplacement;
      changed = true;
    }
  }
  if (len == 0) {
    // A name of no characters would match every blank entry of the catalog
    // and could not be chosen on the sampler's display.
    area[0] = kNameReplacement;
    area[1] = '\0';
    changed = true;
  }
  return changed;
}

std::string TrimTrailingBlanks(std::string_view text) {
  // For a text of blanks alone the search returns npos, and npos + 1 wraps to 0, giving an empty
  // string.
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

bool SameTextN(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // std::tolower is defined only for unsigned char values and EOF, so a negative char must be
    // converted first.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (std::tolower(ca) != std::tolower(cb)) {
      return false;
    }
  }
  return true;
}

bool ListHasText(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

std::string_view TrimWhiteSpace(std::string_view text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

int TextToIntDef(std::string_view text, int fallback) {
  text = TrimWhiteSpace(text);
  if (!text.empty() && text.front() == '+') {
    // std::from_chars accepts a minus but no plus, so the plus is taken off by hand. Without the
    // next test, "+-5" would then read as -5.
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return fallback;
    }
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses leftovers: "12a" parses as 12 but stops before the letter. A number
  // beyond int sets `ec` instead.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return fallback;
  }
  return value;
}

}  // namespace s9
