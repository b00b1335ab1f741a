// SPDX-License-Identifier: GPL-3.0-or-later
// The windows in the user's language: s9link's translation is taken from the
// first folder that has one for the locale, Qt's from its own folder, and the
// texts stay as written where there is none. The translation is made here
// with lrelease from a small .ts file.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "GuiHarness.h"
#include "gui/Texts.h"
#include "gui/Translations.h"

namespace {

// Two texts of the main window, one from each kind of context.
const char kGermanTs[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>s9link</name>
<message><source>For connection tips, click "Help"...</source>
<translation>Tipps zum Anschluss: auf „Hilfe“ klicken …</translation></message>
</context>
<context><name>s9gui::TFormMain</name>
<message><source>Help</source><translation>Hilfe</translation></message>
</context>
</TS>
)";

// Compiles `ts` into `qm` with lrelease.
bool Release(const QString& ts, const QString& qm) {
  QProcess lrelease;
  lrelease.start(QStringLiteral(S9_LRELEASE), {ts, "-qm", qm});
  return lrelease.waitForFinished(30000) && lrelease.exitCode() == 0 && QFile::exists(qm);
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempSettings> settings_;
  DialogAnswers answers_;
  QTemporaryDir empty_;
  QTemporaryDir folder_;

  static void RemoveTranslators() {
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }

 private slots:
  void initTestCase() {
    QFile ts(folder_.filePath("s9link_de.ts"));
    QVERIFY(ts.open(QIODevice::WriteOnly));
    ts.write(kGermanTs);
    ts.close();
    QVERIFY(Release(ts.fileName(), folder_.filePath("s9link_de.qm")));
  }

  void init() {
    settings_ = std::make_unique<TempSettings>();
    TempSettings::Put("Version", "Version 2.4");
    answers_ = DialogAnswers();
  }

  void cleanup() { RemoveTranslators(); }

  void theFirstFolderWithATranslationForTheLocaleIsUsed() {
    s9gui::InstallTranslations(*QCoreApplication::instance(), QLocale(QLocale::German),
                               {empty_.path(), folder_.path()});
    auto form = answers_.MakeForm();
    QCOMPARE(Child<QAction>(*form, "MainMenuHelp")->text(), QString("Hilfe"));
    QCOMPARE(LogLines(*form), QStringList{"Tipps zum Anschluss: auf „Hilfe“ klicken …"});
    // A text the translation leaves out stays as written.
    QCOMPARE(Child<QAction>(*form, "MenuClear")->text(), QString("Clear"));
  }

  void withoutATranslationTheTextsStayAsWritten() {
    s9gui::InstallTranslations(*QCoreApplication::instance(), QLocale(QLocale::French),
                               {empty_.path(), folder_.path()});
    auto form = answers_.MakeForm();
    QCOMPARE(Child<QAction>(*form, "MainMenuHelp")->text(), QString("Help"));
    QCOMPARE(LogLines(*form), QStringList{"For connection tips, click \"Help\"..."});
  }

  // Where an installed program looks: share/s9link/translations beside its
  // bin folder first.
  void theInstalledFolderComesFirst() {
    const QStringList folders = s9gui::TranslationFolders();
    QVERIFY(!folders.isEmpty());
    QCOMPARE(folders.front(), QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              "/../share/s9link/translations"));
  }
};

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
