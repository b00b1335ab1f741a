// SPDX-License-Identifier: GPL-3.0-or-later
// The whole command line of s9link-cli, read by the one option parser
// (Options.h): the global options, which choose the line and how much the
// command says, and the command's name with its own words.
//
// A global option may stand anywhere: before the command's name, or among
// the command's own options and arguments. Before the name only the global
// options are known (the first other word is the name); after it the global
// options and the command's are read together, so a value is always taken
// by the option it follows, "--" ends both, and an unknown option is named
// with the nearest of either. What is left, the command's own options and
// arguments in order, goes to the command's parser, which reads it as the
// user wrote it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Options.h"
#include "core/link/BaudRates.h"
#include "core/link/LineDescription.h"

namespace s9::cli {

// Exclusive channels as the sampler shows them (--channel).
constexpr int kLowestChannel = kFirstExclusiveChannel;
constexpr int kHighestChannel = kLastExclusiveChannel;

// The option of every command that writes one JSON document instead of its
// listing, where the command has it.
constexpr std::string_view kJsonOption = "--json";

struct GlobalOptions {
  std::optional<std::string> port;
  std::optional<std::string> midi;
  std::optional<int> channel;
  bool virtualSampler = false;
  int baud = kDefaultBaud;
  bool baudGiven = false;
  bool rtscts = false;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool verbose = false;
};

struct CommandLine {
  GlobalOptions options;
  // The command's name as given; empty when none was.
  std::string command;
  // The command's own options and arguments, in order, without the global
  // options: a value follows its option after "=", and "--" stands before
  // the first argument that its parser could read as an option.
  std::vector<std::string> words;
  // The command's --json was given.
  bool json = false;
};

// The options of the command of that name, as OptionShapes gives them; none
// when there is no such command.
using CommandOptions = std::function<std::optional<std::vector<Option>>(std::string_view name)>;

struct CommandLineProblem {
  // Empty when the words were read.
  std::string text;
  // Whether it is told with the command's usage line (an option the command
  // does not know, or one of its options without its value) rather than as
  // a problem of the global options.
  bool ofCommand = false;
};

// Reads `argv` (the words after the program's name) into `line`. The first
// problem ends the reading; what was read until then stays in `line` (a
// --help before it counts). For a name that is no command only the words
// before it are read.
CommandLineProblem ParseCommandLine(std::span<const std::string> argv,
                                    const CommandOptions& optionsOf, CommandLine& line);

// The line the options choose: --virtual, --midi LINE on --channel N (1 by
// default), or --port DEVICE at --baud N with --rtscts; without any of them a
// serial line of no device, which says so at its first use.
LineDescription ChosenLine(const GlobalOptions& options);

// Global options that do not go together: the first such problem, or empty.
// `json` whether the command's --json was given.
std::string ConflictingOptions(const GlobalOptions& options, bool json);

}  // namespace s9::cli
