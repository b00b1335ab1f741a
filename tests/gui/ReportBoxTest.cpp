// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window shows of an operation's report: nothing for one that
// went through (unless asked), else one box with the headline and, under it,
// the reason.
#include <QtTest>

#include <stdexcept>

#include "GuiHarness.h"
#include "core/link/Frontend.h"
#include "core/link/SerialPort.h"
#include "core/op/Operation.h"

using s9gui::CommandRunner;

// Runs the main window's report and command handling against a form whose dialogs are replaced by
// recorded answers, so each box appears as a string in a list the tests can compare. One
// table-driven test feeds outcome, headline and reason to ShowReport and expects an exact list of
// boxes; another does the same on a closed form. The last one goes a step earlier, running a
// command that throws and checking the failure text the runner keeps for such a box. The two
// metatype declarations let the enums travel through the QTest tables.
Q_DECLARE_METATYPE(s9::Outcome)
Q_DECLARE_METATYPE(CommandRunner::WhenDone)

class ReportBoxTest : public QObject {
  Q_OBJECT

 private:
  // Qt Test uses one object for all the tests, so init() replaces this for each of them; the new
  // settings are built before the old ones are destroyed.
  std::unique_ptr<TempSettings> settings_;

 private slots:
  // Qt Test calls this before each test function and again for each data row. A failed check here
  // keeps that test from running.
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
  }

  void showsTheHeadlineAndTheReason_data() {
    // QFETCH finds the columns by these names and types, and each row must stream its values in
    // this order.
    QTest::addColumn<s9::Outcome>("outcome");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<CommandRunner::WhenDone>("whenDone");
    QTest::addColumn<QStringList>("boxes");
    const auto quiet = CommandRunner::WhenDone::kQuiet;
    const auto show = CommandRunner::WhenDone::kShow;
    QTest::newRow("done") << s9::Outcome::kDone << "Sent."
                          << "" << quiet << QStringList{};
    QTest::newRow("done, asked for") << s9::Outcome::kDone << "Sent."
                                     << "" << show << QStringList{"Sent."};
    // Headline and reason are joined by one newline into a single box, even with kQuiet: only a
    // kDone outcome is silenced by it.
    QTest::newRow("failed") << s9::Outcome::kFailed << "Failed to send file"
                            << "The sampler did not answer." << quiet
                            << QStringList{"Failed to send file\nThe sampler did not answer."};
    QTest::newRow("partial") << s9::Outcome::kPartial << "Some files were not sent."
                             << "b.wav: the sampler's memory is full." << show
                             << QStringList{
                                    "Some files were not sent.\n"
                                    "b.wav: the sampler's memory is full."};
    // With one part empty, the other stands alone, without a stray newline before or after it.
    QTest::newRow("refused, reason only") << s9::Outcome::kRefused << ""
                                          << "Communications busy. Try Again..." << quiet
                                          << QStringList{"Communications busy. Try Again..."};
    QTest::newRow("stopped, headline only")
        << s9::Outcome::kStopped << "The backup was stopped."
        << "" << quiet << QStringList{"The backup was stopped."};
    // A box without a word in it would only puzzle the user.
    QTest::newRow("failed, nothing to say") << s9::Outcome::kFailed << ""
                                            << "" << quiet << QStringList{};
  }

  void showsTheHeadlineAndTheReason() {
    QFETCH(s9::Outcome, outcome);
    QFETCH(QString, headline);
    QFETCH(QString, reason);
    QFETCH(CommandRunner::WhenDone, whenDone);
    QFETCH(QStringList, boxes);
    DialogAnswers answers;
    auto form = answers.MakeForm();
    // Drops whatever building the form recorded, so the comparison below counts only the boxes of
    // ShowReport.
    answers.messages.clear();
    s9::OperationReport report;
    report.outcome = outcome;
    report.headline = headline.toStdString();
    report.reason = reason.toStdString();
    CommandRunner::ShowReport(*form, report, whenDone);
    QCOMPARE(answers.messages, boxes);
  }

  void saysNothingOnceTheWindowIsClosing() {
    // A box would only flash up as the window goes.
    DialogAnswers answers;
    auto form = answers.MakeForm();
    form->show();
    // close() returns true only if the form accepted the close; otherwise the test would go on
    // with an open window.
    QVERIFY(form->close());
    answers.messages.clear();
    s9::OperationReport report;
    report.outcome = s9::Outcome::kFailed;
    report.headline = "Failed to send file";
    CommandRunner::ShowReport(*form, report);
    QVERIFY(answers.messages.isEmpty());
  }

  void theFailureIsWhatTheExceptionSaid_data() {
    QTest::addColumn<bool>("portError");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("failure");
    QTest::newRow("a port error") << true << "No serial port was chosen."
                                  << "No serial port was chosen.";
    // Of a text on several lines the last one with words is kept, trimmed: the blank rest after
    // the final line break is passed over and "  disk full  " becomes "disk full".
    QTest::newRow("another exception, on lines")
        << false << "the file could not be read:\r\n  disk full  \r\n"
        << "disk full";
  }

  // The reason a failure box gives under its headline is what ended the
  // command, not whatever the command logged last.
  void theFailureIsWhatTheExceptionSaid() {
    QFETCH(bool, portError);
    QFETCH(QString, what);
    QFETCH(QString, failure);
    DialogAnswers answers;
    auto form = answers.MakeForm();
    CommandRunner& runner = form->runner();
    // The exception must not leave Run: it comes back as kFailed, with its text kept in Failure().
    // The line logged first proves that the log is not the source.
    const auto outcome = runner.Run(*form, "Step()", [&] {
      form->LogLine("a line before the failure");
      if (portError) {
        throw s9::PortError(what.toStdString());
      }
      throw std::runtime_error(what.toStdString());
    });
    QCOMPARE(outcome, CommandRunner::Outcome::kFailed);
    QCOMPARE(runner.Failure(), failure);
    QCOMPARE(CommandRunner::FailureText("Can't get catalog!", runner.Failure()),
             "Can't get catalog!\n" + failure);
    // The next command starts with nothing to say.
    QCOMPARE(runner.Run(*form, "Step()", [&] { form->LogLine("done"); }),
             CommandRunner::Outcome::kRanThrough);
    // A run that went through leaves an empty failure, so an old reason cannot turn up under a
    // later headline.
    QCOMPARE(runner.Failure(), QString());
  }
};

QTEST_MAIN(ReportBoxTest)
#include "ReportBoxTest.moc"
