// The command-option parser every s9link-cli command reads its words with: a
// table of options, the words in, and what each option and argument was given
// in order, or the usage problem that ended the parse.
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace {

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
  const auto record = [&log](QString option) {
    return [&log, option](const std::string& value) {
      log << option + QString::fromStdString(value);
      return std::string();
    };
  };
  const s9::cli::Option options[] = {
      {.name = "--overwrite", .set = record("--overwrite")},
      {.name = "--file", .takesValue = true, .set = record("--file=")},
      {.name = "--rows",
       .takesValue = true,
       .set =
           [&](const std::string& value) {
             return value == "x" ? "--rows takes numbers, not \"" + value + "\""
                                 : record("--rows=")(value);
           },
       .missing = "--rows needs keygroup numbers"},
  };
  const std::string problem = s9::cli::ParseOptions(Words(args), options, "test",
                                                    [&](const std::string& word) -> std::string {
                                                      if (log.filter("arg:").size() == 2) {
                                                        return "test takes two words";
                                                      }
                                                      log << "arg:" + QString::fromStdString(word);
                                                      return {};
                                                    });
  if (!problem.empty()) {
    log << "error: " + QString::fromStdString(problem);
  }
  return log.join(' ');
}

}  // namespace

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
    QTest::newRow("the next word whatever it looks like")
        << QStringList{"--file", "--overwrite"} << "--file=--overwrite";
    QTest::newRow("empty value after =") << QStringList{"--file="} << "--file=";
    QTest::newRow("value keeps a later =") << QStringList{"--file=a=b"} << "--file=a=b";
    QTest::newRow("repeated option")
        << QStringList{"--file=a", "--file", "b"} << "--file=a --file=b";
    QTest::newRow("missing value")
        << QStringList{"a", "--file"} << "arg:a error: --file needs a value";
    QTest::newRow("missing value, the option's text")
        << QStringList{"--rows"} << "error: --rows needs keygroup numbers";
    QTest::newRow("-- ends the options")
        << QStringList{"--", "--overwrite", "--file"} << "arg:--overwrite arg:--file";
    QTest::newRow("a second -- is an argument") << QStringList{"--", "--"} << "arg:--";
    QTest::newRow("options between the arguments")
        << QStringList{"--overwrite", "a", "--file", "F", "b"}
        << "--overwrite arg:a --file=F arg:b";
    QTest::newRow("option after the arguments")
        << QStringList{"a", "b", "--overwrite"} << "arg:a arg:b --overwrite";
    QTest::newRow("words with one dash are arguments") << QStringList{"-", "-x"} << "arg:- arg:-x";
    QTest::newRow("unknown option")
        << QStringList{"--bogus", "a"} << "error: unknown option \"--bogus\" for test";
    QTest::newRow("unknown option with a value")
        << QStringList{"--bogus=1"} << "error: unknown option \"--bogus=1\" for test";
    QTest::newRow("a flag given a value")
        << QStringList{"--overwrite=yes"} << "error: unknown option \"--overwrite=yes\" for test";
    QTest::newRow("the start of an option's name")
        << QStringList{"--over"} << "error: unknown option \"--over\" for test";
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

  // A flag sets its target to the flag's value; the last one given wins.
  void flagsSetTheirTarget() {
    std::optional<bool> reversed;
    const s9::cli::Option options[] = {
        s9::cli::Flag("--reversed", reversed, true),
        s9::cli::Flag("--normal", reversed, false),
    };
    std::vector<std::string> arguments;
    QCOMPARE(s9::cli::ParseOptions(Words({"--normal", "--reversed", "--normal"}), options, "test",
                                   arguments),
             std::string());
    QCOMPARE(reversed, std::optional<bool>(false));
    QVERIFY(arguments.empty());
  }
};

QTEST_GUILESS_MAIN(OptionsTest)
#include "OptionsTest.moc"
