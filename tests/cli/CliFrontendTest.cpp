// SPDX-License-Identifier: GPL-3.0-or-later
// The CLI's front-end alone, writing to files in place of stdout and stderr:
// which lines reach which stream at each verbosity, the messages on one line,
// and the progress line on virtual time.
#include <QtTest>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliFrontend.h"

using s9::cli::Verbosity;

namespace {

// A temporary file that stands for stdout or stderr.
struct Stream {
  // The deleter closes the file, and a file from tmpfile is removed when it is closed, so a test
  // leaves nothing on disk.
  Stream() : file(std::tmpfile(), &std::fclose) {}
  // Returns all that was written so far. The flush and rewind let the same handle that the
  // front-end writes through be read from its start; the content stays, so Text can be called
  // again.
  std::string Text() const {
    std::fflush(file.get());
    std::rewind(file.get());
    std::string text;
    // The character is held in an int because EOF has to differ from every byte value, 0xFF
    // included.
    for (int c; (c = std::fgetc(file.get())) != EOF;) {
      text += static_cast<char>(c);
    }
    // Leaves the position at the end and clears the end-of-file mark, so that whatever the
    // front-end writes after this look is appended.
    std::fseek(file.get(), 0, SEEK_END);
    return text;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file;
};

// A front-end wired to two temporary files and to a clock that moves only when a test adds to
// nowMs. The clock lambda keeps this object's address, so a Cli has to stay where it was built.
struct Cli {
  explicit Cli(Verbosity verbosity, bool errIsTerminal = true)
      : frontend(out.file.get(), err.file.get(), errIsTerminal, [this] { return nowMs; }) {
    // The command set here is what puts "get-sample: " after the program's name in the messages
    // the tests expect.
    frontend.SetVerbosity(verbosity);
    frontend.SetCommand("get-sample");
  }
  // The streams and the clock stand before the front-end on purpose: members are built in this
  // order and destroyed in reverse, and the front-end's constructor is given both FILE pointers.
  Stream out;
  Stream err;
  int64_t nowMs = 0;
  CliFrontend frontend;
};

// What a command writes, one kind of line at a time.
enum class Kind { kLog, kDetail, kDots, kResultLog, kResultDetail, kMessage };

// Makes one call of the front-end per kind, two for the kinds that first open a ResultScope, so
// that each table row can be checked against a single line of output.
void Write(CliFrontend& fe, Kind kind) {
  switch (kind) {
    case Kind::kLog:
      fe.LogLine("sample saved as: \"x.wav\"");
      break;
    case Kind::kDetail:
      fe.LogDetail("sample length (in words): 8000");
      break;
    // This is the same call as for kLog. The table still expects other columns for it, so the text
    // itself, nothing but dots, must decide where the line goes.
    case Kind::kDots:
      fe.LogLine("...");
      break;
    case Kind::kResultLog: {
      // The scope lasts until the closing brace, so the line is written while it is open. That
      // alone turns a line which quiet suppresses into one printed at every verbosity.
      const CliFrontend::ResultScope result(fe);
      fe.LogLine("sample saved as: \"x.wav\"");
      break;
    }
    case Kind::kResultDetail: {
      const CliFrontend::ResultScope result(fe);
      fe.LogDetail("sample length (in words): 8000");
      break;
    }
    case Kind::kMessage:
      fe.ShowMessage("There is no sample named \"NOPE\".");
      break;
  }
}

}  // namespace

// QTest keeps the values of a data column as meta types, so addColumn and QFETCH need both enums
// declared. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Verbosity)

class CliFrontendTest : public QObject {
  Q_OBJECT

 private slots:
  void whereEachLineGoes_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Verbosity>("verbosity");
    QTest::addColumn<bool>("errIsTerminal");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString log = "sample saved as: \"x.wav\"\n";
    const QString detail = "sample length (in words): 8000\n";
    const QString message = "s9link-cli: get-sample: There is no sample named \"NOPE\".\n";
    // Per kind of line, where it goes: quiet, normal and verbose, each with
    // stderr on a terminal and then not.
    const struct {
      const char* name;
      Kind kind;
      // A row that gives {} leaves its six strings null, and QString compares a null string equal
      // to an empty one: nothing is expected on that stream.
      QString out[6];
      QString err[6];
    } table[] = {
        {"log line", Kind::kLog, {"", "", log, log, log, log}, {}},
        {"detail", Kind::kDetail, {"", "", "", "", detail, detail}, {}},
        {"progress dots", Kind::kDots, {"", "", "", "...\n", "...\n", "...\n"}, {}},
        {"result", Kind::kResultLog, {log, log, log, log, log, log}, {}},
        {"detail of a result",
         Kind::kResultDetail,
         {detail, detail, detail, detail, detail, detail},
         {}},
        {"message", Kind::kMessage, {}, {message, message, message, message, message, message}},
    };
    const struct {
      const char* name;
      Verbosity verbosity;
    } verbosities[] = {{"quiet", Verbosity::kQuiet},
                       {"normal", Verbosity::kNormal},
                       {"verbose", Verbosity::kVerbose}};
    for (const auto& row : table) {
      for (int v = 0; v < 3; ++v) {
        for (const bool terminal : {true, false}) {
          // Two columns per verbosity. Normal with stderr in a file is 1 * 2 + 1 = 3, where the
          // dots row expects "...\n"; on a terminal it is column 2, which is empty because the
          // progress line takes the dots' place.
          const int column = v * 2 + (terminal ? 0 : 1);
          QTest::addRow("%s, %s, stderr %s", row.name, verbosities[v].name,
                        terminal ? "a terminal" : "a file")
              << row.kind << verbosities[v].verbosity << terminal << row.out[column]
              << row.err[column];
        }
      }
    }
  }
  void whereEachLineGoes() {
    QFETCH(Kind, kind);
    QFETCH(Verbosity, verbosity);
    QFETCH(bool, errIsTerminal);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Cli cli(verbosity, errIsTerminal);
    Write(cli.frontend, kind);
    QCOMPARE(QString::fromStdString(cli.out.Text()), out);
    QCOMPARE(QString::fromStdString(cli.err.Text()), err);
    // The flag has to agree with what really arrived in the file; in this table only the message
    // rows set it.
    QCOMPARE(cli.frontend.WroteToStderr(), !err.isEmpty());
  }

  // The rows fix how line breaks are joined: a space after a colon or a full stop or within a
  // sentence, "; " between a closing bracket and a new sentence, and ", " between quoted names in
  // a list.
  void messagesAreOneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("one line") << "Nothing was written."
                              << "s9link-cli: get-sample: Nothing was written.\n";
    QTest::newRow("a path on its own line, then a new sentence")
        << "File already exists, delete or move it first!\n(\"x.wav\")\nGive --overwrite to "
           "replace it."
        << "s9link-cli: get-sample: File already exists, delete or move it first! (\"x.wav\"); "
           "Give --overwrite to replace it.\n";
    QTest::newRow("returns, blank lines and trailing blanks")
        << "Unable to read file:\r\r\n\"a.prg\" ReadNamesInPrgFile() \r\n"
        << "s9link-cli: get-sample: Unable to read file: \"a.prg\" ReadNamesInPrgFile()\n";
    QTest::newRow("a sentence broken for the box")
        << "File \"x\" must have a\n.aki extension"
        << "s9link-cli: get-sample: File \"x\" must have a .aki extension\n";
    QTest::newRow("a list of files")
        << "Could not send \"a.wav\".\nNot sent:\n\"a.wav\"\n\"b.wav\""
        << "s9link-cli: get-sample: Could not send \"a.wav\". Not sent: \"a.wav\", \"b.wav\"\n";
  }
  void messagesAreOneLine() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    Cli cli(Verbosity::kNormal);
    cli.frontend.ShowMessage(text.toStdString());
    QCOMPARE(QString::fromStdString(cli.err.Text()), line);
  }

  void withoutACommandTheMessageNamesTheProgram() {
    Stream out;
    Stream err;
    // Built by hand because the Cli fixture sets a command, and the prefix without one is what is
    // checked here.
    CliFrontend frontend(out.file.get(), err.file.get(), false, [] { return int64_t{0}; });
    frontend.ShowMessage("Nothing was written.");
    QCOMPARE(err.Text(), "s9link-cli: Nothing was written.\n");
  }

  // Ten packets 30 ms apart: the line is drawn for the first packet, then
  // once 100 ms have passed, and for the last; it goes at the end.
  void progressLineIsRedrawnInPlace() {
    Cli cli(Verbosity::kNormal);
    cli.frontend.TransferStarted("SAW LOOP", 122);
    for (std::size_t done = 1; done <= 10; ++done) {
      // Packet n comes at (n - 1) * 30 ms. Packet 4 at 90 ms is too soon for a redraw, packet 5 at
      // 120 ms and packet 9 at 240 ms are not, and packet 10 is drawn only 30 ms later because it
      // is the last.
      cli.frontend.TransferProgress(done, 10);
      cli.nowMs += 30;
    }
    cli.frontend.TransferEnded();
    // After packet 5: 4 packets in 120 ms since the first, 33.3 a second of
    // 122 bytes each; 5 packets more take 150 ms.
    QCOMPARE(cli.err.Text(),
             "\rSAW LOOP: 1 of 10 packets, 10%\033[K"
             "\rSAW LOOP: 5 of 10 packets, 50%, 4067 bytes/s, 0:01 left\033[K"
             "\rSAW LOOP: 9 of 10 packets, 90%, 4067 bytes/s, 0:01 left\033[K"
             "\rSAW LOOP: 10 of 10 packets, 100%, 4067 bytes/s, 0:00 left\033[K"
             "\r\033[K");
    QCOMPARE(cli.out.Text(), "");
  }

  // A line written during a transfer starts clean, and the progress line
  // comes back at the next packet, however soon.
  void linesDuringATransferTakeTheProgressLineAway() {
    // Verbose, because on a terminal the normal verbosity would drop a line of dots and stdout
    // would stay empty.
    Cli cli(Verbosity::kVerbose);
    cli.frontend.TransferStarted("programs", 0);
    cli.frontend.TransferProgress(1, 4);
    cli.frontend.LogLine(".");
    // Only 10 ms pass, far less than the 100 ms between redraws, so packet 2 shows up only because
    // the log line took the progress line away. One packet in 10 ms leaves 20 ms for the other
    // two, rounded up to 0:01.
    cli.nowMs += 10;
    cli.frontend.TransferProgress(2, 4);
    cli.frontend.ShowMessage("Nothing was written.");
    // The message has already erased the progress line, so the end of the transfer must not erase
    // it a second time: the expected text stops after the message.
    cli.frontend.TransferEnded();
    QCOMPARE(cli.out.Text(), ".\n");
    // Packets whose size varies give no rate.
    QCOMPARE(cli.err.Text(),
             "\rprograms: 1 of 4 packets, 25%\033[K\r\033[K"
             "\rprograms: 2 of 4 packets, 50%, 0:01 left\033[K\r\033[K"
             "s9link-cli: get-sample: Nothing was written.\n");
  }

  void noProgressLineWhenQuietOrNotOnATerminal_data() {
    QTest::addColumn<Verbosity>("verbosity");
    QTest::addColumn<bool>("errIsTerminal");
    QTest::newRow("quiet on a terminal") << Verbosity::kQuiet << true;
    QTest::newRow("normal, stderr a file") << Verbosity::kNormal << false;
    QTest::newRow("verbose, stderr a file") << Verbosity::kVerbose << false;
  }
  void noProgressLineWhenQuietOrNotOnATerminal() {
    QFETCH(Verbosity, verbosity);
    QFETCH(bool, errIsTerminal);
    Cli cli(verbosity, errIsTerminal);
    cli.frontend.TransferStarted("KICK", 122);
    // A packet that is both first and last would be drawn at once if the line were allowed, so an
    // empty stderr is not just a matter of timing.
    cli.frontend.TransferProgress(1, 1);
    cli.frontend.TransferEnded();
    QCOMPARE(cli.err.Text(), "");
  }
};

QTEST_APPLESS_MAIN(CliFrontendTest)
#include "CliFrontendTest.moc"
