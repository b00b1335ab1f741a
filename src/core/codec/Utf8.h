// SPDX-License-Identifier: GPL-3.0-or-later
// Well-formed UTF-8, as the JSON writer and the window's file names need to
// tell it from other bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace s9 {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// when it does not start with one (or is empty): no overlong form, no
// surrogate, nothing beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text);

}  // namespace s9
