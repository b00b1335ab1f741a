// SPDX-License-Identifier: GPL-3.0-or-later
// The stored baud rate and options: first start, later starts, values of the
// wrong type, saving at close, and a store deleted while the program runs.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiHarness.h"

namespace {

// Runs the main form against a temporary settings store and compares three views of the same
// values: the widgets, the form's machine and options, and the stored keys. A test usually puts
// keys into the store, makes a form through the scripted dialog answers, triggers menu actions,
// closes the form and reads the store again. Forms made within one test share that store and those
// answers, so each new form stands for another run of the program. Keys have to be put before the
// form is made, because the values are checked as start-up left them.
const char kTips[] = "For connection tips, click \"Help\"...";

// Reads the menu's check mark, so a test can pair it with the option field behind it and notice
// when the two disagree.
bool Checked(const TFormMain& form, const char* item) {
  return Child<QAction>(form, item)->isChecked();
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private:
  // Replaced before every test function and data row, so no stored key carries over. The
  // assignment builds the new object before it destroys the old one.
  std::unique_ptr<TempSettings> settings_;
  // Outlives the forms of one test, so its counters add up across restarts while its recorded
  // dialogs show the latest one.
  DialogAnswers answers_;

 private slots:
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    answers_ = DialogAnswers();
  }

  void firstStartTakesTheDefaultsAndExplainsWhereSettingsAre() {
    auto form = answers_.MakeForm();
    const s9::Machine& m = form->machine();
    const s9::UserOptions& o = form->options();
    QCOMPARE(m.Baud(), 38400);
    QCOMPARE(Child<QComboBox>(*form, "ComboBoxBaudRate")->currentText(), QString("38400"));
    QVERIFY(Checked(*form, "MenuUseRightChanForStereoSamples") && o.send.useRightChannel);
    QVERIFY(Checked(*form, "MenuAutomaticallyRenameSample") && o.send.autoRename);
    QVERIFY(!Checked(*form, "MenuUseHWFlowControlBelow50000Baud") && !o.forceHardwareFlowControl);
    QVERIFY(!Checked(*form, "MenuMax12BitsPerSample") && !o.send.sendAs12Bits);

    const QStringList log = LogLines(*form);
    const QString location = TempSettings::Location();
    QCOMPARE(log.front(), "This app stores its settings in the file \"" + location +
                              "\". To delete settings, quit the app, open a terminal and type "
                              "the line below:");
    QVERIFY(log.contains("rm \"" + location + "\""));
    QVERIFY(log.contains("s9link is written by the s9link developers."));
    // On a first start the tips close the log; on later starts they are its only line.
    QCOMPARE(log.back(), QString(kTips));
    QVERIFY(answers_.messages.isEmpty());
    // The store now exists, so the next start is not a first one.
    QCOMPARE(TempSettings::Store().value("Version").toString(), QString("Version 2.4"));
  }

  void laterStartsShowOnlyTheConnectionTips() {
    // This form is dropped without close(), so the second start depends on start-up itself having
    // written the version.
    answers_.MakeForm();
    auto second = answers_.MakeForm();
    QCOMPARE(LogLines(*second), QStringList{kTips});

    // Any stored version will do; it is not compared with anything.
    TempSettings::Put("Version", "Version 0.1");
    auto third = answers_.MakeForm();
    QCOMPARE(LogLines(*third), QStringList{kTips});
  }

  void storedValuesAreRestoredAndTheOptionsSavedAtClose() {
    TempSettings::Put("Version", "Version 2.4");
    TempSettings::Put("Baud", 9600);
    TempSettings::Put("UseRightChan", 0);
    TempSettings::Put("AutoRename", 0);
    TempSettings::Put("ForceHWFlowControl", 1);
    TempSettings::Put("SendAs12Bits", 1);
    {
      auto form = answers_.MakeForm();
      const s9::Machine& m = form->machine();
      // Has to refer to the live options: the check after the triggers reads the flipped values
      // through this same reference.
      const s9::UserOptions& o = form->options();
      QCOMPARE(m.Baud(), 9600);
      QCOMPARE(Child<QComboBox>(*form, "ComboBoxBaudRate")->currentText(), QString("9600"));
      QVERIFY(!Checked(*form, "MenuUseRightChanForStereoSamples") && !o.send.useRightChannel);
      QVERIFY(!Checked(*form, "MenuAutomaticallyRenameSample") && !o.send.autoRename);
      QVERIFY(Checked(*form, "MenuUseHWFlowControlBelow50000Baud") && o.forceHardwareFlowControl);
      QVERIFY(Checked(*form, "MenuMax12BitsPerSample") && o.send.sendAs12Bits);
      // Start-up configured the port with the stored rate and option.
      QCOMPARE(form->port().Settings(), (s9::PortSettings{9600, true, false}));

      // Each item flips its own field, and the close stores them all.
      for (const char* item : {"MenuUseRightChanForStereoSamples", "MenuAutomaticallyRenameSample",
                               "MenuUseHWFlowControlBelow50000Baud", "MenuMax12BitsPerSample"}) {
        Child<QAction>(*form, item)->trigger();
      }
      // The stored 0, 0, 1, 1 have become on, on, off, off. Starting from values opposite to the
      // defaults shows that they were really read.
      QVERIFY(o.send.useRightChannel && o.send.autoRename && !o.forceHardwareFlowControl &&
              !o.send.sendAs12Bits);
      form->close();
    }
    // Opened after the form's scope has ended, so it reads what the closed form left behind. Baud
    // was not touched and must still be 9600.
    QSettings store = TempSettings::Store();
    QCOMPARE(store.value("Baud").toInt(), 9600);
    QCOMPARE(store.value("UseRightChan").toInt(), 1);
    QCOMPARE(store.value("AutoRename").toInt(), 1);
    QCOMPARE(store.value("ForceHWFlowControl").toInt(), 0);
    QCOMPARE(store.value("SendAs12Bits").toInt(), 0);
  }

  void theChosenPortIsUsedAgainAtTheNextStartWhileItExists() {
    {
      auto form = answers_.MakeForm();
      Child<QAction>(*form, "MenuGetCatalog")->trigger();
      QCOMPARE(answers_.portQuestions, 1);
      form->close();
    }
    QCOMPARE(TempSettings::Store().value("Port").toString(), QString("Virtual S950 (built-in)"));
    {
      auto form = answers_.MakeForm();
      Child<QAction>(*form, "MenuGetCatalog")->trigger();
      // The count is still 1 from the first run, so the stored port was taken without a question.
      QCOMPARE(answers_.portQuestions, 1);
      QCOMPARE(LogLines(*form).front(), QString("Programs:"));
    }

    // An adapter that is gone is not tried: the first command asks.
    TempSettings::Put("Port", "/dev/s9link-test-no-such-tty");
    auto form = answers_.MakeForm();
    QCOMPARE(form->port().Choice(), std::nullopt);
    Child<QAction>(*form, "MenuGetCatalog")->trigger();
    // One question from the first run and one from this command; the second run added none.
    QCOMPARE(answers_.portQuestions, 2);
    // The missing adapter is not offered as the preselected choice either.
    QCOMPARE(answers_.lastPreselected, std::nullopt);
  }

  // Each row stores one odd value; the last three columns are the settings expected after
  // start-up, with 38400, true and false as the defaults.
  void valuesOfTheWrongTypeReadAsTheirDefaults_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("useRightChan");
    QTest::addColumn<bool>("forceHWFlowControl");
    QTest::newRow("Baud as text") << "Baud" << QVariant("fast") << 38400 << true << false;
    // 99999999999 is above 2147483647, the largest 32-bit int, so it cannot be read as a baud rate
    // and the default stands.
    QTest::newRow("Baud out of range")
        << "Baud" << QVariant("99999999999") << 38400 << true << false;
    // Here 5 gives true, which is also the default; the -1 row below is the one that shows a
    // nonzero number counts as on, since its default is off.
    QTest::newRow("UseRightChan 5") << "UseRightChan" << QVariant(5) << 38400 << true << false;
    QTest::newRow("UseRightChan 0") << "UseRightChan" << QVariant(0) << 38400 << false << false;
    QTest::newRow("UseRightChan as text")
        << "UseRightChan" << QVariant("no") << 38400 << true << false;
    QTest::newRow("ForceHWFlowControl -1")
        << "ForceHWFlowControl" << QVariant(-1) << 38400 << true << true;
    // The word "true" is text, not a number, so the option keeps its default of off.
    QTest::newRow("ForceHWFlowControl as text")
        << "ForceHWFlowControl" << QVariant("true") << 38400 << true << false;
  }

  void valuesOfTheWrongTypeReadAsTheirDefaults() {
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(int, baud);
    QFETCH(bool, useRightChan);
    QFETCH(bool, forceHWFlowControl);
    TempSettings::Put("Version", "Version 2.4");
    TempSettings::Put(name, stored);
    auto form = answers_.MakeForm();
    // All three settings are checked in every row, so a bad value must not disturb its neighbours.
    QCOMPARE(form->machine().Baud(), baud);
    QCOMPARE(form->options().send.useRightChannel, useRightChan);
    QCOMPARE(form->options().forceHardwareFlowControl, forceHWFlowControl);
    QVERIFY(answers_.messages.isEmpty());
  }

  // The open dialog (files to send) and the save dialogs (programs, samples,
  // backups) start where the last of their kind was answered, also in the
  // next run; a stored folder that is gone is left out.
  void theLastFoldersAreKeptFromOneRunToTheNext() {
    // These folders must exist until the test ends, because a remembered folder that is missing is
    // not used.
    QTemporaryDir open;
    QTemporaryDir save;
    QTemporaryDir elsewhere;
    QTemporaryDir backups;
    TempSettings::Put("Version", "Version 2.4");
    TempSettings::Put("LastOpenFolder", open.path());
    TempSettings::Put("LastSaveFolder", save.path());
    {
      auto form = answers_.MakeForm();
      Child<QAction>(*form, "MenuPutSample")->trigger();
      QCOMPARE(answers_.lastOpenSetup->startFolder, open.path());
      answers_.savePath = elsewhere.filePath("akai_progs.prg");
      Child<QAction>(*form, "MenuGetPrograms")->trigger();
      // The dialog was set up before it was answered, so it still shows the stored folder; the
      // answer counts from the next dialog on.
      QCOMPARE(answers_.lastSaveSetup->startFolder, save.path());
      QVERIFY(QFileInfo::exists(*answers_.savePath));
      answers_.savePath.reset();
      // With no save path set, this request must leave the remembered folder at the last answered
      // one.
      Child<QAction>(*form, "MenuGetPrograms")->trigger();
      QCOMPARE(answers_.lastSaveSetup->startFolder, elsewhere.path());
      form->close();
    }
    QCOMPARE(TempSettings::Store().value("LastOpenFolder").toString(), open.path());
    QCOMPARE(TempSettings::Store().value("LastSaveFolder").toString(), elsewhere.path());
    {
      auto form = answers_.MakeForm();
      Child<QAction>(*form, "MenuGetPrograms")->trigger();
      QCOMPARE(answers_.lastSaveSetup->startFolder, elsewhere.path());
      // A backup is saved too: the next save opens beside its folder.
      answers_.folderAnswer = backups.filePath("first");
      Child<QAction>(*form, "MenuBackUpSampler")->trigger();
      QVERIFY(QFileInfo(backups.filePath("first")).isDir());
      Child<QAction>(*form, "MenuGetPrograms")->trigger();
      // The backup went into "first", and the folder remembered is its parent, not the backup
      // folder itself.
      QCOMPARE(answers_.lastSaveSetup->startFolder, backups.path());
      form->close();
    }
    QCOMPARE(TempSettings::Store().value("LastSaveFolder").toString(), backups.path());

    // "gone" is never created, so the dialog must get an empty start folder instead of this path.
    TempSettings::Put("LastOpenFolder", open.filePath("gone"));
    auto form = answers_.MakeForm();
    Child<QAction>(*form, "MenuPutSample")->trigger();
    QCOMPARE(answers_.lastOpenSetup->startFolder, QString());
  }

  void aStoreDeletedWhileRunningStaysDeleted() {
    {
      auto form = answers_.MakeForm();
      QVERIFY(QFile::exists(TempSettings::Location()));
      QVERIFY(QFile::remove(TempSettings::Location()));
      // Closing normally saves the options; here it must not bring the removed file back.
      form->close();
    }
    // Checked after the form is destroyed, so neither the close nor the destructor may have
    // written the file.
    QVERIFY(!QFile::exists(TempSettings::Location()));
    // The next start is a first start again.
    auto next = answers_.MakeForm();
    QVERIFY(LogLines(*next).front().startsWith("This app stores its settings in the file"));
  }
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
