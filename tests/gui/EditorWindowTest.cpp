// SPDX-License-Identifier: GPL-3.0-or-later
// The base of the editor windows against the built-in virtual S950 on a paced
// line: closing an editor while its command waits on the line stops the
// command and deletes the window only once the handler has returned; Escape in
// an editor stops the command and leaves the window; closing the main window
// while an editor's command runs waits for it too; an editor with edits asks
// "Discard changes?" before it closes, once its command has stopped; the menu
// opens a new editor at each click unless a command runs, and its keys do so
// from an editor too; each editor's failure boxes have the main window's icons.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "GuiHarness.h"
#include "core/sim/Fault.h"
#include "core/transfer/SampleDump.h"
#include "gui/EditorWindow.h"
#include "gui/TextConversions.h"
#include "gui/program/ProgramForm.h"
#include "gui/sample/SampParmsForm.h"
#include "gui/settings/OverallSettingsForm.h"

namespace {

const char kBusy[] = "Communications busy. Try Again...";
const char kStopAndQuit[] = "A transfer is running. Stop it and quit?";
// A close that waits for a command that never returns would hang the test;
// after this long the main loop is ended and the test fails.
constexpr int kHangGuardMs = 5000;
// A sample header message.
constexpr uint8_t kSampleHeaderFunction = 0x0A;

// An editor whose button receives the first sample of the sampler into a file.
class ReceivingEditor : public s9gui::EditorWindow {
 public:
  ReceivingEditor(const s9gui::EditorContext& context, QWidget* parent,
                  std::filesystem::path target)
      : EditorWindow(context, parent), target_(std::move(target)) {
    button = new QPushButton(QStringLiteral("Receive"), this);
    connect(button, &QPushButton::clicked, this, &ReceivingEditor::Receive);
  }

  // An editor may use what it was given up to its end, also when the main
  // window goes and takes its editors with it.
  ~ReceivingEditor() override { log().LogLine("editor closed"); }

  QPushButton* button = nullptr;
  // Called when the handler has come back from its command, still in its
  // window (which must not have been deleted under it).
  std::function<void()> onReturned;
  // The editor holds edits it has not sent or saved.
  bool edited = false;
  int commandsRun = 0;

 protected:
  bool HasUnsavedChanges() override { return edited; }

 private:
  void Receive() {
    ++commandsRun;
    RunCommand("Receive()",
               [&] { s9::GetSample(machine(), target_, 0, s9::ExistingFile::kReplace); });
    if (onReturned) {
      onReturned();
    }
  }

  std::filesystem::path target_;
};

}  // namespace

class EditorWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempSettings> settings_;
  DialogAnswers answers_;
  QTemporaryDir dir_;

  QString Target() const { return dir_.filePath("kick.wav"); }

  // An editor over a main window on a paced line, shown and ready.
  QPointer<ReceivingEditor> OpenEditor(TFormMain& form) {
    auto* editor = new ReceivingEditor(form.editorContext(), &form, s9gui::ToPath(Target()));
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor)) {
      qFatal("the editor did not show");
    }
    return editor;
  }

 private slots:
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    TempSettings::Put("Version", "Version 2.4");
    answers_ = DialogAnswers();
    QFile::remove(Target());  // a test before may have received it
  }

  void stoppingAnEditorsCommand_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("closing the editor") << true;
    QTest::newRow("Escape in the editor") << false;
  }

  void stoppingAnEditorsCommand() {
    QFETCH(bool, byClosing);
    TFormMain form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    QPointer<ReceivingEditor> editor = OpenEditor(form);
    bool handlerReturned = false;
    editor->onReturned = [&] { handlerReturned = true; };
    bool stayedUnderTheHandler = false;
    AtPacketToComputer(form, 3, [&] {
      if (byClosing) {
        editor->close();
      } else {
        QTest::keyClick(editor->button, Qt::Key_Escape);
      }
      stayedUnderTheHandler = !editor.isNull() && editor->isVisible();
    });
    QTest::mouseClick(editor->button, Qt::LeftButton);

    QVERIFY(stayedUnderTheHandler);
    QVERIFY(handlerReturned);
    QVERIFY(!editor.isNull());
    QVERIFY(LogLines(form).contains("receive aborted by user!"));
    QCOMPARE(form.machine().BusyCount(), 0);
    QVERIFY(!QFile::exists(Target()));
    QVERIFY(!QFile::exists(Target() + ".tmp"));
    QVERIFY(answers_.messages.isEmpty());
    if (byClosing) {
      // Closed and deleted from the event loop, once the handler is done.
      QTRY_VERIFY(editor.isNull());
    } else {
      QTest::qWait(0);
      QVERIFY(!editor.isNull() && editor->isVisible());
    }
  }

  void editsAreDiscardedOnlyWhenTheUserSaysSo_data() {
    QTest::addColumn<bool>("whileACommandRuns");
    QTest::newRow("nothing running") << false;
    QTest::newRow("closed while its command runs") << true;
  }

  // The question comes once no command of the editor runs: a command that
  // runs is stopped first.
  void editsAreDiscardedOnlyWhenTheUserSaysSo() {
    QFETCH(bool, whileACommandRuns);
    QStringList questions;
    PromptHooks hooks = answers_.DialogsRecordingQuestions(questions);
    TFormMain form(hooks, s9gui::VirtualLine::kPacedVirtualTime);
    QPointer<ReceivingEditor> editor = OpenEditor(form);
    editor->setWindowTitle("Some Editor");
    editor->edited = true;
    const QStringList asked{"Some Editor|Discard changes?"};
    if (whileACommandRuns) {
      bool askedWhileRunning = false;
      AtPacketToComputer(form, 3, [&] {
        editor->close();
        askedWhileRunning = !questions.isEmpty();
      });
      QTest::mouseClick(editor->button, Qt::LeftButton);
      QVERIFY(!askedWhileRunning);
      QVERIFY(LogLines(form).contains("receive aborted by user!"));
      QTRY_COMPARE(questions, asked);
    } else {
      QVERIFY(!editor->close());
      QCOMPARE(questions, asked);
    }
    // No: the window stays, and takes commands again.
    QTest::qWait(0);
    QVERIFY(!editor.isNull() && editor->isVisible());
    form.port().virtualSampler().SetObserver({});
    const int before = editor->commandsRun;
    QTest::mouseClick(editor->button, Qt::LeftButton);
    QCOMPARE(editor->commandsRun, before + 1);
    QVERIFY(QFile::exists(Target()));
    QCOMPARE(form.machine().BusyCount(), 0);

    // Yes: it closes.
    questions.clear();
    answers_.answerYes = true;
    editor->close();
    QCOMPARE(questions, asked);
    QTRY_VERIFY(editor.isNull());
    QVERIFY(answers_.messages.isEmpty());
  }

  void anEditorWithoutEditsClosesWithoutAsking() {
    TFormMain form(answers_.Dialogs(), s9gui::VirtualLine::kInstant);
    QPointer<ReceivingEditor> editor = OpenEditor(form);
    QVERIFY(editor->close());
    QTRY_VERIFY(editor.isNull());
    QVERIFY(answers_.messages.isEmpty());
  }

  // Closing the main window takes its editors with it: one with edits asks
  // first, and the main window stays while the answer is No.
  void closingTheMainWindowAsksForAnEditorsEdits() {
    QStringList questions;
    PromptHooks hooks = answers_.DialogsRecordingQuestions(questions);
    TFormMain form(hooks, s9gui::VirtualLine::kInstant);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPointer<ReceivingEditor> edited = OpenEditor(form);
    edited->setWindowTitle("Some Editor");
    edited->edited = true;
    QPointer<ReceivingEditor> untouched = OpenEditor(form);

    QVERIFY(!form.close());
    QCOMPARE(questions, QStringList{"Some Editor|Discard changes?"});
    QTest::qWait(0);
    QVERIFY(form.isVisible());
    QVERIFY(!edited.isNull() && edited->isVisible());
    QTRY_VERIFY(untouched.isNull() || !untouched->isVisible());

    questions.clear();
    answers_.answerYes = true;
    QVERIFY(!form.close());
    QTRY_VERIFY(edited.isNull());
    QVERIFY(form.isVisible());
    QVERIFY(form.close());
    QCOMPARE(questions, QStringList{"Some Editor|Discard changes?"});
    QVERIFY(answers_.messages.isEmpty());
  }

  // "Quit" (and its key) closes as the close button does: an editor's edits
  // are asked about first, and the main window stays while they are kept.
  void quitAsksForAnEditorsEditsAsTheCloseButtonDoes() {
    QStringList questions;
    PromptHooks hooks = answers_.DialogsRecordingQuestions(questions);
    TFormMain form(hooks, s9gui::VirtualLine::kInstant);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QPointer<ReceivingEditor> edited = OpenEditor(form);
    edited->setWindowTitle("Some Editor");
    edited->edited = true;

    form.findChild<QAction*>("MenuQuit")->trigger();
    QCOMPARE(questions, QStringList{"Some Editor|Discard changes?"});
    QTest::qWait(0);
    QVERIFY(form.isVisible());
    QVERIFY(!edited.isNull() && edited->isVisible());

    answers_.answerYes = true;
    form.findChild<QAction*>("MenuQuit")->trigger();
    QTRY_VERIFY(edited.isNull());
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_Q));
    QVERIFY(!form.isVisible());
    QCOMPARE(questions.size(), 2);
  }

  // A close that waited for a command, refused for an editor's edits: the
  // main window takes commands again.
  void aCloseKeptForAnEditorsEditsLeavesTheMainWindowWorking() {
    QStringList questions;
    PromptHooks hooks = answers_.DialogsRecordingQuestions(questions);
    // The transfer may stop; the edits are kept.
    hooks.yesNo = [&questions](const QString& caption, const QString& text) {
      questions << caption + "|" + text;
      return text == kStopAndQuit;
    };
    TFormMain form(hooks, s9gui::VirtualLine::kPacedVirtualTime);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPointer<ReceivingEditor> edited = OpenEditor(form);
    edited->setWindowTitle("Some Editor");
    edited->edited = true;
    QPointer<ReceivingEditor> receiving = OpenEditor(form);
    AtPacketToComputer(form, 3, [&] { form.close(); });
    QTest::mouseClick(receiving->button, Qt::LeftButton);
    QTRY_COMPARE(questions, (QStringList{"Akai S900/S950 (rs232)|" + QString(kStopAndQuit),
                                         "Some Editor|Discard changes?"}));
    QTest::qWait(0);
    QVERIFY(form.isVisible());
    QVERIFY(!edited.isNull() && edited->isVisible());

    form.port().virtualSampler().SetObserver({});
    Child<QAction>(form, "MenuGetCatalog")->trigger();
    QTRY_VERIFY(LogLines(form).contains("Samples:"));
    QCOMPARE(form.machine().BusyCount(), 0);
  }

  // After Yes to "Stop it and quit?".
  void closingTheMainWindowWaitsForAnEditorsCommand() {
    answers_.answerYes = true;
    TFormMain form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPointer<ReceivingEditor> editor = OpenEditor(form);
    bool handlerReturned = false;
    editor->onReturned = [&] { handlerReturned = true; };
    bool stayedUnderTheHandler = false;
    AtPacketToComputer(form, 3, [&] {
      form.close();
      stayedUnderTheHandler = form.isVisible();
    });
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(editor->button, Qt::LeftButton); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(kHangGuardMs);
    QCOMPARE(QApplication::exec(), 0);
    guard.stop();

    QVERIFY(stayedUnderTheHandler);
    QVERIFY(handlerReturned);
    // The main window closed once the editor's handler had returned, and took
    // its editor with it.
    QVERIFY(form.isHidden());
    QTRY_VERIFY(editor.isNull());
    QVERIFY(LogLines(form).contains("receive aborted by user!"));
    QCOMPARE(form.machine().BusyCount(), 0);
    QVERIFY(!QFile::exists(Target()));
  }

  void theMainWindowsEditorKeysWorkInAnEditor_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("Ctrl+F10") << QKeySequence(Qt::CTRL | Qt::Key_F10)
                              << "The program editor is not available yet.";
    QTest::newRow("Ctrl+F11") << QKeySequence(Qt::CTRL | Qt::Key_F11)
                              << "The sample parameter editor is not available yet.";
    QTest::newRow("Ctrl+F12") << QKeySequence(Qt::CTRL | Qt::Key_F12)
                              << "The overall settings editor is not available yet.";
  }

  // Another editor is asked for from the one the user works in, as from the
  // main window.
  void theMainWindowsEditorKeysWorkInAnEditor() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, message);
    TFormMain form(answers_.Dialogs(), s9gui::VirtualLine::kInstant);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPointer<ReceivingEditor> editor = OpenEditor(form);
    QApplication::setActiveWindow(editor);
    QVERIFY(QTest::qWaitForWindowActive(editor));
    editor->button->setFocus();
    QTest::keySequence(editor->button, key);
    QCOMPARE(answers_.messages, QStringList{message});
  }

  // An editor's box for a step that failed has the critical icon; one for a
  // step the user stopped, or for something refused, the warning icon: as
  // the main window's boxes.
  void anEditorsFailureBoxHasItsIcon_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("program editor: no program to load")
        << "program"
        << "empty sampler"
        << "no programs on machine!" << int{QMessageBox::Warning};
    QTest::newRow("sample editor: the send failed")
        << "sample"
        << "silence-after:0"
        << "Error in SendParmsToMachine(), " << int{QMessageBox::Critical};
    QTest::newRow("sample editor: the send stopped by the user")
        << "sample"
        << "stop"
        << "Error in SendParmsToMachine(), " << int{QMessageBox::Warning};
    QTest::newRow("settings editor: no catalog")
        << "settings"
        << "silence-after:0"
        << "Timeout receiving catalog!" << int{QMessageBox::Critical};
    QTest::newRow("settings editor: the defaults shown instead")
        << "settings"
        << "silence-after:0"
        << "Defaults loaded." << int{QMessageBox::Warning};
  }

  void anEditorsFailureBoxHasItsIcon() {
    QFETCH(QString, editor);
    QFETCH(QString, fault);
    QFETCH(QString, text);
    QFETCH(int, icon);
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.message = nullptr;  // the real boxes
    TFormMain form(std::move(dialogs), s9gui::VirtualLine::kInstant);
    s9::VirtualSampler& sampler = form.port().virtualSampler();
    const auto addFault = [&] {
      const std::optional<s9::Fault> parsed = s9::ParseFault(fault.toStdString());
      QVERIFY2(parsed.has_value(), qPrintable(fault));
      sampler.AddFault(*parsed);
    };
    if (editor == "program") {
      sampler = s9::VirtualSampler();
      QPointer<s9gui::TFormProgram> program =
          OpenFromMenu<s9gui::TFormProgram>(form, s9gui::EditorKind::kProgram,
                                            s9gui::ProgramEditorFactory(), "MenuMakeOrEditProgram");
      QTRY_VERIFY(program->IsOpened());
      Child<QAction>(*program, "MenuLoadFromMachine")->trigger();
    } else if (editor == "sample") {
      QPointer<s9gui::TFormEditSampParms> sample = OpenFromMenu<s9gui::TFormEditSampParms>(
          form, s9gui::EditorKind::kSampleParameters, s9gui::SampleParamsEditorFactory(),
          "MenuEditSampleParameters");
      auto* send = Child<QPushButton>(*sample, "ButtonSendOrSave");
      QTRY_VERIFY(send->isEnabled());
      if (fault == "stop") {
        AtRequestToSampler(form, kSampleHeaderFunction, [&] { form.machine().RequestAbort(); });
      } else {
        addFault();
      }
      send->click();
    } else {
      addFault();
      OpenFromMenu<s9gui::TFormOverallSettings>(form, s9gui::EditorKind::kOverallSettings,
                                                s9gui::OverallSettingsEditorFactory(),
                                                "MenuEditOverallSettings");
    }
    const auto boxOfText = [&]() -> QMessageBox* {
      for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
        if (box->isVisible() && box->text().startsWith(text)) {
          return box;
        }
      }
      return nullptr;
    };
    QTRY_VERIFY(boxOfText() != nullptr);
    QCOMPARE(int{boxOfText()->icon()}, icon);
    for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
      box->close();
    }
  }

  void theMenuOpensANewEditorAtEachClickUnlessACommandRuns() {
    auto form = answers_.MakeForm();
    QList<QPointer<s9gui::EditorWindow>> opened;
    form->SetEditorFactory(
        s9gui::EditorKind::kProgram, [&](const s9gui::EditorContext& context, QWidget* parent) {
          auto* editor = new ReceivingEditor(context, parent, s9gui::ToPath(Target()));
          opened << editor;
          return editor;
        });
    QAction* item = Child<QAction>(*form, "MenuMakeOrEditProgram");
    item->trigger();
    item->trigger();
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0] != opened[1]);
    for (const QPointer<s9gui::EditorWindow>& editor : opened) {
      QVERIFY(editor->isVisible() && editor->isWindow());
      QCOMPARE(editor->parent(), form.get());
      QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
    }
    QVERIFY(answers_.messages.isEmpty());

    s9::BusyScope busy(form->machine());
    item->trigger();
    QCOMPARE(opened.size(), 2);
    QCOMPARE(answers_.messages, QStringList{kBusy});
  }
};

QTEST_MAIN(EditorWindowTest)
#include "EditorWindowTest.moc"
