#include <QPlainTextEdit>
#include <QtTest>

#include "gui/MainForm.h"

class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void captionAndEmptyReadOnlyLog() {
    TFormMain form;
    QCOMPARE(form.windowTitle(), QString("Akai S900/S950 (rs232) Version 2.4"));
    QVERIFY(form.logPane()->isReadOnly());
    QVERIFY(form.logPane()->toPlainText().isEmpty());
  }

  void logLineAppendsLatin1Lines() {
    TFormMain form;
    form.LogLine("Programs:");
    form.LogLine("0:\"CAF\xC9\"");
    QCOMPARE(form.logPane()->toPlainText(), QString::fromUtf8("Programs:\n0:\"CAFÉ\""));
  }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
