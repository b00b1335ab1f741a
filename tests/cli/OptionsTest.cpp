// SPDX-License-Identifier: GPL-3.0-or-later
// The command-option parser every s9link-cli command reads its words with: a
// table of options, the words in, and what each option and argument was given
// in order, or the usage problem that ended the parse. And the whole command
// line read with it: the global options anywhere among a command's own.
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Options.h"

namespace {

// Gives the parser UTF-8 std::string words, while the test tables can stay QStringLists, which
// QCOMPARE prints readably.
std::vector<std::string> Words(const QStringList& args) {
  std::vector<std::string> words;
  for (const QString& arg : args) {
    words.push_back(arg.toStdString());
  }
  return words;
}

// Parses `args` against a small command's table and tells what happened, in
// order: "--overwrite", "--file=VALUE", "arg:WORD", and last "error: ...".
QString Parse(const QStringList& args) {
  QStringList log;
  // Makes a setter that logs the option's name and its value. The name is captured by value
  // because the setter outlives this call; the log is captured by reference so that all setters
  // append to the same list. The empty string returned means the value was accepted.
  const auto record = [&log](QString option) {
    return [&log, option](const std::string& value) {
      log << option + QString::fromStdString(value);
      return std::string();
    };
  };
  // The table covers the kinds of option the parser tells apart: a long flag, a short flag, an
  // option with a value and the default "needs a value" text, and one with its own text and a
  // setter that can refuse.
  const s9::cli::Option options[] = {
      {.name = "--overwrite", .set = record("--overwrite")},
      {.name = "-o", .set = record("-o")},
      {.name = "--file", .takesValue = true, .set = record("--file=")},
      {.name = "--rows",
       .takesValue = true,
       .set =
           [&](const std::string& value) {
             // A non-empty return is a refusal and becomes the parse's problem: "x" gives the
             // error text and logs nothing, while "1" would log "--rows=1".
             return value == "x" ? "--rows takes numbers, not \"" + value + "\""
                                 : record("--rows=")(value);
           },
       .missing = "--rows needs keygroup numbers"},
  };
  const std::string problem = s9::cli::ParseOptions(Words(args), options, "test",
                                                    [&](const std::string& word) -> std::string {
                                                      // Counts the arguments logged so far, so the third
                                                      // one is refused before it is logged. filter()
                                                      // matches anywhere in an entry, so a row whose
                                                      // option value contains "arg:" would upset the
                                                      // count.
                                                      if (log.filter("arg:").size() == 2) {
                                                        return "test takes two words";
                                                      }
                                                      log << "arg:" + QString::fromStdString(word);
                                                      return {};
                                                    });
  if (!problem.empty()) {
    // The problem goes after the entries already logged, which shows that setters run during the
    // parse: {"a", "--file"} gives "arg:a" and then the error.
    log << "error: " + QString::fromStdString(problem);
  }
  return log.join(' ');
}

// Reads a whole command line against two commands, "get" (--overwrite,
// --file F, --json) and "bare" (no options), and tells what it found:
// "get [--file=F a] port=/dev/x virtual quiet json", then "error: ..." for
// a problem told with "(try --help)", "usage error: ..." for one told with
// the command's usage line, and "conflict: ..." for options that do not go
// together.
QString ReadCommandLine(const QStringList& args) {
  // Tells an unknown command (nullopt) from a known one without options (an empty vector);
  // ParseCommandLine gets a command's table only through this.
  const auto optionsOf = [](std::string_view name) -> std::optional<std::vector<s9::cli::Option>> {
    // Flag() needs a target, but the test reads its results from the CommandLine instead. The
    // variable ends with this call, so nothing may write through it afterwards.
    bool unused = false;
    if (name == "get") {
      const s9::cli::Option options[] = {
          s9::cli::Flag("--overwrite", unused),
          {.name = "--file", .takesValue = true},
          s9::cli::Flag(s9::cli::kJsonOption, unused),
      };
      return s9::cli::OptionShapes(options);
    }
    if (name == "bare") {
      return std::vector<s9::cli::Option>();
    }
    return std::nullopt;
  };
  // Filled in even when the parse ends in a problem, so a row also shows what was read before it,
  // as in "get [a] usage error: ...".
  s9::cli::CommandLine line;
  const s9::cli::CommandLineProblem problem =
      s9::cli::ParseCommandLine(Words(args), optionsOf, line);
  const s9::cli::GlobalOptions& o = line.options;
  QStringList found;
  // With no command named, the bracketed part is left out altogether: {"--virtual", "-v"} gives
  // just "virtual verbose".
  if (!line.command.empty()) {
    QStringList words;
    for (const std::string& word : line.words) {
      words << QString::fromStdString(word);
    }
    found << QString::fromStdString(line.command) + " [" + words.join(' ') + "]";
  }
  // The text is built before the call whether or not the option was given, which is why the
  // callers below use value_or() on the optionals.
  const auto add = [&found](bool given, const QString& what) {
    if (given) {
      found << what;
    }
  };
  // The results follow the order of these calls, not that of the command line: "--channel=2 --midi
  // hw:1,0" is told as midi first, then channel.
  add(o.port.has_value(), "port=" + QString::fromStdString(o.port.value_or("")));
  add(o.midi.has_value(), "midi=" + QString::fromStdString(o.midi.value_or("")));
  add(o.channel.has_value(), "channel=" + QString::number(o.channel.value_or(0)));
  add(o.virtualSampler, "virtual");
  // baudGiven, not the number, decides whether the rate was on the command line.
  add(o.baudGiven, "baud=" + QString::number(o.baud));
  add(o.rtscts, "rtscts");
  add(o.quiet, "quiet");
  add(o.verbose, "verbose");
  add(o.help, "help");
  add(o.version, "version");
  add(line.json, "json");
  if (!problem.text.empty()) {
    // ofCommand separates a problem with the command's own words from one with the global options.
    // Conflicts are looked for only when the parse had no problem, so a row tells one or the
    // other.
    found << (problem.ofCommand ? "usage error: " : "error: ") +
                 QString::fromStdString(problem.text);
  } else if (const std::string conflict = s9::cli::ConflictingOptions(o, line.json);
             !conflict.empty()) {
    found << "conflict: " + QString::fromStdString(conflict);
  }
  return found.join(' ');
}

}  // namespace

// Each parsing test compares one string: Parse() and ReadCommandLine() flatten a whole result into
// words, so a row checks values, order and error text together. Qt Test pairs a slot with the one
// of the same name ending in _data.
class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("log");
    QTest::newRow("nothing") << QStringList{} << "";
    QTest::newRow("flag") << QStringList{"--overwrite"} << "--overwrite";
    QTest::newRow("value after =") << QStringList{"--file=F.prg"} << "--file=F.prg";
    QTest::newRow("value as the next word") << QStringList{"--file", "F.prg"} << "--file=F.prg";
    // An option with a value takes the next word unseen, so "--overwrite" becomes the file's name
    // and the flag is not set.
    QTest::newRow("the next word whatever it looks like")
        << QStringList{"--file", "--overwrite"} << "--file=--overwrite";
    // An empty value after = is still a value, unlike the missing one below, which is an error.
    QTest::newRow("empty value after =") << QStringList{"--file="} << "--file=";
    // Only the first = splits the word; the value here is "a=b".
    QTest::newRow("value keeps a later =") << QStringList{"--file=a=b"} << "--file=a=b";
    QTest::newRow("repeated option")
        << QStringList{"--file=a", "--file", "b"} << "--file=a --file=b";
    QTest::newRow("missing value")
        << QStringList{"a", "--file"} << "arg:a error: --file needs a value";
    QTest::newRow("missing value, the option's text")
        << QStringList{"--rows"} << "error: --rows needs keygroup numbers";
    QTest::newRow("-- ends the options")
        << QStringList{"--", "--overwrite", "--file"} << "arg:--overwrite arg:--file";
    // Only the first -- is dropped; the second comes after the options have ended.
    QTest::newRow("a second -- is an argument") << QStringList{"--", "--"} << "arg:--";
    QTest::newRow("options between the arguments")
        << QStringList{"--overwrite", "a", "--file", "F", "b"}
        << "--overwrite arg:a --file=F arg:b";
    QTest::newRow("option after the arguments")
        << QStringList{"a", "b", "--overwrite"} << "arg:a arg:b --overwrite";
    QTest::newRow("words with one dash are arguments") << QStringList{"-", "-x"} << "arg:- arg:-x";
    // A short option is recognised only by its place in the table: -o is set, -x is an argument,
    // and after -- so is -o.
    QTest::newRow("a short option the table names")
        << QStringList{"-o", "-x", "--", "-o"} << "-o arg:-x arg:-o";
    QTest::newRow("unknown option")
        << QStringList{"--bogus", "a"}
        << "error: unknown option \"--bogus\" for test ('s9link-cli help test' lists its options)";
    QTest::newRow("unknown option with a value")
        << QStringList{"--bogus=1"}
        << "error: unknown option \"--bogus=1\" for test ('s9link-cli help test' lists its "
           "options)";
    // The name is known, so the message explains the surplus value instead of pointing to the
    // help.
    QTest::newRow("a flag given a value")
        << QStringList{"--overwrite=yes"}
        << "error: unknown option \"--overwrite=yes\" for test (--overwrite takes no value)";
    // "--over" lacks five letters of "--overwrite", far more than a slip, so the start of a name
    // has to be matched separately from misspellings.
    QTest::newRow("the start of an option's name")
        << QStringList{"--over"}
        << "error: unknown option \"--over\" for test (did you mean --overwrite?)";
    QTest::newRow("a letter left out")
        << QStringList{"--overwite"}
        << "error: unknown option \"--overwite\" for test (did you mean --overwrite?)";
    // The guess is made from the part before the =, while the message quotes the whole word as it
    // was typed.
    QTest::newRow("two letters swapped, with a value")
        << QStringList{"--fiel=F"}
        << "error: unknown option \"--fiel=F\" for test (did you mean --file?)";
    QTest::newRow("one slip in a short name")
        << QStringList{"--row", "1"}
        << "error: unknown option \"--row\" for test (did you mean --rows?)";
    QTest::newRow("the start of a short name")
        << QStringList{"--ro"} << "error: unknown option \"--ro\" for test (did you mean --rows?)";
    // "--rw" lacks two letters of "--rows" and is not its beginning, so neither way of guessing
    // may suggest it.
    QTest::newRow("two slips in a short name are another word")
        << QStringList{"--rw"}
        << "error: unknown option \"--rw\" for test ('s9link-cli help test' lists its options)";
    // "--bogus" stands after the refused value, so the first problem must be the only one told.
    QTest::newRow("an option's refusal ends the parse")
        << QStringList{"--rows", "x", "--bogus"} << "error: --rows takes numbers, not \"x\"";
    QTest::newRow("an argument's refusal ends the parse")
        << QStringList{"a", "b", "c", "--bogus"} << "arg:a arg:b error: test takes two words";
  }
  void parse() {
    QFETCH(QStringList, args);
    QFETCH(QString, log);
    QCOMPARE(Parse(args), log);
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("found");
    QTest::newRow("global options before the command")
        << QStringList{"--port", "/dev/x", "--baud=9600", "get", "a"}
        << "get [a] port=/dev/x baud=9600";
    QTest::newRow("after the command")
        << QStringList{"get", "a", "--virtual", "--rtscts"} << "get [a] virtual rtscts";
    // The global options are lifted out and the command's own words keep their order. An option
    // and its value come out joined, "--file F" as "--file=F".
    QTest::newRow("among the command's options, with = or without")
        << QStringList{"get", "--file", "F", "--port=/dev/x", "--overwrite", "--baud", "300", "a"}
        << "get [--file=F --overwrite a] port=/dev/x baud=300";
    // An option of the command may stand before its name and still ends up among the command's
    // words.
    QTest::newRow("the command's option before its name")
        << QStringList{"--overwrite", "get", "a"} << "get [--overwrite a]";
    QTest::newRow("a value that looks like a global option stays a value")
        << QStringList{"get", "--file", "--virtual", "--port", "-q"}
        << "get [--file=--virtual] port=-q";
    // The -- stays in the words because the command parses them again; without it "--virtual"
    // would be read there as an option.
    QTest::newRow("-- ends the global options too")
        << QStringList{"get", "a", "--", "--virtual", "-q", "--"} << "get [a -- --virtual -q --]";
    // The first -- makes "get" the command and all after it arguments. Another -- is put before
    // "--file", which the command's parse would otherwise take for its option; "-v" needs none, as
    // get's table does not name it.
    QTest::newRow("-- before the command's name")
        << QStringList{"--virtual", "--", "get", "-v", "--file"} << "get [-v -- --file] virtual";
    // --json shows up twice: as a word for the command and as the flag of the line.
    QTest::newRow("short and long forms")
        << QStringList{"-q", "get", "--json"} << "get [--json] quiet json";
    QTest::newRow("--verbose") << QStringList{"bare", "--verbose"} << "bare [] verbose";
    QTest::newRow("--help anywhere") << QStringList{"get", "a", "b", "-h"} << "get [a b] help";
    QTest::newRow("the MIDI options") << QStringList{"bare", "--channel=2", "--midi", "hw:1,0"}
                                      << "bare [] midi=hw:1,0 channel=2";
    // The parse ends at the unknown option, so the "a" after it is not among the words; in the
    // next row "a" comes first and is kept.
    QTest::newRow("unknown option, near one of the command's")
        << QStringList{"get", "--overwite", "a"}
        << "get [] usage error: unknown option \"--overwite\" for get (did you mean "
           "--overwrite?)";
    QTest::newRow("unknown option, near a global one")
        << QStringList{"get", "a", "--vitual"}
        << "get [a] usage error: unknown option \"--vitual\" for get (did you mean --virtual?)";
    // The unknown option stands before "get", yet the message names the command, so the name has
    // to be found before the problem is told.
    QTest::newRow("unknown option, near none")
        << QStringList{"--bogus", "get"}
        << "get [] usage error: unknown option \"--bogus\" for get ('s9link-cli help get' lists "
           "its options)";
    QTest::newRow("a global flag given a value")
        << QStringList{"get", "--virtual=1"}
        << "get [] usage error: unknown option \"--virtual=1\" for get (--virtual takes no "
           "value)";
    // An unknown option is taken for one without a value, so "/dev/x" becomes the command. No
    // table exists for it, so the problem is told without a command and only the global names are
    // candidates for the guess.
    QTest::newRow("unknown option, no command")
        << QStringList{"--prot", "/dev/x"}
        << "/dev/x [] error: unknown option \"--prot\" (did you mean --port?)";
    // Without a table "--bogus" cannot be judged, so it is neither reported nor kept as a word.
    QTest::newRow("only global options before an unknown command")
        << QStringList{"--virtual", "frob", "--bogus"} << "frob [] virtual";
    QTest::newRow("no command") << QStringList{"--virtual", "-v"} << "virtual verbose";
    // 12 lies below the 300 the option starts at. A bad global value is a plain error, not a usage
    // error of the command.
    QTest::newRow("a global option's value refused")
        << QStringList{"get", "--baud", "12"}
        << "get [] error: --baud needs a rate from 300 to 115200, e.g. --baud 38400";
    QTest::newRow("a global option's value missing")
        << QStringList{"get", "a", "--port"}
        << "get [a] error: --port needs a device, e.g. --port /dev/ttyUSB0";
    // The refused value is still in the options afterwards, so a caller has to look at the problem
    // before using them.
    QTest::newRow("not a MIDI line")
        << QStringList{"--midi=/dev/midi1", "get"}
        << "get [] midi=/dev/midi1 error: --midi needs a line, e.g. --midi "
           "hw:1,0,0 or --midi jack:s9link-sim";
    QTest::newRow("the command's option's value missing")
        << QStringList{"get", "a", "--file"} << "get [a] usage error: --file needs a value";
    QTest::newRow("-q with -v")
        << QStringList{"-q", "bare", "-v"}
        << "bare [] quiet verbose conflict: give either --quiet or --verbose, not both";
    // --verbose conflicts with --json as well as with --quiet, which is why ConflictingOptions()
    // is also given the line's json flag.
    QTest::newRow("--json with --verbose")
        << QStringList{"get", "--verbose", "--json"}
        << "get [--json] verbose json conflict: give either --json or --verbose, not both";
    QTest::newRow("--midi with --virtual")
        << QStringList{"bare", "--virtual", "--midi", "jack:x"}
        << "bare [] midi=jack:x virtual conflict: give one of --port, --midi and --virtual";
  }
  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, found);
    QCOMPARE(ReadCommandLine(args), found);
  }

  // Where a command's name stands: after the options, a value taken with its
  // option, and an unknown option taken for one without a value.
  void firstArgument_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("index");
    // The index counts the words as given, with options, their values and -- included.
    QTest::newRow("first") << QStringList{"a", "--file", "F"} << 0;
    QTest::newRow("after a value") << QStringList{"--file", "F", "a"} << 2;
    QTest::newRow("after a value with =") << QStringList{"--file=F", "a"} << 1;
    QTest::newRow("after an unknown option") << QStringList{"--bogus", "a"} << 1;
    // "--file" is in the table, but after -- it is an argument, so its index is the answer.
    QTest::newRow("after --") << QStringList{"-o", "--", "--file"} << 2;
    // With no argument the answer is the number of words, here 2, even though "--file" lacks its
    // value.
    QTest::newRow("none") << QStringList{"--overwrite", "--file"} << 2;
  }
  void firstArgument() {
    QFETCH(QStringList, args);
    QFETCH(int, index);
    // Names and takesValue are enough here; no setter is filled in because finding the argument
    // sets nothing.
    const s9::cli::Option options[] = {
        {.name = "--overwrite"}, {.name = "-o"}, {.name = "--file", .takesValue = true}};
    QCOMPARE(s9::cli::FirstArgument(Words(args), options), static_cast<std::size_t>(index));
  }

  // A flag sets its target to the flag's value; the last one given wins.
  void flagsSetTheirTarget() {
    // Starts empty, so "neither flag given" stays distinct from false.
    std::optional<bool> reversed;
    // Both flags write to the same target, each its own value, so the pair acts as one switch.
    const s9::cli::Option options[] = {
        s9::cli::Flag("--reversed", reversed, true),
        s9::cli::Flag("--normal", reversed, false),
    };
    std::vector<std::string> arguments;
    // This form of ParseOptions collects the arguments in a vector instead of calling a function
    // for each. The target goes false, true, false.
    QCOMPARE(s9::cli::ParseOptions(Words({"--normal", "--reversed", "--normal"}), options, "test",
                                   arguments),
             std::string());
    QCOMPARE(reversed, std::optional<bool>(false));
    QVERIFY(arguments.empty());
  }
};

// Like the parser it tests, the program needs only a QCoreApplication and no window system.
QTEST_GUILESS_MAIN(OptionsTest)
#include "OptionsTest.moc"
