// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's backup and restore boxes against the built-in virtual
// S950: each says what happened and why, from what the command found, not
// from whatever the log showed last.
#include <QAction>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "GuiHarness.h"
#include "core/link/Protocol.h"
#include "core/sim/Fault.h"
#include "core/sim/VirtualSampler.h"
#include "gui/main/MainForm.h"

using s9gui::TFormMain;

namespace {

void Trigger(const TFormMain& form, const char* item) {
  Child<QAction>(form, item)->trigger();
}

}  // namespace

class BackupBoxesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempSettings> settings_;
  DialogAnswers answers_;

 private slots:
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    answers_ = DialogAnswers();
  }

  // The catalog read before the restore's question does not come: the box
  // says so with the catalog's own reason, and nothing is asked or sent.
  void aRestoreWhoseCatalogDoesNotComeSaysWhy() {
    QTemporaryDir dir;
    auto form = answers_.MakeForm();
    answers_.folderAnswer = dir.filePath("b");
    Trigger(*form, "MenuBackUpSampler");
    QCOMPARE(answers_.messages, QStringList());

    form->port().virtualSampler().AddFault({s9::FaultKind::kNoReply, s9::kFuncRequestCatalog, 0});
    answers_.answerYes = true;
    form->port().virtualPort().ClearSentBytes();
    Trigger(*form, "MenuRestoreBackup");
    QCOMPARE(answers_.messages,
             QStringList{"The sampler's catalog could not be read: nothing was restored.\n"
                         "timeout receiving catalog!"});
    // The sampler holds what it held.
    QCOMPARE(form->port().virtualSampler().Samples().size(), std::size_t{3});
    QCOMPARE(form->machine().BusyCount(), 0);
  }

  // A restore that does not get everything across: the box's headline, and
  // the summary's last sentence as its reason.
  void aRestoreThatFailsGivesTheSummarysReason() {
    QTemporaryDir dir;
    auto form = answers_.MakeForm();
    answers_.folderAnswer = dir.filePath("b");
    Trigger(*form, "MenuBackUpSampler");
    QCOMPARE(answers_.messages, QStringList());

    // Packet 2 of the first sample is refused at every transmission of both
    // attempts.
    form->port().virtualSampler().AddFault({s9::FaultKind::kNakPacket, 2, 6});
    answers_.answerYes = true;
    Trigger(*form, "MenuRestoreBackup");
    QCOMPARE(answers_.messages.size(), 2);  // the question, then the box
    QVERIFY2(answers_.messages[1].startsWith("The backup was not restored whole.\n"),
             qPrintable(answers_.messages[1]));
    QCOMPARE(answers_.messages[1].section('\n', 1),
             QString("the restore is incomplete; not sent: sample 0 \"KICK\"."));
    QCOMPARE(LogLines(*form).last(), answers_.messages[1].section('\n', 1));
  }
};

QTEST_MAIN(BackupBoxesTest)
#include "BackupBoxesTest.moc"
