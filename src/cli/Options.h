// SPDX-License-Identifier: GPL-3.0-or-later
// The options of a command and the one parser that reads a command's words.
//
// Each command declares its options in a table: a name, whether the option
// takes a value, and what it sets. The parser reads the words after the
// command's name in order:
//   --opt          an option without a value;
//   --opt=VALUE    an option with a value; "--opt VALUE" gives it too, and
//                  the next word is the value whatever it looks like;
//   -q             a short option, when the table names it so;
//   --             ends the options: every word after it is an argument, so
//                  a name may start with "--";
//   anything else  an argument (also "-" and a "-x" the table does not
//                  name), before or after options.
// An option the table does not know, or a value given to one without, is
// refused as an unknown option of the command, with a hint: the option the
// user most likely meant, or where the command's options are listed. A
// missing value is refused with the option's own text. The first refusal
// ends the parse.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace s9::cli {

// What an option or an argument does with its word: a usage problem that
// ends the parse, or empty when the word is taken.
using TakeWord = std::function<std::string(const std::string& word)>;

struct Option {
  std::string_view name;  // "--file", or "-q" for a short one
  bool takesValue = false;
  // Given the value; "" for an option without one.
  TakeWord set = {};
  // The problem when no value follows; empty: "--file needs a value".
  std::string missing = {};
};

// An option without a value that sets `target` to `value`.
template <class T, class V = bool>
Option Flag(std::string_view name, T& target, V value = true) {
  return {.name = name, .set = [&target, value](const std::string&) {
            target = value;
            return std::string();
          }};
}

// Reads `args` against `options`, giving each option to its `set` and every
// argument to `argument`, in the order of the words; the first problem, or
// empty. `command` names the command in the text for an unknown option (none
// when empty). When the problem is an option's value, or its lack of one,
// `refused` (if given) is set to that option, else to nullptr.
std::string ParseOptions(std::span<const std::string> args, std::span<const Option> options,
                         std::string_view command, const TakeWord& argument,
                         const Option** refused = nullptr);
// The same, with the arguments collected in `arguments`.
std::string ParseOptions(std::span<const std::string> args, std::span<const Option> options,
                         std::string_view command, std::vector<std::string>& arguments);

// Where the first argument stands when `args` are read against `options`:
// its index, or args.size() when there is none. An option the table does not
// know is taken for one without a value.
std::size_t FirstArgument(std::span<const std::string> args, std::span<const Option> options);

// The options without what they set: their names, whether each takes a
// value, and the text for a missing one. What another parser needs to step
// over a command's options, and to name them.
std::vector<Option> OptionShapes(std::span<const Option> options);

}  // namespace s9::cli
