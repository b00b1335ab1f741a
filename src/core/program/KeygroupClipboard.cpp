// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/KeygroupClipboard.h"

#include <algorithm>

#include "core/program/KeygroupGrid.h"

namespace s9 {

namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ',';

// Blanks and control characters; bytes above 0x7F are letters here.
bool IsSpaceOrControl(char c) {
  // Without the cast, a letter above 0x7F would be negative where char is signed and would count
  // as a control character.
  return static_cast<unsigned char>(c) <= ' ';
}

// An empty item needs no quotes: it is written as nothing between its commas, and SplitCommaText
// reads that back as an empty item.
bool NeedsQuotes(std::string_view item) {
  return std::any_of(item.begin(), item.end(),
                     [](char c) { return IsSpaceOrControl(c) || c == kDelimiter || c == kQuote; });
}

}  // namespace

std::string CommaText(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += kDelimiter;
    }
    const std::string& item = items[i];
    if (!NeedsQuotes(item)) {
      text += item;
      continue;
    }
    text += kQuote;
    for (const char c : item) {
      // The quote is written twice, so an item a"b becomes "a""b" and its inner quote is not taken
      // for the closing one.
      if (c == kQuote) {
        text += kQuote;
      }
      text += c;
    }
    text += kQuote;
  }
  return text;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  std::size_t p = 0;
  const auto skipSpace = [&] {
    while (p < text.size() && IsSpaceOrControl(text[p])) {
      ++p;
    }
  };
  skipSpace();
  // Each round takes at least one character: skipSpace has passed the blanks, so p stands on a
  // quote, on a character of an item, or on a comma that is consumed below. A blank also ends an
  // unquoted item, so "a b" gives two items.
  while (p < text.size()) {
    std::string item;
    if (text[p] == kQuote) {
      ++p;
      while (p < text.size()) {
        if (text[p] == kQuote) {
          // A doubled quote adds one quote and the item goes on; a single one closes it. The
          // length check keeps a quote at the very end from reading past the text.
          if (p + 1 < text.size() && text[p + 1] == kQuote) {
            item += kQuote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      while (p < text.size() && !IsSpaceOrControl(text[p]) && text[p] != kDelimiter) {
        item += text[p++];
      }
    }
    items.push_back(std::move(item));
    skipSpace();
    if (p < text.size() && text[p] == kDelimiter) {
      // The loop ends once this comma is passed, so the empty item behind it has to be added here:
      // "a," gives "a" and an empty item.
      if (p + 1 == text.size()) {
        items.emplace_back();
      }
      ++p;
      skipSpace();
    }
  }
  return items;
}

std::string CopyKeygroupText(const KeygroupGrid& grid, int row) {
  if (!grid.IsKeygroupRow(row)) {
    return {};
  }
  const auto& cells = grid.RowAt(row).cells;
  // The row title stays behind: the row pasted over keeps its own number.
  const std::vector<std::string> items(cells.begin() + 1, cells.end());
  return std::string(kKeygroupClipboardMarker) + kDelimiter + CommaText(items);
}

bool PasteKeygroupText(KeygroupGrid& grid, int row, std::string_view text) {
  if (!grid.IsKeygroupRow(row)) {
    return false;
  }
  const std::size_t comma = text.find(kDelimiter);
  // Checked before the row is touched, so text that is not a keygroup leaves the grid as it was.
  if (comma == std::string_view::npos || text.substr(0, comma) != kKeygroupClipboardMarker) {
    return false;
  }
  // The row's number takes the marker's place as the first item, so item i belongs in column i.
  // For row 2 the line starts "3,".
  const std::string line = std::to_string(row + 1) + std::string(text.substr(comma));
  const std::vector<std::string> items = SplitCommaText(line);
  // The row is emptied first, so that cells beyond the last item do not keep their old text.
  grid.ClearRow(row);
  const std::size_t count = std::min<std::size_t>(items.size(), kGridColumnCount);
  for (std::size_t i = 0; i < count; ++i) {
    grid.SetCell(row, static_cast<int>(i), items[i].empty() ? " " : items[i]);
  }
  return true;
}

}  // namespace s9
