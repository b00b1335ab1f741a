#include "cli/Options.h"

#include <algorithm>

namespace s9::cli {

std::string ParseOptions(std::span<const std::string> args, std::span<const Option> options,
                         std::string_view command, const TakeWord& argument) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string problem;
    if (optionsEnded || !arg.starts_with("--")) {
      problem = argument(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else {
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      const auto option = std::find_if(options.begin(), options.end(),
                                       [&](const Option& o) { return o.name == name; });
      if (option == options.end() || (!option->takesValue && equals != std::string::npos)) {
        return "unknown option \"" + arg + "\" for " + std::string(command);
      }
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (option->takesValue) {
        if (i + 1 == args.size()) {
          return option->missing.empty() ? std::string(name) + " needs a value" : option->missing;
        }
        value = args[++i];
      }
      problem = option->set(value);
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

}  // namespace s9::cli
