// SPDX-License-Identifier: GPL-3.0-or-later
// s9link-cli run as a process: its exit status, and exactly what it writes to
// stdout and stderr.
#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/SoundFiles.h"
#include "qt/Pty.h"

namespace {

// The result of one run of the CLI. An exit code of -1 stands for a run that timed out, crashed or
// did not start; a process that exits normally gives 0 to 255.
struct Run {
  int exitCode = -1;
  QString out;
  QString err;
};

// Starts the CLI; the caller plays the sampler, if any, and then calls Finish.
void Start(QProcess& process, const QStringList& args) {
  // The arguments go to the program as a list without a shell, so blanks, quotes and empty values
  // arrive exactly as a test row writes them.
  process.start(QStringLiteral(S9LINK_CLI_PATH), args);
  // When this check fails it returns from Start alone. The calling test goes on, and Finish then
  // reports -1 for a process that is not running.
  QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
}

// Waits up to 30 seconds for the process to end and collects its output. A process that hangs is
// killed and reported with exit code -1 and no text, so one stuck run cannot hold up the whole
// suite.
Run Finish(QProcess& process) {
  Run run;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  // exitCode() means nothing after a crash, so the exit status is looked at first.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

// Runs the CLI from start to end with nobody answering on a line: for --virtual, and for calls
// that end before a sampler has to reply.
Run Cli(const QStringList& args) {
  QProcess process;
  Start(process, args);
  return Finish(process);
}

// A catalog reply: F0 47 00 0B 40, two bytes, 12-byte entries (kind, index,
// blank-padded name), then a checksum byte and F7.
std::vector<uint8_t> CatalogReply(
    const std::vector<std::pair<char, std::pair<int, std::string>>>& rows) {
  std::vector<uint8_t> reply{0xF0, 0x47, 0x00, 0x0B, 0x40, 0x00, 0x00};
  for (const auto& [kind, entry] : rows) {
    reply.push_back(static_cast<uint8_t>(kind));
    reply.push_back(static_cast<uint8_t>(entry.first));
    std::string name = entry.second;
    // Pads a short name with blanks and cuts a long one, so an entry is 12 bytes whatever the
    // name: "KICK" becomes its four letters and six blanks after the kind and the index.
    name.resize(10, ' ');
    reply.insert(reply.end(), name.begin(), name.end());
  }
  // The checksum byte is 0 whatever the rows hold, and the tests that send this reply expect the
  // catalog to be read and the exit status to be 0.
  reply.push_back(0x00);
  reply.push_back(0xF7);
  return reply;
}

// What the catalog command prints for the sampler behind --virtual, compared whole in several
// tests. A change to the demo content or to the format of the listing has to be made here too.
const QString kDemoCatalog =
    "Programs:\n"
    "0:\"DEMO KIT\"\n"
    "1:\"PAD\"\n"
    "Samples:\n"
    "0:\"KICK\"\n"
    "1:\"SAW LOOP\"\n"
    "2:\"PAD ALT\"\n";

}  // namespace

// Each test starts the real program. The sampler is either the one inside the CLI (--virtual) or
// the test itself, which reads the request from a pseudo-terminal and writes the reply. QTest
// pairs a function with its _data function by name, and runs it once per row.
class CliTest : public QObject {
  Q_OBJECT

 private slots:
  // Each part in the second column has to occur somewhere in the help. Parts that begin and end
  // with a line break pin a whole line, so a changed option in a command's summary fails here.
  void help_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("--help")
        << QStringList{"--help"}
        << QStringList{"usage: s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual]",
                       "--midi LINE",
                       "\n  ports\n",
                       "--rtscts",
                       "\n  catalog\n",
                       "\n  get-sample [--overwrite] [--16bit] NAME FILE\n",
                       "\n  get-programs [--overwrite] FILE\n",
                       "\n  put ["};
    // Shared by several rows: the same help must come whether it is asked for by the help command,
    // by --help or by -h.
    const QStringList catalogHelp{
        "usage: s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N] "
        "[--rtscts] catalog\n",
        "List the samples and programs"};
    QTest::newRow("help catalog") << QStringList{"help", "catalog"} << catalogHelp;
    // Help needs no port and talks to no sampler.
    QTest::newRow("catalog --help") << QStringList{"--virtual", "catalog", "--help"} << catalogHelp;
    // The same words without -h are bad usage for want of a port (see badUsage_data), so this row
    // shows that the request for help is dealt with first.
    QTest::newRow("catalog --help, no port") << QStringList{"catalog", "-h"} << catalogHelp;
    // Lines built from the core's tables of settings and loop modes.
    QTest::newRow("help settings")
        << QStringList{"help", "settings"}
        << QStringList{
               "\n      --program NAME  --exclusive-channel 1-16  --sim-channel 1-16\n"
               "      --sim-key 0-127  --sim-velocity 1-127  --base-channel 1-16\n"
               "      --omni on|off  --controller7 on|off  --pitch-wheel 0-12\n"
               "      --machine-baud N: the sampler moves to N baud (300 to 115200) and "
               "this\n"};
    // The two commands that open no line answer too.
    const QStringList portsHelp{"usage: s9link-cli ports\n\nList the lines", "--json"};
    QTest::newRow("help ports") << QStringList{"help", "ports"} << portsHelp;
    QTest::newRow("ports --help") << QStringList{"ports", "--help"} << portsHelp;
    QTest::newRow("help help") << QStringList{"help", "help"}
                               << QStringList{"usage: s9link-cli help COMMAND\n"};
    QTest::newRow("help, a global option after it")
        << QStringList{"help", "catalog", "--virtual"} << catalogHelp;
    QTest::newRow("help sample-params")
        << QStringList{"help", "sample-params"}
        << QStringList{
               "\n      point, in words) --mode one-shot|looping|alternating "
               "--reversed|--normal.\n"};
  }
  void help() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, says);
    const Run run = Cli(args);
    QCOMPARE(run.exitCode, 0);
    for (const QString& part : says) {
      QVERIFY2(run.out.contains(part), qPrintable(run.out));
    }
    // "Programs:" heads a printed catalog. Its absence shows that a row with --virtual and catalog
    // gave the help only and did not run the command as well.
    QVERIFY(!run.out.contains("Programs:"));
    QCOMPARE(run.err, QString());
  }

  // The kinds of file `put` names in its help are the ones its check takes.
  void putHelpNamesFilesPutTakes() {
    const Run run = Cli({"help", "put"});
    QCOMPARE(run.exitCode, 0);
    const QString open = "Send sound files (";
    const qsizetype from = run.out.indexOf(open);
    QVERIFY2(from >= 0, qPrintable(run.out));
    const qsizetype to = run.out.indexOf(')', from);
    // Cuts out the text between the brackets and splits it. From "(.a, .b ...)" come ".a" and ".b
    // ...", and once the last four characters are chopped off, ".b".
    QStringList named = run.out.mid(from + open.size(), to - from - open.size()).split(", ");
    QVERIFY(named.size() > 1);
    // Checked before the chop, which would otherwise eat into the last extension if the help no
    // longer ended its list with dots.
    QVERIFY(named.back().endsWith(" ..."));
    named.back().chop(4);
    QVERIFY(run.out.mid(to).startsWith(") and .aki files"));
    // The help names .aki after the bracket, not inside it, so it is added by hand to be checked
    // with the others.
    named << ".aki";
    for (const QString& extension : named) {
      // The function is given a file name, hence the letter before the extension. The check goes
      // one way only: a kind of file that put takes but the help leaves out is not noticed.
      QVERIFY2(s9::IsSampleFileExtension(("a" + extension).toStdString()), qPrintable(extension));
    }
  }

  // Each row must end with exit status 2 and its text on stderr. The devices named need not exist,
  // since the words are judged before a line is opened; a missing device gives status 1 instead.
  void badUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing") << QStringList{} << "no command given";
    QTest::newRow("unknown option")
        << QStringList{"--bogus", "catalog"} << "unknown option \"--bogus\"";
    QTest::newRow("unknown command")
        << QStringList{"--virtual", "bogus"} << "unknown command \"bogus\"";
    QTest::newRow("help for no command") << QStringList{"help", "bogus"} << "no command \"bogus\"";
    QTest::newRow("no port") << QStringList{"catalog"}
                             << "give --port DEVICE, --midi LINE or --virtual";
    QTest::newRow("--midi without line") << QStringList{"--midi"} << "--midi needs a line";
    QTest::newRow("--midi not a line")
        << QStringList{"--midi", "/dev/midi1", "catalog"} << "--midi needs a line";
    QTest::newRow("--midi without client")
        << QStringList{"--midi=jack:", "catalog"} << "--midi needs a line";
    QTest::newRow("--midi and --virtual")
        << QStringList{"--midi", "hw:1,0", "--virtual", "catalog"} << "give one of --port";
    QTest::newRow("--midi with --baud")
        << QStringList{"--midi", "hw:1,0", "--baud", "9600", "catalog"} << "always runs at 31250";
    // 17 here and 0 in the next row lie just outside the range on either side, and the two rows
    // give the value once as its own word and once after "=".
    QTest::newRow("channel 17") << QStringList{"--midi", "hw:1,0", "--channel", "17", "catalog"}
                                << "--channel needs a channel from 1 to 16";
    QTest::newRow("channel 0") << QStringList{"--midi", "hw:1,0", "--channel=0", "catalog"}
                               << "--channel needs a channel from 1 to 16";
    QTest::newRow("channel without --midi")
        << QStringList{"--virtual", "--channel", "2", "catalog"} << "--channel applies to a MIDI";
    QTest::newRow("--port without device") << QStringList{"--port"} << "--port needs a device";
    QTest::newRow("both ports") << QStringList{"--port", "/dev/ttyUSB0", "--virtual", "catalog"}
                                << "either --port or --virtual";
    // The value ends in the letter O, not in a zero. A number with something after it must be
    // refused, not read as 38400.
    QTest::newRow("baud not a number") << QStringList{"--virtual", "--baud", "38400O", "catalog"}
                                       << "--baud needs a rate from 300 to 115200";
    QTest::newRow("baud zero") << QStringList{"--virtual", "--baud=0", "catalog"} << "--baud";
    QTest::newRow("baud too high")
        << QStringList{"--virtual", "--baud", "230400", "catalog"} << "--baud";
    QTest::newRow("baud missing") << QStringList{"--virtual", "--baud"} << "--baud needs a rate";
    QTest::newRow("argument to catalog") << QStringList{"--virtual", "catalog", "extra"}
                                         << "s9link-cli: catalog: takes no arguments";
    QTest::newRow("unknown option of get-sample")
        << QStringList{"--virtual", "get-sample", "--replace", "KICK", "k.wav"}
        << "unknown option \"--replace\" for get-sample";
    QTest::newRow("settings switch neither on nor off")
        << QStringList{"--virtual", "settings", "--omni", "yes"}
        << "--omni takes on or off, not \"yes\"";
    QTest::newRow("settings option without its value")
        << QStringList{"--virtual", "settings", "--sim-key"} << "--sim-key needs a value";
    // The option starts like the global --baud but must not be taken for it; it is reported with
    // its value, as typed.
    QTest::newRow("unknown option of settings")
        << QStringList{"--virtual", "settings", "--baud-rate=9600"}
        << "unknown option \"--baud-rate=9600\" for settings";
    QTest::newRow("word that is no option of settings")
        << QStringList{"--virtual", "settings", "9600"}
        << "s9link-cli: settings: takes options only, not \"9600\"";
    // One channel of a stereo file, or the average of all: not both.
    QTest::newRow("put --left with --mix")
        << QStringList{"--virtual", "put", "--left", "--mix", "a.wav"}
        << "s9link-cli: put: takes --left or --mix, not both";
    // Here the second option comes after the file name, so the clash has to be found over all the
    // words and not only among those before the first file.
    QTest::newRow("put --mix with --left")
        << QStringList{"--virtual", "put", "--mix", "a.wav", "--left"}
        << "s9link-cli: put: takes --left or --mix, not both";
    // One option stands before the command and the other after it: both places have to be read
    // before the two are compared.
    QTest::newRow("-q with -v") << QStringList{"-q", "--virtual", "catalog", "-v"}
                                << "give either --quiet or --verbose, not both";
    QTest::newRow("--json with --verbose")
        << QStringList{"--virtual", "catalog", "--json", "--verbose"}
        << "give either --json or --verbose, not both";
    // The line break right after the bracket makes sure that the suggestion ends the line.
    QTest::newRow("unknown option after the command, with the nearest")
        << QStringList{"get-programs", "--overwite", "all.prg", "--virtual"}
        << "unknown option \"--overwite\" for get-programs (did you mean --overwrite?)\n";
    // No port is given either, yet the complaint is about the rate: a bad value is told before the
    // missing line. 12 is below the lowest rate, 300.
    QTest::newRow("a global option's value after the command")
        << QStringList{"catalog", "--baud", "12"} << "--baud needs a rate from 300 to 115200";
    QTest::newRow("sample-params --json with a change")
        << QStringList{"--virtual", "sample-params", "KICK", "--fine=2", "--json"}
        << "s9link-cli: sample-params: --json shows the parameters: it takes no changes";
    QTest::newRow("program --json but for list")
        << QStringList{"program", "new", "n.csv", "--json"} << "--json is for program list";
    QTest::newRow("ports with a word")
        << QStringList{"ports", "x"} << "s9link-cli: ports: takes no arguments";
    QTest::newRow("put --rate= out of range")
        << QStringList{"--virtual", "put", "--rate=10", "a.wav"}
        << "--rate \"10\" cannot be used: the sampler takes 477 to 49999 Hz";
  }

  // Bad usage is told once, also by a command that looks at its words before
  // it knows whether it needs a sampler.
  void badUsageIsToldOnce_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    // The rows hold the whole of stderr, one line for the problem and one for the command's usage,
    // so a problem told twice fails the comparison. No port is given, and none is complained of.
    QTest::newRow("program, unknown option")
        << QStringList{"program", "--bogus"}
        << "s9link-cli: program: unknown option \"--bogus\" for program ('s9link-cli help program' "
           "lists "
           "its options)\n"
           "usage: s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N] "
           "[--rtscts] program list|export|import|delete|new|layout ...\n";
    QTest::newRow("sample-params, missing value")
        << QStringList{"sample-params", "KICK", "--fine"}
        << "s9link-cli: sample-params: --fine needs a value\n"
           "usage: s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N] "
           "[--rtscts] sample-params NAME|FILE.aki [OPTION VALUE]...\n";
  }
  void badUsageIsToldOnce() {
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const Run run = Cli(args);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, QString());
  }
  void badUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const Run run = Cli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    // Errors and the usage text belong on stderr alone, so that a program reading stdout does not
    // take them for results.
    QCOMPARE(run.out, QString());
  }

  void virtualSamplerCatalogPrintsTheLogLines() {
    const Run run = Cli({"--virtual", "catalog"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, kDemoCatalog);
    QCOMPARE(run.err, QString());
  }

  // How much of the log reaches stdout: -q leaves the results of the commands
  // that report a state, and the records a transfer prints in full come with
  // -v only. A single part that is all of stdout is given with "=" before it.
  void verbosityDecidesWhatReachesStdout_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("hasNot");
    // The test function builds this same path again to remove the file, so the two have to be
    // changed together.
    const QString wav = QDir::tempPath() + "/s9link-test-verbosity.wav";
    QTest::newRow("-q catalog") << QStringList{"-q", "catalog"} << QStringList{"=" + kDemoCatalog}
                                << QStringList{};
    QTest::newRow("--quiet get-sample") << QStringList{"get-sample", "--quiet", "KICK", wav}
                                        << QStringList{} << QStringList{"sample saved as", "."};
    // Here stderr is a pipe and not a terminal, so the staircase of dots goes to stdout. The
    // parameter records are left out at this verbosity.
    QTest::newRow("get-sample") << QStringList{"get-sample", "KICK", wav}
                                << QStringList{".\n..\n", "sample saved as: \"" + wav + "\"\n"}
                                << QStringList{"Sample Parameters:", "words per sampler packet"};
    QTest::newRow("-v get-sample")
        << QStringList{"-v", "get-sample", "KICK", wav}
        << QStringList{"\nSample Parameters:\nsample name: \"KICK\"\n",
                       "words per sampler packet: 60\n", ".\n..\n", "sample saved as"}
        << QStringList{};
    // The block of parameters that get-sample prints only with -v is the result of this command,
    // so it is printed even with -q.
    QTest::newRow("-q sample-params")
        << QStringList{"-q", "sample-params", "KICK"}
        << QStringList{"\nSample Parameters:\nsample name: \"KICK\"\n"} << QStringList{};
    QTest::newRow("-q program list")
        << QStringList{"-q", "program", "list"} << QStringList{"=0:\"DEMO KIT\"\n1:\"PAD\"\n"}
        << QStringList{};
  }
  void verbosityDecidesWhatReachesStdout() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, has);
    QFETCH(QStringList, hasNot);
    // None of the rows gives --overwrite, so a file left by an earlier row or an interrupted run
    // has to go first.
    QFile::remove(QDir::tempPath() + "/s9link-test-verbosity.wav");
    const Run run = Cli(QStringList{"--virtual"} + args);
    QFile::remove(QDir::tempPath() + "/s9link-test-verbosity.wav");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // An empty list of parts is a demand of its own: stdout must then be empty. Without this check
    // such a row would pass whatever was printed.
    if (has.isEmpty()) {
      QCOMPARE(run.out, QString());
    }
    for (const QString& part : has) {
      // The rest of the part is compared with all of stdout. "=0:..." asks that the output begin
      // with "0:" and hold nothing more than the part, so a heading such as "Programs:" would
      // fail.
      if (part.startsWith('=')) {
        QCOMPARE(run.out, part.mid(1));
      } else {
        QVERIFY2(run.out.contains(part), qPrintable(run.out));
      }
    }
    for (const QString& part : hasNot) {
      QVERIFY2(!run.out.contains(part), qPrintable(run.out));
    }
  }

  // With stderr on a terminal a transfer shows one line there that is
  // redrawn in place, and the staircase of dots stays out of stdout.
  void progressLineOnATerminal() {
    s9::test::Pty pty;
    const QString wav = QDir::tempPath() + "/s9link-test-progress.wav";
    QFile::remove(wav);
    QProcess process;
    // Has to be set before the start. Only stderr is put on the terminal; stdout stays a pipe, so
    // the two can be read apart.
    process.setStandardErrorFile(pty.SlavePath());
    Start(process, {"--virtual", "get-sample", "SAW LOOP", wav});
    std::vector<uint8_t> bytes;
    // Read as it comes, so that a full terminal never holds the CLI up.
    while (!process.waitForFinished(10)) {
      const std::vector<uint8_t> more = pty.Read(4096, 0);
      bytes.insert(bytes.end(), more.begin(), more.end());
    }
    // The loop ends when the process does, and what it wrote last may still wait in the terminal.
    // Without this read the end of the progress line could be missing.
    const std::vector<uint8_t> rest = pty.Read(4096, 100);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    QFile::remove(wav);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Latin-1 turns each byte into one character, so escape sequences can be compared as they are.
    // The length is passed because the bytes have no terminating zero.
    const QString err = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
    // One of 134 packets is 0.7 percent and is shown as 0%, so the figure is rounded down. The
    // return after the erase sequence begins the next redraw.
    QVERIFY2(err.startsWith("\rSAW LOOP: 1 of 134 packets, 0%\033[K\r"), qPrintable(err));
    QVERIFY2(err.contains("\rSAW LOOP: 134 of 134 packets, 100%"), qPrintable(err));
    QVERIFY2(err.contains(" left\033[K"), qPrintable(err));
    QVERIFY2(err.endsWith("\r\033[K"), qPrintable(err));
    // A line break would push the progress line up the screen and leave a copy behind, so there
    // must be none from the first packet to the final erase.
    QVERIFY2(!err.contains('\n'), qPrintable(err));
    // The line about the saved file ends in a quote and a line break, so this text can only come
    // from the dots.
    QVERIFY2(!out.contains(".\n"), qPrintable(out));
    QVERIFY2(out.endsWith("sample saved as: \"" + wav + "\"\n"), qPrintable(out));
  }

  // The options of the line may follow the command and its words, with "="
  // or without.
  void globalOptionsAfterTheCommand_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("after the command") << QStringList{"catalog", "--virtual"};
    QTest::newRow("with =") << QStringList{"catalog", "--baud=9600", "--virtual"};
    // "--" ends the options, but the first word after it is still taken as the command.
    QTest::newRow("after --") << QStringList{"--virtual", "--", "catalog"};
  }
  void globalOptionsAfterTheCommand() {
    QFETCH(QStringList, args);
    const Run run = Cli(args);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, kDemoCatalog);
  }

  // put --rate=HZ is taken: the batch goes on to its files.
  void putTakesTheRateAfterEquals() {
    const Run run = Cli({"put", "--rate=22050", "--virtual", "--", "--no-such.wav"});
    // Status 1 and not 2: the words were accepted and the failure came from the file. A rate that
    // is refused, as --rate=10 in badUsage_data, ends with 2. After "--" the name that starts with
    // dashes is a file.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("Cannot send \"--no-such.wav\": there is no such file."),
             qPrintable(run.err));
  }

  void missingDeviceFailsWithOneClearLine() {
    const Run run = Cli({"--port", "/dev/s9link-test-no-such-device", "catalog"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("s9link-cli: catalog: Serial port /dev/s9link-test-no-such-device "
                                "does not exist."),
             qPrintable(run.err));
    // The check above covers only the start of the message. This one makes sure that no usage text
    // or second message follows it.
    QCOMPARE(run.err.count('\n'), 1);
  }

  // Failures that the core tells only in the log, and paths that are no
  // serial port, each say why in one line on stderr.
  void failureSaysWhyOnStderr_data() {
    QTest::addColumn<QStringList>("args");
    // Empty means that stdout is captured as usual; otherwise the CLI's stdout is connected to
    // this file.
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<QString>("err");
    // Nothing here creates this folder; the rows rely on its absence.
    const QString folder = QDir::tempPath() + "/s9link-test-no-such-folder";
    // The message names the path with .tmp added, so that is the name under which the output is
    // first created.
    QTest::newRow("sample into a missing folder")
        << QStringList{"--virtual", "get-sample", "KICK", folder + "/kick.wav"} << QString()
        << "s9link-cli: get-sample: cannot create \"" + folder +
               "/kick.wav.tmp\": its folder does not exist.\n";
    QTest::newRow("programs into a missing folder")
        << QStringList{"--virtual", "get-programs", folder + "/all.prg"} << QString()
        << "s9link-cli: get-programs: cannot create \"" + folder +
               "/all.prg.tmp\": its folder does not exist.\n";
    QTest::newRow("a folder as the port")
        << QStringList{"--port", QDir::tempPath(), "catalog"} << QString()
        << "s9link-cli: catalog: " + QDir::tempPath() +
               " is not a serial device: give the sampler's serial port, e.g. /dev/ttyUSB0.\n";
    // The CLI's own program file serves as an ordinary file that is sure to exist wherever these
    // tests run.
    QTest::newRow("a file as the port")
        << QStringList{"--port", S9LINK_CLI_PATH, "catalog"} << QString()
        << "s9link-cli: catalog: " S9LINK_CLI_PATH
           " is not a serial device: give the sampler's serial port, e.g. /dev/ttyUSB0.\n";
    // The editor's checks, with the editor's messages, before anything is sent.
    QTest::newRow("settings with a bad channel")
        << QStringList{"--virtual", "settings", "--pitch-wheel", "13", "--base-channel", "x"}
        << QString() << "s9link-cli: settings: Invalid entry. Midi number is 1-16!\n";
    // The value is two blanks. It counts as no name at all, and is told as a failed entry with
    // status 1, unlike the missing value of an option, which is bad usage with status 2.
    QTest::newRow("settings with no program name")
        << QStringList{"--virtual", "settings", "--program=  "} << QString()
        << "s9link-cli: settings: Name must be 1-10 ASCII characters!\n";
    QTest::newRow("settings with a rate out of range")
        << QStringList{"--virtual", "settings", "--machine-baud", "230400"} << QString()
        << "s9link-cli: settings: Invalid entry. Baud rate is 300-115200!\n";
    // "--" ends put's options: a file's name may start with "--".
    QTest::newRow("put after --") << QStringList{"--virtual", "put", "--", "--no-such.wav"}
                                  << QString()
                                  << "s9link-cli: put: Cannot send \"--no-such.wav\": there is no "
                                     "such file. Nothing was sent.\n";
    // A path is text as typed: its letters are not taken for a name's bytes.
    QTest::newRow("a .prg file of a non-ASCII name")
        << QStringList{"program", "list", "--file", folder + "/Klänge.prg"} << QString()
        << "s9link-cli: program: Cannot read \"" + folder +
               "/Klänge.prg\": No such file or directory.\n";
    QTest::newRow("a full disk under the log")
        << QStringList{"--virtual", "catalog"} << "/dev/full"
        << "s9link-cli: catalog: the log could not be written to stdout: No space left on "
           "device.\n";
  }
  void failureSaysWhyOnStderr() {
    QFETCH(QStringList, args);
    QFETCH(QString, stdoutFile);
    QFETCH(QString, err);
    QProcess process;
    // Used by the row with /dev/full, a Linux device on which every write fails for want of space.
    // The text must then reach stderr, and the status must not be 0.
    if (!stdoutFile.isEmpty()) {
      process.setStandardOutputFile(stdoutFile);
    }
    Start(process, args);
    const Run run = Finish(process);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, err);
  }

  // A signal while the CLI waits for the sampler stops the command through
  // its own way out, and the exit status is the shell's 128 + the signal.
  void signalStopsTheCommand_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    // SIGINT is signal 2, so 128 + 2 = 130. SIGTERM is 15 and gives 143, SIGHUP is 1 and gives
    // 129.
    QTest::newRow("Ctrl+C") << SIGINT << 130 << "stopped by Ctrl+C (SIGINT).";
    QTest::newRow("SIGTERM") << SIGTERM << 143 << "stopped by SIGTERM.";
    QTest::newRow("SIGHUP") << SIGHUP << 129 << "stopped by SIGHUP (the terminal went away).";
  }
  void signalStopsTheCommand() {
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    s9::test::Pty pty;
    QProcess process;
    // Whatever this test inherited, the CLI starts with the default actions.
    process.setChildProcessModifier([] {
      // Runs in the child between fork and exec. An ignored signal stays ignored across exec, so
      // if the tests run under nohup the SIGHUP row would otherwise wait in vain. The :: is needed
      // because the row's variable hides the function's name.
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(s, SIG_DFL);
      }
    });
    Start(process, {"--port", pty.SlavePath(), "catalog"});
    // The catalog request has gone out; the sampler never answers.
    QCOMPARE(pty.Read(8).size(), 8u);
    // Sent only after the request has been read, so the signal meets a command that is waiting for
    // its reply and not a program still starting up.
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);

    const Run run = Finish(process);
    QCOMPARE(run.exitCode, exitCode);
    // The log on stdout tells that the receive was broken off, and stderr which signal did it.
    // That both appear shows that the command ended by itself and was not simply killed.
    QVERIFY2(run.out.startsWith("receive aborted by user!\n"), qPrintable(run.out));
    QCOMPARE(run.err, "s9link-cli: catalog: " + says + "\n");
  }

  // A signal the caller ignores (nohup) stays ignored: the command goes on.
  void ignoredHangupLeavesTheCommandRunning() {
    s9::test::Pty pty;
    QProcess process;
    // Sets up what nohup does: the ignored action is inherited through exec. The CLI has to leave
    // it in place and not install its own handler for SIGHUP over it.
    process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    Start(process, {"--port", pty.SlavePath(), "catalog"});
    QCOMPARE(pty.Read(8).size(), 8u);
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGHUP), 0);
    // The reply goes out after the hang-up signal, so the catalog can only be printed if the
    // command is still alive and reading.
    pty.Write(CatalogReply({{'S', {5, "KICK"}}}));

    const Run run = Finish(process);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QString("Programs:\nSamples:\n5:\"KICK\"\n"));
  }

  // The CLI on a pseudo-terminal, with the test answering as the sampler.
  void catalogOverASerialLine_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("38400") << QStringList{};
    QTest::newRow("57600, RTS/CTS") << QStringList{"--baud", "57600"};
    QTest::newRow("9600 --rtscts") << QStringList{"--baud=9600", "--rtscts"};
  }
  // A pseudo-terminal passes the bytes on whatever rate is set, so the rows show that the CLI
  // accepts each set of line options and still completes the exchange, not that the bits are timed
  // correctly.
  void catalogOverASerialLine() {
    QFETCH(QStringList, options);
    s9::test::Pty pty;
    QProcess process;
    Start(process, QStringList{"--port", pty.SlavePath()} + options + QStringList{"catalog"});

    const std::vector<uint8_t> request{0xF0, 0x47, 0x00, 0x03, 0x40, 0x00, 0x00, 0xF7};
    // The comparison takes in the whole request, so a changed byte fails here and not later as a
    // missing reply.
    QCOMPARE(pty.Read(request.size()), request);
    // The sample comes before the program in the reply while the expected text has the programs
    // first: the CLI sorts the entries by kind. The 5 is printed as sent and is not a position in
    // the list.
    pty.Write(CatalogReply({{'S', {5, "KICK"}}, {'P', {0, "PROG 1"}}}));

    const Run run = Finish(process);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QString("Programs:\n0:\"PROG 1\"\nSamples:\n5:\"KICK\"\n"));
    QCOMPARE(run.err, QString());
  }

  void lineThatGoesDeadEndsTheCommandWithOneClearLine() {
    s9::test::Pty pty;
    QProcess process;
    Start(process, {"--port", pty.SlavePath(), "catalog"});
    QCOMPARE(pty.Read(8).size(), 8u);
    // Closed only after the request has come through, so the line dies while the CLI waits for an
    // answer. The command must then end with an error of its own and not sit waiting for bytes.
    pty.CloseMaster();

    const Run run = Finish(process);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("s9link-cli: catalog: Serial port " + pty.SlavePath() +
                                " stopped working"),
             qPrintable(run.err));
    QCOMPARE(run.err.count('\n'), 1);
  }
};

// Gives the tests a QCoreApplication but no GUI, so they also run where there is no display.
QTEST_GUILESS_MAIN(CliTest)
#include "CliTest.moc"
