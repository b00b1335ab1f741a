// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Json.h"

#include <array>
#include <cstdio>

namespace s9::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// when it does not start with one: no overlong form, no surrogate, nothing
// beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char lowest = 0x80;  // the range of the second byte
  unsigned char highest = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = lead == 0xE0 ? 0xA0 : 0x80;   // overlong below U+0800
    highest = lead == 0xED ? 0x9F : 0xBF;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = lead == 0xF0 ? 0x90 : 0x80;   // overlong below U+10000
    highest = lead == 0xF4 ? 0x8F : 0xBF;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < lowest || byte(1) > highest) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

constexpr std::string_view kReplacementCharacter = "\\ufffd";

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const char c = text.front();
    std::size_t taken = 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          std::array<char, 8> escaped{};
          std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
          out += escaped.data();
        } else if (const std::size_t length = Utf8SequenceLength(text); length == 0) {
          out += kReplacementCharacter;
        } else {
          out.append(text.substr(0, length));
          taken = length;
        }
        break;
    }
    text.remove_prefix(taken);
  }
  return out + '"';
}

JsonWriter& JsonWriter::Open(char bracket) {
  Value(std::string_view(&bracket, 1));
  afterValue_ = false;
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  text_ += bracket;
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  Value(JsonString(name));
  text_ += ':';
  afterValue_ = false;
  return *this;
}

JsonWriter& JsonWriter::Value(std::string_view json) {
  if (afterValue_) {
    text_ += ',';
  }
  text_ += json;
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  return Value(JsonString(text));
}

JsonWriter& JsonWriter::Number(int64_t value) {
  return Value(std::to_string(value));
}

JsonWriter& JsonWriter::Bool(bool value) {
  return Value(value ? "true" : "false");
}

JsonWriter& JsonWriter::Null() {
  return Value("null");
}

}  // namespace s9::cli
