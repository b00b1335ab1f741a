// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Json.h"

#include <array>
#include <cstdio>

#include "core/codec/Utf8.h"

namespace s9::cli {

namespace {

// Turns text and values into one compact JSON document held in a string. JsonString eats its input
// from the front, one character or one whole UTF-8 sequence a pass, so no byte is read twice.
// JsonWriter sends values, names and opening brackets through Value, which decides on the comma
// from the single flag afterValue_.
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
  // Value has just set the flag for the bracket itself; cleared again, the first member gets no
  // comma.
  afterValue_ = false;
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  text_ += bracket;
  // The closed object or array is itself a value one level up, so one flag serves at any depth:
  // after [[1] the next item gets its comma.
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  Value(JsonString(name));
  text_ += ':';
  // The comma went in before the name, so the value after the colon must not get another.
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
