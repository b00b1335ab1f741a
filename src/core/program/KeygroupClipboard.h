// SPDX-License-Identifier: GPL-3.0-or-later
// One keygroup row as clipboard text, so that a keygroup can be copied into
// another row, in the same editor or in another one.
//
// The text is one line: the marker "83059138S950", then for each of the
// columns 1 to 44 a comma and the cell's text in comma-text form (quoted when
// it holds a blank, a comma, a double quote or a control character). The
// marker keeps ordinary clipboard text out of the grid. Nothing is checked at
// paste time: the cells are checked, and bad values replaced, when the
// program is next built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace s9 {

class KeygroupGrid;

constexpr std::string_view kKeygroupClipboardMarker = "83059138S950";

// The items joined by commas, each written unchanged unless it holds a blank,
// a comma, a double quote or a character below 0x20: then it is enclosed in
// double quotes, and each double quote inside it is doubled.
std::string CommaText(const std::vector<std::string>& items);

// Splits comma text: an item that starts with a double quote runs to its
// closing quote ("" inside stands for one; an unclosed quote runs to the
// end); any other item runs to the next comma or the next character of 0x20
// or below; blanks and control characters between items are skipped; an
// empty item between two commas, or after a comma at the very end, counts.
// The text ends at its first NUL.
std::vector<std::string> SplitCommaText(std::string_view text);

// The clipboard text of `row`; empty when there is no such row.
std::string CopyKeygroupText(const KeygroupGrid& grid, int row);

// Puts keygroup clipboard text over `row`: the row is emptied and loses its
// selection, its title becomes its number, and the items fill columns 1 on
// (an empty item as a single blank; items past column 44 are dropped, cells
// without an item stay empty). False, and nothing changed, when there is no
// such row or the text does not start with the marker and a comma.
bool PasteKeygroupText(KeygroupGrid& grid, int row, std::string_view text);

}  // namespace s9
