// SPDX-License-Identifier: GPL-3.0-or-later
// A small writer of JSON documents, for the commands' --json output.
//
// Strings go in as UTF-8 and come out as valid JSON text whatever bytes they
// hold: the quote, the backslash and every control character are escaped,
// well-formed UTF-8 passes as it is, and a byte that is not part of it
// becomes U+FFFD, so a consumer never meets text its parser refuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace s9::cli {

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// Builds one document, compact, value by value:
//
//   JsonWriter json;
//   json.BeginObject().Key("baud").Number(38400).EndObject();
//   json.Text();  // {"baud":38400}
//
// The caller keeps the nesting right; the writer puts in the commas.
class JsonWriter {
 public:
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }
  // The name of the next member of an object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  const std::string& Text() const { return text_; }

 private:
  JsonWriter& Open(char bracket);
  JsonWriter& Close(char bracket);
  JsonWriter& Value(std::string_view json);

  std::string text_;
  // A value was written at this level: the next one needs a comma.
  bool afterValue_ = false;
};

}  // namespace s9::cli
