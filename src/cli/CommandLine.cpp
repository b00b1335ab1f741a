// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include "core/op/UserOptions.h"

namespace s9::cli {

namespace {

// An option with a value that `take` stores, or refuses with `needs` (also
// the text when the value is missing).
Option ValueOption(std::string_view name, const std::string& needs,
                   std::function<bool(const std::string&)> take) {
  // The lambda keeps its own copies of `needs` and `take`, because the option outlives this call.
  // An empty string from a setter means the value was taken; other text is the problem to report.
  return {.name = name,
          .takesValue = true,
          .set = [needs, take = std::move(take)](
                     const std::string& value) { return take(value) ? std::string() : needs; },
          .missing = needs};
}

// The setters hold references into `o`, so the GlobalOptions must outlive the table and stay where
// it is. ParseCommandLine passes the options inside the caller's `line`, which does.
std::vector<Option> GlobalOptionTable(GlobalOptions& o) {
  return {
      ValueOption("--port", "--port needs a device, e.g. --port /dev/ttyUSB0",
                  [&o](const std::string& device) {
                    // The value is stored before it is judged, so a refused one stays in `o`
                    // beside the reported problem.
                    o.port = device;
                    return !device.empty();
                  }),
      ValueOption("--midi", "--midi needs a line, e.g. --midi hw:1,0,0 or --midi jack:s9link-sim",
                  [&o](const std::string& line) {
                    o.midi = line;
                    // A name that ends in a colon, such as "jack:", is refused even if
                    // IsMidiLineName takes it, since nothing follows the colon.
                    return IsMidiLineName(line) && !line.ends_with(':');
                  }),
      ValueOption("--channel", "--channel needs a channel from 1 to 16, e.g. --channel 1",
                  [&o](const std::string& text) {
                    o.channel = ParseExclusiveChannel(text);
                    return o.channel.has_value();
                  }),
      Flag("--virtual", o.virtualSampler),
      ValueOption("--baud", "--baud needs a rate from 300 to 115200, e.g. --baud 38400",
                  [&o](const std::string& text) {
                    const std::optional<int> baud = ParseBaud(text);
                    // A refused rate leaves `baud` as it was. `baudGiven` is kept apart from it
                    // because "--baud" with the default rate must still count as given when
                    // ConflictingOptions looks at a MIDI line.
                    o.baud = baud.value_or(o.baud);
                    o.baudGiven = baud.has_value();
                    return baud.has_value();
                  }),
      Flag(OptionFlag("ForceHWFlowControl"), o.rtscts),
      Flag("--quiet", o.quiet),
      Flag("-q", o.quiet),
      Flag("--verbose", o.verbose),
      Flag("-v", o.verbose),
      Flag("--help", o.help),
      Flag("-h", o.help),
      Flag("--version", o.version),
  };
}

}  // namespace

CommandLineProblem ParseCommandLine(std::span<const std::string> argv,
                                    const CommandOptions& optionsOf, CommandLine& line) {
  std::vector<Option> table = GlobalOptionTable(line.options);
  // Taken before the command's options are appended: entries below this index are global, which is
  // how a refused option is told apart at the end.
  const std::size_t globalCount = table.size();
  const std::size_t at = FirstArgument(argv, table);
  std::optional<std::vector<Option>> own;
  if (at < argv.size()) {
    line.command = argv[at];
    own = optionsOf(line.command);
  }
  const Option* refused = nullptr;
  // An unknown name is still in `line.command` here, so a caller can tell it from no name at all.
  if (!own) {
    // No command, or none of that name: what stands before it are global
    // options, and the words after it are nobody's.
    return {.text = ParseOptions(argv.first(at), table, "",
                                 [](const std::string&) { return std::string(); })};
  }

  // Each option of the command gets a setter that only records the word, so its value is not
  // judged here but later, by the command's own parser.
  for (Option& shape : *own) {
    // Copied out of the shape because the shape is moved into the table below while the setter
    // lives on.
    const std::string word(shape.name);
    const bool takesValue = shape.takesValue;
    const bool json = shape.name == kJsonOption;
    shape.set = [&line, word, takesValue, json](const std::string& value) {
      line.json = line.json || json;
      // Joined into one word, "--rate 22050" becomes "--rate=22050", so the second parser cannot
      // take the value for an argument or an option.
      line.words.push_back(takesValue ? word + "=" + value : word);
      return std::string();
    };
    table.push_back(std::move(shape));
  }
  // The command's name is cut out and the rest joined: "--quiet put a.wav" has `at` 1 and leaves
  // "--quiet" and "a.wav".
  std::vector<std::string> words(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(at));
  words.insert(words.end(), argv.begin() + static_cast<std::ptrdiff_t>(at) + 1, argv.end());
  bool endGiven = false;
  std::string problem = ParseOptions(
      words, table, line.command,
      [&line, &endGiven](const std::string& word) {
        // Only after "--" can an argument start so; the command's options all
        // do, so its parser is told that the options have ended too.
        if (!endGiven && word.starts_with("--")) {
          line.words.emplace_back("--");
          endGiven = true;
        }
        line.words.push_back(word);
        return std::string();
      },
      &refused);
  if (problem.empty()) {
    return {};
  }
  // `refused` points into `table`, so the table must not grow between the parse and this
  // comparison. With 13 global options, entry 12 is global and entry 13 is the command's first; a
  // null pointer counts as the command's problem.
  const bool global = refused != nullptr && refused < table.data() + globalCount;
  return {.text = std::move(problem), .ofCommand = !global};
}

// The order of the tests is the precedence: the virtual sampler first, then MIDI, then the serial
// port.
LineDescription ChosenLine(const GlobalOptions& o) {
  if (o.virtualSampler) {
    LineDescription line = LineDescription::Virtual();
    line.baud = o.baud;
    line.rtscts = o.rtscts;
    return line;
  }
  if (o.midi) {
    // The baud rate and flow control are not passed on; ConflictingOptions refuses them with
    // --midi.
    return LineDescription::Midi(*o.midi, o.channel.value_or(kDefaultExclusiveChannel));
  }
  LineDescription line = LineDescription::Device(o.port.value_or(std::string()));
  line.baud = o.baud;
  line.rtscts = o.rtscts;
  return line;
}

std::string ConflictingOptions(const GlobalOptions& o, bool json) {
  if (o.midi && (o.port || o.virtualSampler)) {
    return "give one of --port, --midi and --virtual";
  }
  if (o.midi && (o.baudGiven || o.rtscts)) {
    return "a MIDI line always runs at 31250 baud, without flow control: "
           "--baud and --rtscts apply to a serial port";
  }
  if (o.channel && !o.midi) {
    return "--channel applies to a MIDI line (--midi LINE)";
  }
  if (o.quiet && o.verbose) {
    return "give either --quiet or --verbose, not both";
  }
  // The document is all that goes to standard output.
  if (json && o.verbose) {
    return "give either --json or --verbose, not both";
  }
  return {};
}

}  // namespace s9::cli
