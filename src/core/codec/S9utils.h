// SPDX-License-Identifier: GPL-3.0-or-later
// Seven-bit field codecs shared by every record on the wire.
//
// Inside an Akai exclusive message every body byte must stay below 0x80, so the
// sampler carries its fields in 7-bit pieces: a data byte becomes a "byte pair"
// (low seven bits, then bit 7 as 0 or 1), wider integers become one pair per
// byte, least significant first. The sample dump header instead packs values
// into three 7-bit groups ("21-bit groups").
//
// These functions keep no state, log nothing and never fail. They work on byte
// areas supplied by the caller, which must be large enough for what they write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace s9 {

// A sampler name: exactly ten 8-bit characters on the wire, blank-padded.
constexpr std::size_t kNameLength = 10;
// In memory: at most ten characters and a NUL.
constexpr std::size_t kNameAreaSize = kNameLength + 1;
// On the wire: one byte pair per character.
constexpr std::size_t kNameWireBytes = 2 * kNameLength;

using NameArea = std::array<char, kNameAreaSize>;

// --- Byte pairs and wider fields ---------------------------------------------

// Writes the pair of b; returns the position after it.
uint8_t* EncodeByte(uint8_t b, uint8_t* out);
// Writes one pair per byte, in order; returns the position after the last one.
uint8_t* EncodeBytes(const uint8_t* bytes, std::size_t n, uint8_t* out);
// 4 bytes: the pair of the low byte, then the pair of the high byte.
void Encode16(uint16_t v, uint8_t* out);
// 8 bytes: the pairs of bytes 0..3, least significant first.
void Encode32(uint32_t v, uint8_t* out);
// 3 bytes: v & 0x7F, (v >> 7) & 0x7F, (v >> 14) & 0x7F. Bits above bit 20 are lost.
void Encode21(uint32_t v, uint8_t* out);

// (s0 | s1 << 7) cut to 8 bits: a second byte above 1 only moves a bit out of the byte.
uint8_t DecodeByte(const uint8_t* in);
// n bytes from 2n; when n > 1 a NUL is also written after the n-th byte, so
// `out` needs n + 1 bytes then.
void DecodeBytes(const uint8_t* in, std::size_t n, uint8_t* out);
uint16_t Decode16(const uint8_t* in);
uint32_t Decode32(const uint8_t* in);
uint32_t Decode21(const uint8_t* in);

// --- Checksums -----------------------------------------------------------------

// XOR of msg[start] .. msg[end - 1]; 0 when start >= end.
uint8_t XorChecksum(const uint8_t* msg, std::size_t start, std::size_t end);
// Stores XorChecksum(msg, start, end) at msg[end].
void SetXorChecksum(std::size_t start, std::size_t end, uint8_t* msg);

// --- Names ---------------------------------------------------------------------

// 20 bytes: at most ten characters of `text` up to its first NUL, blank-padded.
void EncodeName(std::string_view text, uint8_t* out);
// Ten pairs into the area (NUL at position 10), then TrimName.
void DecodeName(const uint8_t* in, NameArea& area);
// At most ten characters of `text` up to its first NUL, NUL-terminated, then TrimName.
void CopyName(std::string_view text, NameArea& area);
// Removes trailing blanks (0x20 only, not other white space) before the first
// NUL, or before position 10 when there is none, and writes a NUL there. Bytes
// after that NUL stay as they were.
void TrimName(NameArea& area);
// The text of a name area: the characters before its first NUL (at most ten).
std::string_view NameText(const NameArea& area);
// 1 to 10 characters, each from 0x20 to 0x7E. Blanks are allowed anywhere.
bool IsValidName(std::string_view text);
// The character a name takes in place of one the sampler cannot show, and the
// whole name when nothing but blanks is left.
constexpr char kNameReplacement = '_';
// Makes the trimmed name in the area pass IsValidName: every character before
// its terminator outside 0x20..0x7E becomes kNameReplacement, and a name that
// is empty becomes "_". True when the name changed (the trimming of blanks
// alone is no change). Bytes after the terminator stay as they were.
bool RepairName(NameArea& area);

// --- Text helpers ----------------------------------------------------------------

// The text without the blanks (0x20 only, not other white space) at its end.
std::string TrimTrailingBlanks(std::string_view text);
// The text without white space (as std::isspace sees it) at either end.
std::string_view TrimWhiteSpace(std::string_view text);
// The first n bytes of both texts (also past a NUL) are equal when lower-cased.
// Both texts must hold at least n bytes.
bool SameTextN(const char* a, const char* b, std::size_t n);
// Some item of the list equals the text exactly (case-sensitive).
bool ListHasText(const std::vector<std::string>& list, std::string_view text);
// A whole decimal number, with white space allowed around it and an optional
// sign; anything else (empty, letters, out of int range) gives `fallback`.
int TextToIntDef(std::string_view text, int fallback);

}  // namespace s9
