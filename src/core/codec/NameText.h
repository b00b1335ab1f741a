// SPDX-License-Identifier: GPL-3.0-or-later
// The sampler's names as text, and text as names.
//
// The sampler keeps a name as 8-bit bytes, one byte a character, and shows the
// characters of those codes. Typed text, and text in files, is UTF-8. Each
// byte of a name is the character of that code in Latin-1, both ways, so that
// every name the sampler or a stored file holds reads back byte for byte
// through the editors, the clipboard and CSV. Every front-end converts with
// these two functions; a Qt front-end turns its QString into UTF-8 first.
#pragma once

#include <string>
#include <string_view>

namespace s9 {

// What takes the place of a character that has no byte (one beyond Latin-1).
// The name check refuses it, so such a name is refused rather than become
// another name behind the user's back.
constexpr char kNoNameByte = 0x7F;

// UTF-8 text as name bytes: each character up to U+00FF as the byte of its
// code, each one beyond as kNoNameByte. A byte that does not begin a UTF-8
// sequence stays as it is, so text in another 8-bit encoding keeps its bytes.
// Nothing is cut or trimmed: the name check refuses more than ten characters.
std::string TextToNameBytes(std::string_view text);

// Name bytes as UTF-8 text: each byte as the Latin-1 character of its code.
// TextToNameBytes gives the bytes back for every byte string.
std::string NameBytesToText(std::string_view bytes);

}  // namespace s9
