// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every window of the desktop application offscreen into PNG files, so
// that their look can be reviewed without a display:
//
//   ctest -R gui.RenderWindows   (files in <build>/tests/gui/windows/)
//
// The main window is shown in the states a user meets: the first start, the
// list of samples, a receive in progress (also at 1024x600), the menu, and the
// dialogs ("About" and "Help" among them).
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <optional>

#include "GuiHarness.h"
#include "gui/PortChooserDialog.h"
#include "gui/Texts.h"
#include "gui/program/ListBoxForm.h"
#include "gui/program/ProgramForm.h"
#include "gui/sample/SampParmsForm.h"
#include "gui/settings/OverallSettingsForm.h"

namespace {

QString OutputFolder() {
  return QCoreApplication::applicationDirPath() + "/windows";
}

void Save(QWidget& widget, const QString& name) {
  widget.show();
  QVERIFY(QTest::qWaitForWindowExposed(&widget));
  const QString path = OutputFolder() + '/' + name + ".png";
  QVERIFY2(widget.grab().save(path), qPrintable(path));
  QVERIFY(QFileInfo(path).size() > 0);
}

// Grabs the main window in the middle of a transfer.
class FormDuringTransfer : public TFormMain {
 public:
  using TFormMain::TFormMain;
  std::size_t grabAt = 0;
  QPixmap grabbed;

  void TransferProgress(std::size_t done, std::size_t total) override {
    TFormMain::TransferProgress(done, total);
    if (done == grabAt) {
      grabbed = grab();
    }
  }
};

}  // namespace

class RenderWindows : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempSettings> settings_;
  DialogAnswers answers_;

 private slots:
  void initTestCase() { QVERIFY(QDir().mkpath(OutputFolder())); }

  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    answers_ = DialogAnswers();
  }

  void mainWindowAtFirstStart() {
    auto form = answers_.MakeForm();
    Save(*form, "main-first-start");
  }

  void mainWindowWithTheSamplesListed() {
    auto form = answers_.MakeForm();
    Child<QAction>(*form, "MenuGetSample")->trigger();
    Save(*form, "main-samples-listed");
  }

  void mainWindowWithTheCatalog() {
    auto form = answers_.MakeForm();
    Child<QAction>(*form, "MenuGetCatalog")->trigger();
    Save(*form, "main-catalog");
  }

  void mainWindowReceiving() {
    QTemporaryDir dir;
    answers_.savePath = dir.filePath("kick.wav");
    FormDuringTransfer form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    form.grabAt = 30;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Child<QAction>(form, "MenuGetSample")->trigger();
    auto* list = Child<QListWidget>(form, "ListBox1");
    list->setCurrentRow(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(!form.grabbed.isNull());
    QVERIFY(form.grabbed.save(OutputFolder() + "/main-receiving.png"));
    Save(form, "main-received");
  }

  void help() {
    auto form = answers_.MakeForm();
    Child<QAction>(*form, "MainMenuHelp")->trigger();
    Save(*Child<QDialog>(*form, "HelpDialog"), "help");
  }

  void aboutDialog() {
    auto form = answers_.MakeForm();
    Child<QAction>(*form, "MenuAbout")->trigger();
    Save(*Child<QDialog>(*form, "AboutDialog"), "about");
  }

  void mainMenu() {
    auto form = answers_.MakeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* menu = Child<QMenu>(*form, "S9001");
    menu->popup(form->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(menu->grab().save(OutputFolder() + "/main-menu.png"));
    menu->close();
  }

  void programEditor() {
    // As "Make/Edit Program" opens it on the virtual S950's three samples,
    // then with 32 keygroups laid out by Drumify and two of them selected.
    auto form = answers_.MakeForm();
    s9gui::TFormProgram* editor = OpenFromMenu<s9gui::TFormProgram>(
        *form, s9gui::EditorKind::kProgram, s9gui::ProgramEditorFactory(), "MenuMakeOrEditProgram");
    QTRY_VERIFY(editor->IsOpened());
    Child<QComboBox>(*editor, "ComboBoxProgNames")->hidePopup();
    Save(*editor, "program-editor-3");

    auto* add = Child<QPushButton>(*editor, "ButtonAddKg");
    while (add->isEnabled()) {
      add->click();
    }
    Child<QAction>(*editor, "MenuSelectAll")->trigger();
    Child<QAction>(*editor, "MenuDrumify")->trigger();
    Child<QAction>(*editor, "MenuClearSelected")->trigger();
    auto* grid = Child<QTableView>(*editor, "SG");
    for (const int row : {1, 2}) {
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                        grid->visualRect(grid->model()->index(row, 4)).center());
    }
    Save(*editor, "program-editor-32");
  }

  void programPicker() {
    // As "Load Program" lists the virtual S950's programs.
    auto form = answers_.MakeForm();
    s9gui::TFormListBox picker(form.get(), form.get());
    picker.SetCaptionText("Load Program");
    picker.AddItem("DEMO KIT", 0);
    picker.AddItem("PAD", 1);
    Save(picker, "program-picker");
  }

  void overallSettingsEditor() {
    // As "Edit Overall Settings" opens it on the virtual S950.
    auto form = answers_.MakeForm();
    s9gui::TFormOverallSettings* editor = OpenFromMenu<s9gui::TFormOverallSettings>(
        *form, s9gui::EditorKind::kOverallSettings, s9gui::OverallSettingsEditorFactory(),
        "MenuEditOverallSettings");
    QTRY_VERIFY(Child<QPushButton>(*editor, "ButtonSend")->isEnabled());
    Child<QComboBox>(*editor, "ComboBoxProgNames")->hidePopup();
    Save(*editor, "overall-settings");
  }

  void sampleParametersEditor() {
    // As "Edit Sample Parameters" shows the virtual S950's looped demo sample
    // once its waveform has been received: the markers, the loop and the splice.
    auto form = answers_.MakeForm();
    s9gui::TFormEditSampParms* editor = OpenFromMenu<s9gui::TFormEditSampParms>(
        *form, s9gui::EditorKind::kSampleParameters, s9gui::SampleParamsEditorFactory(),
        "MenuEditSampleParameters");
    QTRY_VERIFY(Child<QPushButton>(*editor, "ButtonSendOrSave")->isEnabled());
    auto* names = Child<QComboBox>(*editor, "ComboBoxSampNames");
    names->hidePopup();
    names->setCurrentIndex(1);
    emit names->activated(1);
    QTRY_COMPARE(Child<QLabel>(*editor, "LabelSampleLength")->text(),
                 QString("Sample Length: 8000"));
    QTest::mouseClick(Child<QPushButton>(*editor, "ButtonShowWaveform"), Qt::LeftButton);
    Save(*editor, "sample-parameters");
  }

  void portChooser() {
    s9gui::PortChooserDialog dialog(s9gui::PortChoice::Virtual());
    Save(dialog, "port-chooser");
  }

  void portChooserWithMidiLines() {
    const auto lines = [] {
      return std::vector<s9::midi::MidiLineInfo>{
          {"hw:1,0,0", "UM-ONE, UM-ONE MIDI 1 (hw:1,0,0)"},
          {"jack:s9link-sim", "JACK client s9link-sim (jack:s9link-sim)"}};
    };
    s9gui::PortChooserDialog dialog(s9gui::PortChoice::Midi("hw:1,0,0", 3), nullptr, lines);
    Save(dialog, "port-chooser-midi");
  }

  void mainWindowOnAMidiLine() {
    FakeMidiLine line;
    answers_.portAnswer = s9gui::PortChoice::Midi("hw:1,0,0", 1);
    auto form = answers_.MakeForm();
    form->port().SetMidiOpener(line.Opener());
    Child<QAction>(*form, "MenuGetCatalog")->trigger();
    Save(*form, "main-midi-line");
    form.reset();
  }

  void messageBoxes() {
    // The busy guard's box and a failure's, as the main window shows them.
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.message = nullptr;  // the real boxes
    TFormMain form(std::move(dialogs), s9gui::VirtualLine::kInstant);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    std::optional<s9::BusyScope> busy(std::in_place, form.machine());
    Child<QAction>(form, "MenuGetCatalog")->trigger();
    Save(*Child<QMessageBox>(form, "BusyAnswer"), "message-busy");
    busy.reset();
    answers_.portAnswer.reset();
    Child<QAction>(form, "MenuGetCatalog")->trigger();
    for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
      if (box->isVisible() && box->objectName().isEmpty()) {
        Save(*box, "message-failure");
      }
    }
  }

  void mainWindowAt1024x600WhileReceiving() {
    // The Stop button beside the progress bar, on a small screen's window.
    QTemporaryDir dir;
    answers_.savePath = dir.filePath("kick.wav");
    FormDuringTransfer form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    form.grabAt = 30;
    form.resize(1024, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Child<QAction>(form, "MenuGetSample")->trigger();
    auto* list = Child<QListWidget>(form, "ListBox1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(!form.grabbed.isNull());
    QVERIFY(form.grabbed.save(OutputFolder() + "/main-receiving-1024x600.png"));
  }
};

QTEST_MAIN(RenderWindows)
#include "RenderWindows.moc"
