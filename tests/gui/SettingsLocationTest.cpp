// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings live, under the system's own rules rather than a test
// folder: $XDG_CONFIG_HOME/s9link/s9link.conf, named in the first-run note;
// and the values an earlier version kept under its old name, taken over once
// by a start that finds no store of its own, the old file left as it was.
//
// QSettings settles its folders at its first use, so XDG_CONFIG_HOME points
// at a temporary folder before the application starts (main below).
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiHarness.h"

namespace {

const char kTips[] = "For connection tips, click \"Help\"...";

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& text) {
  QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(text), text.size());
}

}  // namespace

class SettingsLocationTest : public QObject {
  Q_OBJECT

 public:
  explicit SettingsLocationTest(QString configHome) : configHome_(std::move(configHome)) {}

 private:
  QString configHome_;
  DialogAnswers answers_;

  QString Store() const { return configHome_ + "/s9link/s9link.conf"; }
  QString EarlierStore() const { return configHome_ + "/Marrowdale/Vantorel.conf"; }

 private slots:
  void init() {
    answers_ = DialogAnswers();
    QFile::remove(Store());
    QFile::remove(EarlierStore());
  }

  void theStoreIsTheProgramsOwnFileAndTheFirstRunNoteNamesIt() {
    QVERIFY(!configHome_.isEmpty());
    QCOMPARE(s9gui::TRegHelper(false).Location(), Store());
    auto form = answers_.MakeForm();
    QVERIFY(QFile::exists(Store()));
    const QStringList log = LogLines(*form);
    QCOMPARE(log.front(), "This app stores its settings in the file \"" + Store() +
                              "\". To delete settings, quit the app, open a terminal and type "
                              "the line below:");
    QVERIFY(log.contains("rm \"" + Store() + "\""));
    QVERIFY(log.contains("(or delete the file \"s9link.conf\" in a file manager)"));
    QVERIFY(!QFile::exists(EarlierStore()));
  }

  void anEarlierVersionsValuesAreTakenOverOnce() {
    // As an earlier version left it.
    const QByteArray earlier =
        "[General]\nAutoRename=0\nBaud=9600\nPort=Virtual S950 (built-in)\n"
        "SendAs12Bits=1\nVersion=Version 2.4\n";
    Write(EarlierStore(), earlier);
    {
      auto form = answers_.MakeForm();
      const s9::Machine& m = form->machine();
      const s9::UserOptions& o = form->options();
      QCOMPARE(m.Baud(), 9600);
      QCOMPARE(Child<QComboBox>(*form, "ComboBoxBaudRate")->currentText(), QString("9600"));
      QVERIFY(!o.send.autoRename && o.send.sendAs12Bits);
      QCOMPARE(form->port().Choice(), std::optional(s9gui::PortChoice::Virtual()));
      // Not a first run: the user has seen where the settings were.
      QCOMPARE(LogLines(*form), QStringList{kTips});
      QVERIFY(QFile::exists(Store()));
      form->machine().SetBaud(19200);
      form->close();
    }
    QCOMPARE(Contents(EarlierStore()), earlier);
    QSettings store(Store(), QSettings::IniFormat);
    QCOMPARE(store.value("Baud").toInt(), 19200);
    QCOMPARE(store.value("AutoRename").toInt(), 0);

    // The store of its own wins from now on, whatever the old file says.
    Write(EarlierStore(), "[General]\nBaud=1200\nVersion=Version 2.4\n");
    auto form = answers_.MakeForm();
    QCOMPARE(form->machine().Baud(), 19200);
  }

  void aMalformedOrEmptyEarlierStoreIsAFirstRun_data() {
    QTest::addColumn<QByteArray>("earlier");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a settings file") << QByteArray("[General\n\x01\x02=\n");
  }

  void aMalformedOrEmptyEarlierStoreIsAFirstRun() {
    QFETCH(QByteArray, earlier);
    Write(EarlierStore(), earlier);
    auto form = answers_.MakeForm();
    QCOMPARE(form->machine().Baud(), 38400);
    QVERIFY(LogLines(*form).front().startsWith("This app stores its settings in the file"));
    QCOMPARE(Contents(EarlierStore()), earlier);
  }
};

int main(int argc, char** argv) {
  QTemporaryDir configHome;
  if (!configHome.isValid()) {
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
  QApplication app(argc, argv);
  SettingsLocationTest test(configHome.path());
  return QTest::qExec(&test, argc, argv);
}

#include "SettingsLocationTest.moc"
