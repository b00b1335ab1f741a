// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include <algorithm>
#include <optional>

namespace s9::cli {

namespace {

// What a word is, read against a table of options.
struct Word {
  enum class Kind { kArgument, kEnd, kOption, kUnknown } kind = Kind::kArgument;
  const Option* option = nullptr;
  std::string_view name = {};             // the option's part before any "="
  std::optional<std::string> value = {};  // after "="
};

Word Classify(const std::string& arg, std::span<const Option> options) {
  const auto find = [&](std::string_view name) {
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const Option& o) { return o.name == name; });
    return option == options.end() ? nullptr : &*option;
  };
  if (arg == "--") {
    return {.kind = Word::Kind::kEnd};
  }
  if (!arg.starts_with("--")) {
    // A word with one dash is an option only when the table names it so;
    // "-" and any other such word stay arguments.
    const Option* option = arg.size() > 1 && arg.starts_with('-') ? find(arg) : nullptr;
    return option == nullptr ? Word{.kind = Word::Kind::kArgument}
                             : Word{.kind = Word::Kind::kOption, .option = option, .name = arg};
  }
  const std::size_t equals = arg.find('=');
  Word word{.kind = Word::Kind::kOption, .name = std::string_view(arg).substr(0, equals)};
  if (equals != std::string::npos) {
    word.value = arg.substr(equals + 1);
  }
  word.option = find(word.name);
  if (word.option == nullptr || (!word.option->takesValue && word.value)) {
    word.kind = Word::Kind::kUnknown;
  }
  return word;
}

// The number of single-character edits (a character put in, left out or
// replaced, or two neighbours swapped) that turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (i == 0 || j == 0) {
        d[i][j] = i + j;
        continue;
      }
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Edits that still make a typing slip rather than another word: one in a
// name of up to four letters, two in a longer one.
constexpr std::size_t kShortName = 4;
constexpr std::size_t kSlipsInShortName = 1;
constexpr std::size_t kSlipsInLongName = 2;

// The option the user most likely meant by `name`: the nearest within a
// typing slip, else the only one whose name starts with it; nullptr when
// none is close.
const Option* NearestOption(std::string_view name, std::span<const Option> options) {
  const std::size_t letters = name.size() - std::min(name.find_first_not_of('-'), name.size());
  const std::size_t slips = letters <= kShortName ? kSlipsInShortName : kSlipsInLongName;
  const Option* nearest = nullptr;
  std::size_t best = slips + 1;
  for (const Option& option : options) {
    const std::size_t distance = EditDistance(name, option.name);
    if (distance < best) {
      best = distance;
      nearest = &option;
    }
  }
  if (nearest != nullptr || letters == 0) {
    return nearest;
  }
  for (const Option& option : options) {
    if (option.name.starts_with(name)) {
      if (nearest != nullptr) {
        return nullptr;  // more than one: the word says too little
      }
      nearest = &option;
    }
  }
  return nearest;
}

std::string UnknownOption(const std::string& arg, const Word& word, std::span<const Option> options,
                          std::string_view command) {
  std::string text = "unknown option \"" + arg + "\"";
  if (!command.empty()) {
    text += " for " + std::string(command);
  }
  if (word.option != nullptr) {
    return text + " (" + std::string(word.option->name) + " takes no value)";
  }
  if (const Option* nearest = NearestOption(word.name, options)) {
    return text + " (did you mean " + std::string(nearest->name) + "?)";
  }
  if (command.empty()) {
    return text;
  }
  return text + " ('s9link-cli help " + std::string(command) + "' lists its options)";
}

}  // namespace

std::string ParseOptions(std::span<const std::string> args, std::span<const Option> options,
                         std::string_view command, const TakeWord& argument,
                         const Option** refused) {
  if (refused != nullptr) {
    *refused = nullptr;
  }
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const Word word = optionsEnded ? Word{.kind = Word::Kind::kArgument} : Classify(arg, options);
    std::string problem;
    switch (word.kind) {
      case Word::Kind::kArgument:
        problem = argument(arg);
        break;
      case Word::Kind::kEnd:
        optionsEnded = true;
        break;
      case Word::Kind::kUnknown:
        return UnknownOption(arg, word, options, command);
      case Word::Kind::kOption: {
        std::string value = word.value.value_or(std::string());
        if (word.option->takesValue && !word.value) {
          if (i + 1 == args.size()) {
            if (refused != nullptr) {
              *refused = word.option;
            }
            return word.option->missing.empty() ? std::string(word.name) + " needs a value"
                                                : word.option->missing;
          }
          value = args[++i];
        }
        problem = word.option->set(value);
        if (!problem.empty() && refused != nullptr) {
          *refused = word.option;
        }
        break;
      }
    }
    if (!problem.empty()) {
      return problem;
    }
  }
  return {};
}

std::string ParseOptions(std::span<const std::string> args, std::span<const Option> options,
                         std::string_view command, std::vector<std::string>& arguments) {
  return ParseOptions(args, options, command, [&arguments](const std::string& word) {
    arguments.push_back(word);
    return std::string();
  });
}

std::size_t FirstArgument(std::span<const std::string> args, std::span<const Option> options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Word word = Classify(args[i], options);
    switch (word.kind) {
      case Word::Kind::kArgument:
        return i;
      case Word::Kind::kEnd:
        return i + 1;
      case Word::Kind::kUnknown:
        break;
      case Word::Kind::kOption:
        if (word.option->takesValue && !word.value) {
          ++i;
        }
        break;
    }
  }
  return args.size();
}

std::vector<Option> OptionShapes(std::span<const Option> options) {
  std::vector<Option> shapes;
  for (const Option& option : options) {
    shapes.push_back(
        {.name = option.name, .takesValue = option.takesValue, .missing = option.missing});
  }
  return shapes;
}

}  // namespace s9::cli
