// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor opened by "Make/Edit Program" on the built-in virtual
// S950: what it shows when it opens, its menus and shortcuts, which buttons
// are enabled when, Ctrl + click, dragging a row by its title, typing into a
// cell, the tools and the keygroup clipboard through the real clipboard, and
// the commands that load and send programs and keep them in .prg files, with
// their dialogs and the list picker, the question before a program is deleted
// from a file, the question before edits are dropped, and a change of port
// taking the old sampler's programs from the name box. The rules behind
// them are the core's and are tested there.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "GuiHarness.h"
#include "core/codec/S9utils.h"
#include "core/program/KeygroupGrid.h"
#include "core/program/Program.h"
#include "gui/program/KeygroupTableView.h"
#include "gui/program/ListBoxForm.h"
#include "gui/program/ProgramForm.h"

using s9gui::KeygroupTableView;
using s9gui::TFormProgram;

namespace {

// The clipboard text expected when row 0 is copied from a freshly opened editor;
// aKeygroupGoesThroughTheClipboard compares it whole. Commas part the fields, so a name that holds
// a comma has to be quoted. KICK stands twice because the soft and the loud sample of the first
// keygroup are the same.
const char kDemoKick[] =
    "83059138S950,KICK,99,0,0,0,0,+0C,+8G,0,80,99,30,255,128,10,50,0,0,30,0,0,99,64,42,0,0,50,0,"
    "20,20,20,20,64,KICK,99,0,0,0,0,0,0,1,0,1";

// A number in the core's grid, to be passed through ViewColumn() before it reaches the view: 9
// there is view column 8. The tests use it as a plain numeric cell to type into, and read it back
// as Keygroup::attack after a send.
constexpr int kAttackColumn = 9;

// The view's column of a column of the core's grid.
int ViewColumn(int gridColumn) {
  // The core's column 1 is the view's column 0. The helpers Cell() and SetCurrent() convert by
  // themselves, so they take the core's number; converting twice would land one column too far
  // left.
  return gridColumn - 1;
}

}  // namespace

// Qt Test runs the private slots below as tests, and a slot with a matching _data slot once for
// each row of that table. init() and cleanup() run around each such run, so no test sees the
// window, the settings or the answers of another. The tests drive real widgets, found by object
// name through Child(), then compare the widgets with the editor's model, the sampler's memory or
// the file written.
class ProgramEditorTest : public QObject {
  Q_OBJECT

 private:
  // Declared first and so destroyed last: the answers and the main window go before the temporary
  // settings do.
  std::unique_ptr<TempSettings> settings_;
  // Stands in for the user at the dialogs. A test sets answerYes, portAnswer, savePath or
  // openPaths before it starts a command, and afterwards reads messages, lastSaveSetup or
  // lastOpenSetup. The messages pile up, so a test that checks several steps clears them in
  // between.
  DialogAnswers answers_;
  // Owns the editors as their Qt parent. A test that needs other hooks or another line timing
  // assigns a new window, and must do so before Open(), because replacing the window destroys the
  // editors opened from the old one.
  std::unique_ptr<TFormMain> form_;

  // Opens the editor through the main window's menu and waits until it has
  // laid out its first keygroups.
  QPointer<TFormProgram> Open() {
    // The editor deletes itself when closed, so a QPointer is kept: it turns null at that moment,
    // which the closing tests wait for, where a plain pointer would dangle.
    QPointer<TFormProgram> pointer =
        OpenFromMenu<TFormProgram>(*form_, s9gui::EditorKind::kProgram,
                                   s9gui::ProgramEditorFactory(), "MenuMakeOrEditProgram");
    TFormProgram* editor = pointer.data();
    // Opening goes on in the event loop after the menu item returns, so the rows and the name box
    // can be relied on only once IsOpened() holds. The helper returns a value, which rules out
    // QVERIFY with its plain return; qFatal ends the whole run instead.
    if (!QTest::qWaitFor([&] { return pointer->IsOpened(); })) {
      qFatal("the program editor did not open");
    }
    // The list of the sampler's programs drops down by itself; close it.
    Child<QComboBox>(*editor, "ComboBoxProgNames")->hidePopup();
    // Shortcuts and QApplication::focusWidget() work only in the active window, and Press() and
    // the typing in the tests depend on both. Opening a second editor moves the activation to that
    // one.
    QApplication::setActiveWindow(editor);
    if (!QTest::qWaitForWindowActive(editor)) {
      qFatal("the program editor is not active");
    }
    return pointer;
  }

  static KeygroupTableView* Grid(TFormProgram& editor) {
    return Child<KeygroupTableView>(editor, "SG");
  }

  // Reads the model, not the screen: text still being typed in an open cell does not show here
  // until the cell is committed. Several tests use this to tell a pending entry from an entered
  // one.
  static QString Cell(TFormProgram& editor, int row, int gridColumn) {
    QAbstractItemModel* model = Grid(editor)->model();
    return model->data(model->index(row, ViewColumn(gridColumn))).toString();
  }

  // The row title as the model gives it: the row number counted from 1, followed by " (selected)"
  // while the keygroup is selected. Row 2 thus reads "3" or "3 (selected)".
  static QString Title(TFormProgram& editor, int row) {
    return Grid(editor)->model()->headerData(row, Qt::Vertical).toString();
  }

  // Moves the current cell, which the commands that remove, copy and paste a keygroup go by. It is
  // separate from the selection kept in the core's grid, which tests change through SetSelected()
  // or by clicks.
  static void SetCurrent(TFormProgram& editor, int row, int gridColumn) {
    KeygroupTableView* grid = Grid(editor);
    grid->setCurrentIndex(grid->model()->index(row, ViewColumn(gridColumn)));
  }

  // QTest offers a key to the window's shortcuts before the widget gets it, so sending to the grid
  // reaches the menu commands also while a cell is being typed into. Keys meant for the cell
  // itself go to QApplication::focusWidget() instead.
  static void Press(TFormProgram& editor, QKeyCombination key) {
    QTest::keyClick(Grid(editor), key.key(), key.keyboardModifiers());
  }

  // Writes a program straight into the sampler's memory without going through the editor. The
  // keygroup count goes both into the header and into the size of the vector, so the two agree.
  // Numbers start at 0. A failing QVERIFY leaves just this helper: the test is marked failed but
  // its caller runs on.
  static void StoreProgram(s9::VirtualSampler& sampler, int number, const char* name,
                           int keygroups) {
    s9::ProgramHeader header;
    s9::HeaderLoadDefaults(header, keygroups);
    s9::CopyName(name, header.name);
    s9::Keygroup kg;
    s9::KeygroupLoadDefaults(kg);
    s9::CopyName("KICK", kg.softName);
    s9::CopyName("KICK", kg.loudName);
    QVERIFY(sampler.SetProgram(number, header,
                               std::vector<s9::Keygroup>(static_cast<std::size_t>(keygroups), kg)));
  }

  // Gives null when no picker is on the screen. Visibility is checked because a picker that was
  // dismissed can still be a child of the editor until it is deleted.
  static s9gui::TFormListBox* VisiblePicker(TFormProgram& editor) {
    for (s9gui::TFormListBox* picker : editor.findChildren<s9gui::TFormListBox*>()) {
      if (picker->isVisible()) {
        return picker;
      }
    }
    return nullptr;
  }

  // Acts on the picker once it shows (it waits in a loop of its own).
  void AtPicker(TFormProgram& editor, std::function<void(s9gui::TFormListBox&)> act) {
    // Has to be called before the command that opens the picker: that command does not return
    // until the picker is gone, so only a timer running in the picker's own loop can act on it. If
    // no picker comes, the timer keeps polling until the editor, its parent, is destroyed.
    auto* poll = new QTimer(&editor);
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, poll, [poll, &editor, act] {
      if (s9gui::TFormListBox* picker = VisiblePicker(editor)) {
        // Stopped before act runs, since act may let events through and a second tick would find
        // the same picker again. The timer is deleted later and not at once because this code is
        // running from its own signal.
        poll->stop();
        poll->deleteLater();
        act(*picker);
      }
    });
    poll->start();
  }

  // The item's rectangle is in the coordinates of the list's viewport, and the viewport is also
  // the widget that receives the mouse, so the click goes there and not to the list. A single
  // click is enough to pick; the row counts from 0.
  static void ClickItem(s9gui::TFormListBox& picker, int row) {
    QListWidget* list = picker.ListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }

 private slots:
  // Runs before each test and before each row of a data table. The temporary settings exist before
  // the main window is built, and the answers are set back to their defaults, under which a yes/no
  // question gets No.
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    TempSettings::Put("Version", "Version 2.4");
    answers_ = DialogAnswers();
    form_ = answers_.MakeForm();
  }

  // Destroys the window while the answers and the settings it works with are still there. The
  // editors go with it as children; a widget destroyed this way gets no close event, so edits left
  // by a test raise no question.
  void cleanup() { form_.reset(); }

  // The built-in sampler holds three samples, KICK, SAW LOOP and PAD ALT, and two programs, DEMO
  // KIT and PAD. The new program gets a row for each sample, and a name of its own, "NewProg 00",
  // that is not among the listed ones.
  void opensWithOneKeygroupPerSampleOnTheSampler() {
    QPointer<TFormProgram> editor = Open();
    QCOMPARE(editor->windowTitle(), QString("Create S900/S950 Program"));
    // A window of its own though it has a parent, and deleted on close: the closing tests rest on
    // the second, Open() and cleanup() on the first and on the parent.
    QVERIFY(editor->isWindow() && editor->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(editor->parent(), form_.get());
    QCOMPARE(editor->windowModality(), Qt::NonModal);

    QAbstractItemModel* model = Grid(*editor)->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 44);
    const QStringList names = {"KICK", "SAW LOOP", "PAD ALT"};
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(Cell(*editor, row, s9::kSoftNameColumn), names[row]);
      QCOMPARE(Cell(*editor, row, s9::kLoudNameColumn), names[row]);
      QCOMPARE(Cell(*editor, row, s9::kLowerKeyColumn), QString("+0C"));
      QCOMPARE(Title(*editor, row), QString::number(row + 1));
    }
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(),
             QString("Soft Sample\nName\n(10 chars max)"));
    QCOMPARE(model->headerData(43, Qt::Horizontal).toString(), QString("Transpose\n(0=Off\n1=On)"));
    QCOMPARE(Grid(*editor)->horizontalHeader()->sectionSize(0), 100);
    QCOMPARE(Grid(*editor)->verticalHeader()->sectionSize(0), 24);

    auto* nameBox = Child<QComboBox>(*editor, "ComboBoxProgNames");
    QCOMPARE(nameBox->currentText(), QString("NewProg 00"));
    QCOMPARE(nameBox->count(), 2);
    QCOMPARE(nameBox->itemText(0), QString("DEMO KIT"));
    // The item's data is the program's number in the sampler, which a pick loads by. Here the
    // second name, PAD, carries number 1.
    QCOMPARE(nameBox->itemData(1).toInt(), 1);
    QCOMPARE(Child<QLineEdit>(*editor, "EditKeyTilt")->text(), QString("0"));
    QCOMPARE(Child<QLineEdit>(*editor, "EditMidiPrgNum")->text(), QString("0"));
    QVERIFY(!Child<QCheckBox>(*editor, "CheckBoxPosXfade")->isChecked());
    QVERIFY(!Child<QCheckBox>(*editor, "CheckBoxEnableProgNumber")->isChecked());
    const QStringList labels = {"Program Name (10 characters max.)",
                                "Key vs. Loudness Slope (+/- 50)",
                                "Midi Program  number (0-127) [S950 only]"};
    int i = 0;
    for (const char* label : {"LabelProgName", "LabelKeyTilt", "Label1"}) {
      QCOMPARE(Child<QLabel>(*editor, label)->text(), labels[i++]);
    }

    // One row of the table below: the object name to find the button by, its caption and whether
    // it can be pressed right after opening.
    struct ButtonState {
      const char* name;
      const char* caption;
      bool enabled;
    };
    // Sending starts disabled and comes on after a load, as the tests further down show. Removing
    // is enabled because there are three rows; with one row it is not, which
    // withoutASamplerOneNewSample checks.
    const ButtonState buttons[] = {
        {"ButtonRefreshProgramsList", "Refresh Programs List", true},
        {"ButtonAddKg", "+", true},
        {"ButtonDelKg", "-", true},
        {"ButtonClose", "Close", true},
        {"ButtonSend", "Send Program to Machine", false},
        {"ButtonKgDefaults", "Selected Keygroup Set Defaults", true},
        {"ButtonSelectAll", "Select All", true},
    };
    for (const ButtonState& b : buttons) {
      auto* button = Child<QPushButton>(*editor, b.name);
      QCOMPARE(button->text(), QString(b.caption));
      QCOMPARE(button->isEnabled(), b.enabled);
    }
    QVERIFY(answers_.messages.isEmpty());
  }

  void withoutASamplerOneNewSample() {
    answers_.portAnswer = std::nullopt;  // "Select Port" cancelled
    // The window made by init() still has the usual port answer behind it, so a new one is built
    // after the answer is changed.
    form_ = answers_.MakeForm();
    QPointer<TFormProgram> editor = Open();
    // With no catalogue to take samples from, the editor still opens, with one keygroup under a
    // made-up sample name, after a single message. One row is the least a program may have, hence
    // the disabled button at the end.
    QCOMPARE(Grid(*editor)->model()->rowCount(), 1);
    QCOMPARE(Cell(*editor, 0, s9::kSoftNameColumn), QString("NewSamp 00"));
    QCOMPARE(Child<QComboBox>(*editor, "ComboBoxProgNames")->currentText(), QString("NewProg 00"));
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY(answers_.messages[0].startsWith("Can't get catalog!"));
    QVERIFY(!Child<QPushButton>(*editor, "ButtonDelKg")->isEnabled());
  }

  void everyMenuItemWithItsShortcut() {
    QPointer<TFormProgram> editor = Open();
    // Each line is object name, caption, shortcut and enabled state, parted by bars. An item
    // without a shortcut has two bars side by side. The same form is built from the live actions,
    // so one comparison covers the whole menu and a failure names the line that differs.
    const QStringList expected = {
        "CopyKeygroup1|Copy and add keygroup|Ctrl+F2|1",
        "DeleteKeygroup1|Remove keygroup|Ctrl+F3|1",
        "MenuSaveIntoPrgFile|Save program into .prg file|Ctrl+F4|1",
        "MenuLoadFromPrgFile|Load program from .prg file|Ctrl+F5|1",
        "MenuDeleteProg|Delete program from .prg file|Ctrl+F6|1",
        "MenuSendToMachine|Send program to machine|Ctrl+F7|0",
        "MenuLoadFromMachine|Load program from machine|Ctrl+F8|1",
        "MenuShowUndefined|Display undefined/reserved fields||1",
        "MenuDrumify|Drumify|Alt+F2|1",
        "MenuDrumifyBlack|Drumify (semitones only)|Alt+F3|1",
        "MenuDrumifyWhite|Drumify  (whole notes only)|Alt+F4|1",
        "MenuOctifyKG|Octify Keygroups|Alt+F5|1",
        "MenuMidifyKeygroups|Midify Keygroups|Alt+F6|1",
        "MenuDeleteSelectedKeygroups|Delete Selected Keygroups|Alt+F7|1",
        "MenuClearSelected|Clear Selected Keygroups|Alt+F8|1",
        "MenuSelectAll|Select All Keygroups|Alt+F9|1",
        "MenuCopyHilightedKeygroup|Copy Current Keygroup's Data|Alt+F10|1",
        "MenuPasteHilightedKeygroup|Paste Copied Keygroup's Data|Alt+F11|1",
        "MenuHelp|Help|F1|1",
    };
    QStringList items;
    for (const QString& line : expected) {
      const QString name = line.section('|', 0, 0);
      auto* action = Child<QAction>(*editor, name.toLatin1().constData());
      items << QStringList{name, action->text(), action->shortcut().toString(),
                           QString::number(action->isEnabled())}
                   .join('|');
    }
    QCOMPARE(items, expected);
    auto* undefined = Child<QAction>(*editor, "MenuShowUndefined");
    QVERIFY(undefined->isCheckable() && !undefined->isChecked());
    // Triggering a checkable action flips its check mark, so the first trigger turns the display
    // on in the model and the second turns it off again.
    undefined->trigger();
    QVERIFY(editor->model().ShowUndefined);
    undefined->trigger();
    QVERIFY(!editor->model().ShowUndefined);

    // The keys reach the commands.
    Press(*editor, Qt::CTRL | Qt::Key_F2);
    // The added row makes four, so the title checked next is that of row 3, "4". Ctrl+F3 then
    // takes the count back to three.
    QCOMPARE(Grid(*editor)->model()->rowCount(), 4);
    Press(*editor, Qt::ALT | Qt::Key_F9);
    QCOMPARE(Child<QPushButton>(*editor, "ButtonSelectAll")->text(), QString("Clear Selected"));
    QCOMPARE(Title(*editor, 3), QString("4 (selected)"));
    Press(*editor, Qt::ALT | Qt::Key_F8);
    // Clearing takes away the marks, not the keygroups: the title loses " (selected)" while the
    // row stays.
    QCOMPARE(Title(*editor, 3), QString("4"));
    Press(*editor, Qt::CTRL | Qt::Key_F3);
    QCOMPARE(Grid(*editor)->model()->rowCount(), 3);
    Press(*editor, Qt::Key_F1);
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY(answers_.messages[0].startsWith(
        "Program editor for the Akai S900/S950 digital sampler. Program(s) are saved"));
    // The help text is counted in paragraphs: 12 blank lines part 13 of them.
    QCOMPARE(answers_.messages[0].split("\n\n").size(), 13);
    Press(*editor, Qt::CTRL | Qt::Key_F4);
    QVERIFY(answers_.lastSaveSetup.has_value());
    QCOMPARE(answers_.lastSaveSetup->title, QString("Write program into .prg file..."));

    // The keys other programs use for saving and opening, beside the window's own.
    answers_.lastSaveSetup.reset();
    // Ctrl+F4 above has filled lastSaveSetup already. It is emptied first so that a value found
    // now can come only from this key.
    Press(*editor, Qt::CTRL | Qt::Key_S);
    QVERIFY(answers_.lastSaveSetup.has_value());
    QCOMPARE(answers_.lastSaveSetup->title, QString("Write program into .prg file..."));
    Press(*editor, Qt::CTRL | Qt::Key_O);
    QVERIFY(answers_.lastOpenSetup.has_value());
    QCOMPARE(answers_.lastOpenSetup->title, QString("Load program from .prg file for editing"));
  }

  void theRowButtonsFollowTheKeygroupCount() {
    QPointer<TFormProgram> editor = Open();
    auto* add = Child<QPushButton>(*editor, "ButtonAddKg");
    auto* remove = Child<QPushButton>(*editor, "ButtonDelKg");
    // With row 1 current, the first click removes SAW LOOP and PAD ALT moves up into its place;
    // the second click removes that. KICK in row 0 is what remains.
    SetCurrent(*editor, 1, s9::kSoftNameColumn);
    remove->click();
    remove->click();
    QCOMPARE(Grid(*editor)->model()->rowCount(), 1);
    QCOMPARE(Cell(*editor, 0, s9::kSoftNameColumn), QString("KICK"));
    QVERIFY(!remove->isEnabled());
    // The menu keeps to the same lower limit as the button: the last keygroup stays.
    Child<QAction>(*editor, "DeleteKeygroup1")->trigger();
    QCOMPARE(Grid(*editor)->model()->rowCount(), 1);

    // Ends only because the button is disabled at the limit. From one row it takes 31 clicks to
    // reach 32, and each new row is a copy of KICK.
    while (add->isEnabled()) {
      add->click();
    }
    QCOMPARE(Grid(*editor)->model()->rowCount(), 32);
    QCOMPARE(Cell(*editor, 31, s9::kSoftNameColumn), QString("KICK"));
    QVERIFY(remove->isEnabled());
    QVERIFY(answers_.messages.isEmpty());
    // Unlike the button, the menu item still runs at the limit. It answers with a message and adds
    // nothing.
    Child<QAction>(*editor, "CopyKeygroup1")->trigger();
    QCOMPARE(answers_.messages, QStringList{"Keygroup limit: 32"});
    QCOMPARE(Grid(*editor)->model()->rowCount(), 32);
  }

  // How clicks and keys select keygroups, one gesture after another: a plain
  // click (or an arrow key) selects the row alone unless it is selected
  // already, Shift extends from the last plain or Ctrl gesture, Ctrl (and
  // Space in a cell not typed into) toggles.
  void clicksAndKeysSelectKeygroups_data() {
    // A gesture is a word and, where it needs one, a row or a text after a blank: "ctrl 2" is Ctrl
    // + click on row 2. Rows count from 0, and the expected selection is listed in ascending
    // order.
    QTest::addColumn<QStringList>("gestures");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("caption");
    // Derives the expected caption from the selection: the button offers "Select All" while
    // nothing is selected, and "Clear Selected" as soon as one row is.
    const auto row = [](const char* name, QStringList gestures, QList<int> selected) {
      QTest::newRow(name) << gestures << selected
                          << QString(selected.isEmpty() ? "Select All" : "Clear Selected");
    };
    row("a click selects its keygroup alone", {"click 1", "click 2"}, {2});
    row("a click within the selection keeps it", {"ctrl 0", "ctrl 2", "click 2"}, {0, 2});
    // Step by step the selection is 0, then 0 and 2, then 2 alone, as the last Ctrl + click takes
    // row 0 out again.
    row("Ctrl + click toggles", {"click 0", "ctrl 2", "ctrl 0"}, {2});
    row("Shift + click extends from the last click", {"click 0", "shift 2"}, {0, 1, 2});
    // The starting row stays at 2 through both Shift clicks: the first gives 0 to 2, the second
    // shrinks it to 1 and 2. Had the first Shift click moved the start to 0, the result would be 0
    // and 1.
    row("Shift + click again, from the same row", {"click 2", "shift 0", "shift 1"}, {1, 2});
    row("on the row titles too", {"title 0", "title 1"}, {1});
    row("Ctrl + click on a title toggles", {"title 1", "ctrl-title 1"}, {});
    row("the arrow keys select the row reached", {"click 0", "down"}, {1});
    row("Shift + arrow extends", {"click 0", "shift-down", "shift-down"}, {0, 1, 2});
    row("Space in a cell not typed into toggles", {"click 1", "space"}, {});
    row("Space twice", {"click 1", "space", "space"}, {1});
    // Typing 5 opens the cell, and from then on a blank belongs to its text; row 1 stays selected
    // from the click. With Ctrl held, as in the next case, the key toggles the row all the same.
    row("Space once typing began is a blank", {"click 1", "type 5", "space"}, {1});
    row("Ctrl + Space toggles while typing", {"click 1", "type 5", "ctrl-space"}, {});
  }

  void clicksAndKeysSelectKeygroups() {
    QFETCH(QStringList, gestures);
    QFETCH(QList<int>, selected);
    QFETCH(QString, caption);
    QPointer<TFormProgram> editor = Open();
    KeygroupTableView* grid = Grid(*editor);
    QHeaderView* titles = grid->verticalHeader();
    // The middle of a row's cell in viewport coordinates, which is where the clicks below are
    // sent.
    const auto cell = [&](int row) {
      return grid->visualRect(grid->model()->index(row, ViewColumn(kAttackColumn))).center();
    };
    // A point inside the row's title: half the header's width across and 5 pixels below the top
    // edge of the section.
    const auto title = [&](int row) {
      return QPoint(titles->width() / 2, titles->sectionViewportPosition(row) + 5);
    };
    // Goes to the widget with the focus, not to the grid as Press() does: once typing has begun
    // that is the cell's editor, and the cases with Space depend on who gets the key first.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
      QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    };
    for (const QString& gesture : gestures) {
      const QString what = gesture.section(' ', 0, 0);
      // Gestures without a row, such as "down", have no second part; toInt() then gives 0, which
      // their branches do not use.
      const int arg = gesture.section(' ', 1, 1).toInt();
      if (what == "click") {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(arg));
      } else if (what == "ctrl") {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(arg));
      } else if (what == "shift") {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(arg));
      } else if (what == "title") {
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title(arg));
      } else if (what == "ctrl-title") {
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::ControlModifier, title(arg));
      } else if (what == "down") {
        key(Qt::Key_Down, {});
      } else if (what == "shift-down") {
        key(Qt::Key_Down, Qt::ShiftModifier);
      } else if (what == "space") {
        key(Qt::Key_Space, {});
      } else if (what == "ctrl-space") {
        key(Qt::Key_Space, Qt::ControlModifier);
      } else if (what == "type") {
        QTest::keyClicks(QApplication::focusWidget(), gesture.section(' ', 1, 1));
      } else {
        // A misspelt gesture in the table fails the test here instead of being skipped unnoticed.
        QFAIL(qPrintable("no gesture " + gesture));
      }
    }
    // The selection is read from the core's grid and then compared with the titles and the
    // button's caption, so the three cannot drift apart.
    const std::vector<int> rows = editor->model().grid.SelectedRows();
    QCOMPARE(QList<int>(rows.begin(), rows.end()), selected);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(Title(*editor, row),
               QString::number(row + 1) + (selected.contains(row) ? " (selected)" : ""));
    }
    QCOMPARE(Child<QPushButton>(*editor, "ButtonSelectAll")->text(), caption);
    // Selecting is no edit.
    QVERIFY(!editor->model().IsModified() || gestures.join(' ').contains("type"));
  }

  void selectAllAndClearFollowTheButtonsCaption() {
    QPointer<TFormProgram> editor = Open();
    auto* selectAll = Child<QPushButton>(*editor, "ButtonSelectAll");
    // The same button does both: with nothing selected it selects the three rows, and with rows
    // selected it clears them, without a message either way.
    selectAll->click();
    QCOMPARE(editor->model().grid.SelectedCount(), 3);
    selectAll->click();
    QCOMPARE(editor->model().grid.SelectedCount(), 0);
    QVERIFY(answers_.messages.isEmpty());
  }

  void aRowIsDraggedByItsTitle() {
    QPointer<TFormProgram> editor = Open();
    KeygroupTableView* grid = Grid(*editor);
    // Row 0 is marked through the core so that the test can see the mark travel: after the drag it
    // belongs to KICK in row 2, and the new row 0 has none.
    editor->model().grid.SetSelected(0, true);
    QHeaderView* titles = grid->verticalHeader();
    QWidget* port = titles->viewport();
    const int x = titles->width() / 2;
    // The middle of a row's title, taken from the header's current layout.
    const auto at = [&](int row) {
      return QPoint(x, titles->sectionViewportPosition(row) + titles->sectionSize(row) / 2);
    };
    QTest::mousePress(port, Qt::LeftButton, {}, at(0));
    // Through the rows, with the button held, to the last one.
    for (int y = at(0).y(); y <= at(2).y() + 4; y += 4) {
      // A move event built by hand: no button changes state in it, hence NoButton, while the left
      // one is given as held. With rows 24 pixels high y runs from 12 to 64 in steps of 4. A
      // header takes a row as the target only beyond its middle, so the path ends 4 pixels past
      // the middle of row 2.
      QMouseEvent move(QEvent::MouseMove, QPointF(x, y), port->mapToGlobal(QPointF(x, y)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(x, at(2).y() + 4));
    // The move may be finished only after the release has returned, so this check lets events run
    // until KICK has arrived. The plain checks that follow rely on it.
    QTRY_COMPARE(Cell(*editor, 2, s9::kSoftNameColumn), QString("KICK"));
    QCOMPARE(Cell(*editor, 0, s9::kSoftNameColumn), QString("SAW LOOP"));
    QCOMPARE(Cell(*editor, 1, s9::kSoftNameColumn), QString("PAD ALT"));
    QCOMPARE(Title(*editor, 2), QString("3 (selected)"));
    QCOMPARE(Title(*editor, 0), QString("1"));
    // The header shows the rows in the grid's order again.
    QCOMPARE(titles->visualIndex(0), 0);
    QCOMPARE(titles->visualIndex(2), 2);
  }

  void typedCellsReachTheToolsAndTheCurrentCellFollowsThem() {
    QPointer<TFormProgram> editor = Open();
    KeygroupTableView* grid = Grid(*editor);
    grid->setFocus();
    Press(*editor, Qt::ALT | Qt::Key_F9);  // select all
    SetCurrent(*editor, 0, s9::kLowerKeyColumn);
    // The first key opens the current cell, and the text stays in its editor; nothing here presses
    // Enter.
    QTest::keyClicks(QApplication::focusWidget(), "+3C");
    // Still being typed when the tool starts.
    QCOMPARE(Cell(*editor, 0, s9::kLowerKeyColumn), QString("+0C"));
    // Drumify commits the open cell before it reads the grid, then goes up from the first row's
    // lower key a semitone a row. From +3C, row 1 ends at +3C#, and row 2, two semitones up, gets
    // a coarse pitch of -2.
    Press(*editor, Qt::ALT | Qt::Key_F2);
    QCOMPARE(Cell(*editor, 0, s9::kLowerKeyColumn), QString("+3C"));
    QCOMPARE(Cell(*editor, 1, s9::kUpperKeyColumn), QString("+3C#"));
    QCOMPARE(Cell(*editor, 2, s9::kSoftCoarsePitchColumn), QString("-2"));
    QVERIFY(answers_.messages.isEmpty());

    // A refusal makes the offending cell current.
    SetCurrent(*editor, 0, s9::kMidiOffsetColumn);
    QTest::keyClicks(QApplication::focusWidget(), "x");
    Press(*editor, Qt::ALT | Qt::Key_F6);  // Midify
    QCOMPARE(answers_.messages,
             QStringList{"Invalid midi-offset in first selected row: \"x\"\nMust be 0-15!"});
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, ViewColumn(s9::kMidiOffsetColumn)));

    // The three rows are still selected, but one is kept, as with the "-" button.
    Press(*editor, Qt::ALT | Qt::Key_F7);  // delete selected
    QCOMPARE(grid->model()->rowCount(), 1);
  }

  void theHeaderControlsAreTheModels() {
    QPointer<TFormProgram> editor = Open();
    auto* tilt = Child<QLineEdit>(*editor, "EditKeyTilt");
    // The field holds "0" at first; selecting it makes the typed text replace it instead of
    // joining it.
    tilt->selectAll();
    QTest::keyClicks(tilt, "-12");
    // The model follows the typing without Enter. It keeps the slope as text, as typed.
    QCOMPARE(editor->model().header.keyTilt, std::string("-12"));
    Child<QCheckBox>(*editor, "CheckBoxEnableProgNumber")->click();
    QVERIFY(editor->model().header.enableProgramNumber);
    auto* name = Child<QComboBox>(*editor, "ComboBoxProgNames");
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), "MY KIT");
    QCOMPARE(editor->model().header.name, std::string("MY KIT"));
  }

  // The cells and the name box hold the sampler's 8-bit text: a Latin-1
  // letter is its byte, a character with none a byte the build refuses, and
  // what a cell shows gives its bytes back, also bytes that read as UTF-8.
  void cellsAndTheNameBoxHoldOneByteALetter() {
    QPointer<TFormProgram> editor = Open();
    s9::KeygroupGrid& grid = editor->model().grid;
    QAbstractItemModel* model = Grid(*editor)->model();
    const QModelIndex soft = model->index(0, ViewColumn(s9::kSoftNameColumn));
    // The first accented letter is one Latin-1 byte, C9, and is stored as that. The Greek letter
    // has no Latin-1 byte and becomes 7F, the mark for a character the sampler's text cannot hold.
    QVERIFY(model->setData(soft, QString::fromUtf8("CAF\xC3\x89 \xCE\xA9")));
    QCOMPARE(grid.Cell(0, s9::kSoftNameColumn), std::string("CAF\xC9 \x7F"));

    // Five bytes that also form valid UTF-8. They must show as five Latin-1 characters: read as
    // UTF-8 they would show as three, and writing those back would leave E9 54 E9 in the cell,
    // three bytes in place of five.
    grid.SetCell(0, s9::kSoftNameColumn, "\xC3\xA9T\xC3\xA9");
    QCOMPARE(Cell(*editor, 0, s9::kSoftNameColumn), QString::fromLatin1("\xC3\xA9T\xC3\xA9"));
    QVERIFY(model->setData(soft, model->data(soft)));
    QCOMPARE(grid.Cell(0, s9::kSoftNameColumn), std::string("\xC3\xA9T\xC3\xA9"));

    auto* name = Child<QComboBox>(*editor, "ComboBoxProgNames");
    name->lineEdit()->selectAll();
    name->lineEdit()->insert(QString::fromUtf8("CAF\xC3\x89 \xCE\xA9"));  // as typed or pasted
    QCOMPARE(editor->model().header.name, std::string("CAF\xC9 \x7F"));
  }

  void aKeygroupGoesThroughTheClipboard() {
    QPointer<TFormProgram> editor = Open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    SetCurrent(*editor, 0, kAttackColumn);
    Press(*editor, Qt::ALT | Qt::Key_F10);
    QCOMPARE(clipboard->text(), QString(kDemoKick));

    // Row 2 is selected before the paste to show that pasting takes the mark away as well:
    // afterwards the title is a plain "3" and the button offers "Select All" again.
    editor->model().grid.SetSelected(2, true);
    SetCurrent(*editor, 2, kAttackColumn);
    Press(*editor, Qt::ALT | Qt::Key_F11);
    QCOMPARE(Cell(*editor, 2, s9::kSoftNameColumn), QString("KICK"));
    QCOMPARE(Title(*editor, 2), QString("3"));
    QCOMPARE(Child<QPushButton>(*editor, "ButtonSelectAll")->text(), QString("Select All"));

    // Into another editor, with a name to quote.
    clipboard->setText(QString(kDemoKick).replace("KICK,99,0,0", "\"BIG, KICK\",99,0,0"));
    // The replacement hits both the soft and the loud name, as both are followed by 99,0,0. The
    // quotes keep the comma inside the name from being read as the end of a field. The clipboard
    // belongs to the application, so the second editor sees what was put there.
    QPointer<TFormProgram> other = Open();
    QVERIFY(other != editor);
    SetCurrent(*other, 1, kAttackColumn);
    Press(*other, Qt::ALT | Qt::Key_F11);
    QCOMPARE(Cell(*other, 1, s9::kSoftNameColumn), QString("BIG, KICK"));

    // Text of other programs changes nothing.
    clipboard->setText("hello, world");
    Press(*other, Qt::ALT | Qt::Key_F11);
    QCOMPARE(Cell(*other, 1, s9::kSoftNameColumn), QString("BIG, KICK"));
    QVERIFY(answers_.messages.isEmpty());
  }

  // --- The sampler and .prg files ------------------------------------------

  void loadingByMenuPicksAmongSeveralProgramsOnly() {
    // A reference to the sampler inside the main window's port, so what is stored here or assigned
    // to it later is what the editor's next request finds. Numbers 0 and 1 are taken by DEMO KIT
    // and PAD, which makes this the third program.
    s9::VirtualSampler& sampler = form_->port().virtualSampler();
    StoreProgram(sampler, 2, "STRINGS", 3);
    QPointer<TFormProgram> editor = Open();
    auto* send = Child<QPushButton>(*editor, "ButtonSend");

    // Three programs: the picker, captioned "Load Program", takes the click.
    QStringList shown;
    AtPicker(*editor, [&](s9gui::TFormListBox& picker) {
      shown << picker.windowTitle();
      for (int i = 0; i < picker.ListBox1->count(); ++i) {
        shown << picker.ListBox1->item(i)->text();
      }
      ClickItem(picker, 2);
    });
    // Returns only after the picker has closed and the load is done, so the list gathered by the
    // callback is complete in the next line.
    Child<QAction>(*editor, "MenuLoadFromMachine")->trigger();
    QCOMPARE(shown, (QStringList{"Load Program", "DEMO KIT", "PAD", "STRINGS"}));
    QCOMPARE(Grid(*editor)->model()->rowCount(), 3);
    // The name box offers the next free name.
    QCOMPARE(editor->model().header.name, std::string("NewProg 00"));
    QVERIFY(send->isEnabled());

    // Closed without a click: nothing is loaded.
    SetCurrent(*editor, 0, s9::kSoftNameColumn);
    // Leaves two rows, so the three of STRINGS would show if something were loaded after all. It
    // is also an unsaved edit: that no message comes shows that the question about it waits for a
    // pick.
    Child<QPushButton>(*editor, "ButtonDelKg")->click();
    AtPicker(*editor, [](s9gui::TFormListBox& picker) { picker.close(); });
    Child<QAction>(*editor, "MenuLoadFromMachine")->trigger();
    QCOMPARE(Grid(*editor)->model()->rowCount(), 2);

    QVERIFY(answers_.messages.isEmpty());

    // One program: loaded without a picker, once the keygroup removed may go.
    sampler = s9::VirtualSampler();
    // The editor's name box still lists the programs of before, but the menu command asks the
    // sampler itself and finds just this one.
    StoreProgram(sampler, 0, "SOLO", 4);
    bool picked = false;
    // Here the callback is expected not to run. It closes the picker if one comes, so that the
    // command returns and the check of picked can fail properly instead of hanging.
    AtPicker(*editor, [&](s9gui::TFormListBox& picker) {
      picked = true;
      picker.close();
    });
    answers_.answerYes = true;
    Child<QAction>(*editor, "MenuLoadFromMachine")->trigger();
    QCOMPARE(Grid(*editor)->model()->rowCount(), 4);
    QVERIFY(!picked);
    QCOMPARE(answers_.messages, QStringList{"Discard changes?"});
  }

  void aProgramChosenInTheNameBoxIsLoadedEditedAndSentBack() {
    QStringList questions;
    // These hooks put a yes/no question, with its window title and a bar before it, into the list
    // given. The title can thus be checked too, and answers_.messages stays empty.
    PromptHooks hooks = answers_.DialogsRecordingQuestions(questions);
    answers_.answerYes = true;
    form_ = std::make_unique<TFormMain>(hooks, s9gui::VirtualLine::kInstant);
    QPointer<TFormProgram> editor = Open();
    auto* nameBox = Child<QComboBox>(*editor, "ComboBoxProgNames");
    // Setting the index from code does not emit activated(), which QComboBox sends for a choice by
    // the user. The tests emit it by hand to go the way a real pick goes.
    nameBox->setCurrentIndex(1);
    emit nameBox->activated(1);
    QCOMPARE(nameBox->currentText(), QString("PAD"));
    QCOMPARE(Cell(*editor, 0, s9::kSoftNameColumn), QString("PAD ALT"));
    QVERIFY(Child<QPushButton>(*editor, "ButtonSend")->isEnabled());

    // Enter in the name box loads nothing over the program being edited.
    SetCurrent(*editor, 0, kAttackColumn);
    Grid(*editor)->model()->setData(Grid(*editor)->model()->index(0, ViewColumn(kAttackColumn)),
                                    "17");
    // An editable combo box reports an item as activated on Enter when the text matches one, and
    // "PAD" is in the list. Were that taken as a pick, PAD would be loaded again and the 17 lost.
    QTest::keyClick(nameBox->lineEdit(), Qt::Key_Return);
    QCOMPARE(Cell(*editor, 0, kAttackColumn), QString("17"));

    Child<QPushButton>(*editor, "ButtonSend")->click();
    QCOMPARE(questions,
             QStringList{"S900/S950|\r\n\r\n\"PAD\" exists on the machine already, overwrite it?"});
    s9::ProgramHeader header;
    std::vector<s9::Keygroup> keygroups;
    // PAD still has number 1 after the send: the stored program is replaced, not added. Its
    // message is decoded again, with 0 meaning success, to see that the edit reached the sampler's
    // memory.
    const auto* stored = form_->port().virtualSampler().FindProgramMessage(1);
    QVERIFY(stored != nullptr);
    QCOMPARE(s9::ReadProgramMessage(*stored, header, keygroups), 0);
    QCOMPARE(int(keygroups.at(0).attack), 17);
    // The name box keeps the program sent, so a second send replaces it again.
    QCOMPARE(nameBox->currentText(), QString("PAD"));
    QCOMPARE(nameBox->currentIndex(), 1);
    QVERIFY(answers_.messages.isEmpty());
  }

  void aProgramGoesIntoAPrgFileAndComesBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kit.prg");
    QPointer<TFormProgram> editor = Open();
    answers_.savePath = path;
    Child<QAction>(*editor, "MenuSaveIntoPrgFile")->trigger();
    // Refers into answers_, so it describes this save only until another save dialog is recorded.
    const FileDialogSetup& save = *answers_.lastSaveSetup;
    QCOMPARE(save.title, QString("Write program into .prg file..."));
    QCOMPARE(save.defaultSuffix, QString("prg"));
    QCOMPARE(save.filters, (QStringList{"Programs file (*.prg)", "All files (*.*)"}));
    QCOMPARE(save.filterIndex, 0);
    QCOMPARE(save.proposedName, QString("akai_progs.prg"));
    // The dialog does not ask before an existing file is chosen, because saving adds the program
    // to the file: deletingFromAPrgFileAsksFirstAndCanBeCancelled saves two into the same one.
    QVERIFY(!save.confirmOverwrite);
    // 521 bytes: 12 that are there even with no program in the file, as the size after the
    // deletion shows, then 4 + 85 for the program and 140 for each of its three keygroups.
    QCOMPARE(QFileInfo(path).size(), qint64(12 + 4 + 85 + 3 * 140));
    // Said in the log and in the window's status bar.
    auto* status = Child<QLabel>(*editor, "LabelStatus");
    QCOMPARE(status->text(), QString("Saved program NewProg 00 to kit.prg"));
    QCOMPARE(LogLines(*form_).back(), status->text());

    // One program in the file: loaded without a picker; "Send" comes on.
    SetCurrent(*editor, 0, s9::kSoftNameColumn);
    // Serves two ends: it is an edit, so the load has to ask, and it leaves two rows, so the three
    // found afterwards must have come from the file.
    Child<QPushButton>(*editor, "ButtonDelKg")->click();
    answers_.openPaths = QStringList{path};
    answers_.answerYes = true;  // the keygroup removed may go
    Child<QAction>(*editor, "MenuLoadFromPrgFile")->trigger();
    QCOMPARE(answers_.messages, QStringList{"Discard changes?"});
    answers_.messages.clear();
    QCOMPARE(status->text(), QString("Loaded program NewProg 00 from kit.prg"));
    QCOMPARE(answers_.lastOpenSetup->title, QString("Load program from .prg file for editing"));
    QCOMPARE(answers_.lastOpenSetup->filters, (QStringList{"Prg file (*.prg)", "All files (*.*)"}));
    QCOMPARE(Grid(*editor)->model()->rowCount(), 3);
    QVERIFY(Child<QPushButton>(*editor, "ButtonSend")->isEnabled());

    // Deleting asks which program, also from a file of one, then whether.
    Child<QAction>(*editor, "MenuDeleteProg")->trigger();
    QCOMPARE(answers_.lastOpenSetup->title, QString("Delete program from .prg file"));
    // Unlike the load from the sampler, the delete command returns with its picker still open, so
    // the picker can be looked up directly and AtPicker() is not needed.
    s9gui::TFormListBox* picker = VisiblePicker(*editor);
    QVERIFY(picker != nullptr);
    QCOMPARE(picker->windowTitle(), QString("Delete Program"));
    // The question and the deletion both happen within this click, so the message, the file size
    // and the status can be checked at once. The file itself stays, down to its 12 bytes.
    ClickItem(*picker, 0);
    QCOMPARE(answers_.messages, QStringList{"Delete program NewProg 00 from kit.prg?"});
    QCOMPARE(QFileInfo(path).size(), qint64(12));
    QCOMPARE(status->text(), QString("Deleted program NewProg 00 from kit.prg"));
    QCOMPARE(LogLines(*form_).back(), status->text());
  }

  void deletingFromAPrgFileAsksFirstAndCanBeCancelled() {
    QStringList questions;
    PromptHooks hooks = answers_.DialogsRecordingQuestions(questions);
    form_ = std::make_unique<TFormMain>(hooks, s9gui::VirtualLine::kInstant);
    QTemporaryDir dir;
    const QString path = dir.filePath("mykit.prg");
    QPointer<TFormProgram> editor = Open();
    answers_.savePath = path;
    // The name is set in the model, and the two saves go to the same path, so the file ends up
    // with two programs in the order MYKIT, OTHER.
    for (const char* name : {"MYKIT", "OTHER"}) {
      editor->model().header.name = name;
      Child<QAction>(*editor, "MenuSaveIntoPrgFile")->trigger();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file as it is with both programs. The later steps compare against it, byte by byte after
    // No and by size after Yes.
    const QByteArray both = file.readAll();
    file.close();
    answers_.openPaths = QStringList{path};

    // The picker's Cancel: nothing is asked, nothing deleted.
    Child<QAction>(*editor, "MenuDeleteProg")->trigger();
    s9gui::TFormListBox* picker = VisiblePicker(*editor);
    QVERIFY(picker != nullptr);
    auto* cancel = Child<QPushButton>(*picker, "ButtonCancel");
    QCOMPARE(cancel->text(), QString("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Clicking Cancel may take the picker off the screen only after events have run, so this
    // waits. Otherwise the next lookup could find the old picker.
    QTRY_VERIFY(VisiblePicker(*editor) == nullptr);
    QVERIFY(questions.isEmpty());

    // No keeps the program.
    Child<QAction>(*editor, "MenuDeleteProg")->trigger();
    // answerYes is still at its default here, so the question gets No. Item 0 is MYKIT, as the
    // text of the question confirms.
    ClickItem(*VisiblePicker(*editor), 0);
    QCOMPARE(questions, QStringList{"S900/S950|Delete program MYKIT from mykit.prg?"});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), both);
    file.close();

    // Yes deletes it; the other stays.
    questions.clear();
    answers_.answerYes = true;
    Child<QAction>(*editor, "MenuDeleteProg")->trigger();
    picker = VisiblePicker(*editor);
    // Two entries are still listed after the refusal. Item 1, OTHER, is then deleted, and the last
    // picker must list MYKIT alone.
    QCOMPARE(picker->ListBox1->count(), 2);
    ClickItem(*picker, 1);
    QCOMPARE(questions, QStringList{"S900/S950|Delete program OTHER from mykit.prg?"});
    QVERIFY(QFileInfo(path).size() < both.size());
    Child<QAction>(*editor, "MenuDeleteProg")->trigger();
    picker = VisiblePicker(*editor);
    QCOMPARE(picker->ListBox1->count(), 1);
    QCOMPARE(picker->ListBox1->item(0)->text(), QString("MYKIT"));
    // Closes the picker without a pick, so no question follows.
    picker->reject();
    QVERIFY(answers_.messages.isEmpty());
  }

  void anEntryOfFortyKeygroupsIsReportedAndSendComesOn() {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.prg");
    QPointer<TFormProgram> editor = Open();
    answers_.savePath = path;
    Child<QAction>(*editor, "MenuSaveIntoPrgFile")->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Overwrites the keygroup count of the first program, which starts after the file's first 12
    // bytes, with 40, above the limit of 32. The rest of the entry and the file's length are left
    // alone, so the count is the one thing wrong with it.
    s9::EncodeByte(40, reinterpret_cast<uint8_t*>(bytes.data()) + 12 + s9::kKeygroupCountOffset);
    file.seek(0);
    file.write(bytes);
    file.close();

    answers_.openPaths = QStringList{path};
    Child<QAction>(*editor, "MenuLoadFromPrgFile")->trigger();
    QCOMPARE(answers_.messages, QStringList{"Error in ProgramFromTempArrayToGui() (code=-2)"});
    // The load is given up before it touches the rows, so the program laid out at opening is still
    // there. Sending is enabled nevertheless.
    QCOMPARE(Grid(*editor)->model()->rowCount(), 3);
    QVERIFY(Child<QPushButton>(*editor, "ButtonSend")->isEnabled());

    // A file dialog cancelled leaves "Send" as it was.
    answers_.openPaths.clear();
    // An empty list of paths stands for a cancelled dialog.
    Child<QAction>(*editor, "MenuLoadFromPrgFile")->trigger();
    QVERIFY(Child<QPushButton>(*editor, "ButtonSend")->isEnabled());
  }

  void aFileCommandRunsWhileAnotherEditorWaitsOnTheLine() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kit.prg");
    // Two editors share this window and its port: the filer loads from a file in the middle of the
    // loader's request to the sampler. If they shared working data, one program would end up in
    // the wrong editor.
    form_ = answers_.MakeForm(s9gui::VirtualLine::kPacedVirtualTime);
    QPointer<TFormProgram> filer = Open();
    answers_.savePath = path;
    filer->model().header.name = "FILED";
    Child<QAction>(*filer, "MenuSaveIntoPrgFile")->trigger();
    SetCurrent(*filer, 0, s9::kSoftNameColumn);
    // The file holds three keygroups under the name FILED. With one removed here, getting three
    // back proves that the filer's load took place.
    Child<QPushButton>(*filer, "ButtonDelKg")->click();

    QPointer<TFormProgram> loader = Open();
    answers_.openPaths = QStringList{path};
    answers_.answerYes = true;  // the filer's keygroup removed may go
    bool loadedMeanwhile = false;
    form_->port().virtualSampler().SetObserver(
        [&](s9::MessageDirection direction, std::span<const uint8_t> bytes) {
          // The sampler has the request for program 0 and is about to answer.
          if (direction == s9::MessageDirection::kFromComputer && bytes.size() > 3 &&
              bytes[3] == s9::kFuncRequestProgram && !loadedMeanwhile) {
            // Set before the command starts, so that another request seen while the file is
            // loading does not start it again. The size test above it keeps bytes[3] within the
            // message.
            loadedMeanwhile = true;
            Child<QAction>(*filer, "MenuLoadFromPrgFile")->trigger();
          }
        });
    auto* nameBox = Child<QComboBox>(*loader, "ComboBoxProgNames");
    nameBox->setCurrentIndex(0);
    // Returns when the sampler's answer has been taken in. The filer's whole load has run inside
    // it by then, so both editors can be checked.
    emit nameBox->activated(0);
    QVERIFY(loadedMeanwhile);
    QCOMPARE(filer->model().header.name, std::string("FILED"));
    QCOMPARE(Grid(*filer)->model()->rowCount(), 3);
    QCOMPARE(loader->model().header.name, std::string("DEMO KIT"));
    QCOMPARE(Cell(*loader, 1, s9::kSoftNameColumn), QString("SAW LOOP"));
    // The one question is the filer's, about the keygroup removed. The loader was not edited and
    // so asked nothing.
    QCOMPARE(answers_.messages, QStringList{"Discard changes?"});
  }

  // Another program replacing the one being edited asks first, as closing
  // the window does; No keeps the edits and the name box as they were.
  void anotherProgramAsksBeforeTheEditsGo_data() {
    // The column "way" selects the branch of the load lambda. The other three say what must stand
    // in the editor after Yes; each loadedAttack differs from the 17 typed by the test, so a
    // leftover edit would be noticed.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("loadedName");
    QTest::addColumn<QString>("loadedFirstSample");
    QTest::addColumn<QString>("loadedAttack");
    QTest::newRow("a name chosen in the name box") << "name box"
                                                   << "PAD"
                                                   << "PAD ALT"
                                                   << "40";
    QTest::newRow("Load program from .prg file (Ctrl+F5)") << "file"
                                                           << "NewProg 00"
                                                           << "KICK"
                                                           << "0";
    // The menu's load offers the next free name afterwards.
    QTest::newRow("Load program from machine (Ctrl+F8)") << "machine"
                                                         << "NewProg 00"
                                                         << "PAD ALT"
                                                         << "40";
  }

  void anotherProgramAsksBeforeTheEditsGo() {
    QFETCH(QString, way);
    QFETCH(QString, loadedName);
    QFETCH(QString, loadedFirstSample);
    QFETCH(QString, loadedAttack);
    QTemporaryDir dir;
    const QString path = dir.filePath("kit.prg");
    QPointer<TFormProgram> editor = Open();
    answers_.savePath = path;
    Child<QAction>(*editor, "MenuSaveIntoPrgFile")->trigger();  // one program, as laid out
    answers_.openPaths = QStringList{path};
    auto* nameBox = Child<QComboBox>(*editor, "ComboBoxProgNames");
    auto* send = Child<QPushButton>(*editor, "ButtonSend");
    // Taken after the save and before the edits, to show that a refused load leaves the button
    // just as it was.
    const bool sendBefore = send->isEnabled();

    // Edits: a name typed, a cell typed into and not yet entered.
    nameBox->lineEdit()->selectAll();
    QTest::keyClicks(nameBox->lineEdit(), "MY KIT");
    Grid(*editor)->setFocus();
    SetCurrent(*editor, 0, kAttackColumn);
    // Left open on purpose: the load has to commit it before it asks, or the check for 17 after No
    // would find the old value.
    QTest::keyClicks(QApplication::focusWidget(), "17");
    const auto load = [&] {
      if (way == "name box") {
        nameBox->setCurrentIndex(1);
        emit nameBox->activated(1);
      } else if (way == "file") {
        Press(*editor, Qt::CTRL | Qt::Key_F5);
      } else {
        // Item 1 is PAD, the same program that the name box branch picks. The callback is set up
        // again for each call, as it serves one picker only.
        AtPicker(*editor, [](s9gui::TFormListBox& picker) { ClickItem(picker, 1); });
        Child<QAction>(*editor, "MenuLoadFromMachine")->trigger();
      }
    };

    load();
    QCOMPARE(answers_.messages, QStringList{"Discard changes?"});
    // After No the pending 17 is in the cell and counts as an edit. In the name box case the box
    // was already showing PAD when the question came, so the typed name has to be put back.
    QCOMPARE(Cell(*editor, 0, kAttackColumn), QString("17"));
    QCOMPARE(nameBox->currentText(), QString("MY KIT"));
    QCOMPARE(editor->model().header.name, std::string("MY KIT"));
    QVERIFY(editor->model().IsModified());
    QCOMPARE(send->isEnabled(), sendBefore);

    // Yes: the other program comes.
    answers_.messages.clear();
    answers_.answerYes = true;
    load();
    QCOMPARE(answers_.messages, QStringList{"Discard changes?"});
    QCOMPARE(Cell(*editor, 0, kAttackColumn), loadedAttack);
    QCOMPARE(Cell(*editor, 0, s9::kSoftNameColumn), loadedFirstSample);
    QCOMPARE(nameBox->currentText(), loadedName);
    QVERIFY(!editor->model().IsModified());
    QVERIFY(send->isEnabled());

    // Unedited, nothing is asked.
    answers_.messages.clear();
    // The third load follows a load without an edit in between, so nothing would be lost and no
    // question comes.
    load();
    QVERIFY(answers_.messages.isEmpty());
  }

  // The name box lists the sampler's programs by their numbers. Once another
  // port is in force they are another sampler's, and a pick would load
  // whatever the new one holds under that number: the list goes (also under
  // a pick whose "Discard changes?" was up meanwhile), the program being
  // edited stays, and nothing is asked of the new sampler until the user
  // refreshes the list.
  void aChangeOfPortTakesTheOldSamplersProgramsAway_data() {
    QTest::addColumn<bool>("whileAsking");
    QTest::newRow("the port changed") << false;
    QTest::newRow("the port changed while a pick asked") << true;
  }

  void aChangeOfPortTakesTheOldSamplersProgramsAway() {
    QFETCH(bool, whileAsking);
    FakeMidiLine line;
    // The sampler behind the other port: its contents are replaced by two programs whose names
    // differ from DEMO KIT and PAD, so the list shows which sampler it came from.
    line.sampler = s9::VirtualSampler();
    StoreProgram(line.sampler, 0, "BASS", 1);
    StoreProgram(line.sampler, 1, "STRINGS", 3);
    // Counts the messages that reach the new sampler from the computer. The observer is set after
    // the programs are stored, and the count has to stay 0 until the list is refreshed.
    int heard = 0;
    line.sampler.SetObserver([&](s9::MessageDirection direction, std::span<const uint8_t>) {
      heard += direction == s9::MessageDirection::kFromComputer ? 1 : 0;
    });
    // Used in two places: directly from the test, or from inside the question hook, where the port
    // changes while the pick is waiting for its answer.
    const auto changePort = [&] {
      answers_.portAnswer = s9gui::PortChoice::Midi("hw:1,0,0", 1);
      Child<QAction>(*form_, "MenuChangeComPort")->trigger();
    };
    QStringList questions;
    PromptHooks hooks = answers_.Dialogs();
    hooks.yesNo = [&](const QString&, const QString& text) {
      questions << text;
      // The answer is Yes in both cases. With the port changed before it is given, the pick must
      // come to nothing all the same, because its number now points into another sampler.
      if (whileAsking) {
        changePort();
      }
      return true;
    };
    form_ = std::make_unique<TFormMain>(hooks, s9gui::VirtualLine::kInstant);
    // Makes the MIDI port chosen by changePort lead to the fake line. It has to be set before the
    // port is changed, since opening the port uses it.
    form_->port().SetMidiOpener(line.Opener());
    QPointer<TFormProgram> editor = Open();
    auto* nameBox = Child<QComboBox>(*editor, "ComboBoxProgNames");
    QCOMPARE(nameBox->count(), 2);
    nameBox->lineEdit()->selectAll();
    // Typing a name is an edit, so the pick has something to ask about. It also gives a text to
    // look for once the list is emptied.
    QTest::keyClicks(nameBox->lineEdit(), "MY KIT");

    if (whileAsking) {
      nameBox->setCurrentIndex(1);
      emit nameBox->activated(1);
      QCOMPARE(questions, QStringList{"Discard changes?"});
    } else {
      changePort();
    }
    QCOMPARE(form_->port().Choice(), s9gui::PortChoice::Midi("hw:1,0,0", 1));
    QCOMPARE(nameBox->count(), 0);
    // Emptying the list must not take the typed name with it: the box holds both the list and the
    // name of the program being edited.
    QCOMPARE(nameBox->currentText(), QString("MY KIT"));
    QCOMPARE(Grid(*editor)->model()->rowCount(), 3);
    QCOMPARE(Cell(*editor, 0, s9::kSoftNameColumn), QString("KICK"));
    QVERIFY(editor->model().IsModified());
    QCOMPARE(Child<QLabel>(*editor, "LabelStatus")->text(),
             QString("Another port is in use: \"Refresh Programs List\" lists its sampler's "
                     "programs"));
    // Neither the change of port nor the dropped pick has sent anything to the new sampler. The
    // refresh below is the first request it gets.
    QCOMPARE(heard, 0);
    QVERIFY(answers_.messages.isEmpty());

    QTest::mouseClick(Child<QPushButton>(*editor, "ButtonRefreshProgramsList"), Qt::LeftButton);
    QStringList listed;
    for (int i = 0; i < nameBox->count(); ++i) {
      listed << nameBox->itemText(i);
    }
    QCOMPARE(listed, (QStringList{"BASS", "STRINGS"}));
    QVERIFY(answers_.messages.isEmpty());
  }

  void aSentProgramKeepsItsNameSoTheNextSendReplacesIt() {
    answers_.answerYes = true;  // overwrite it, the second time
    QPointer<TFormProgram> editor = Open();
    auto* nameBox = Child<QComboBox>(*editor, "ComboBoxProgNames");
    nameBox->lineEdit()->selectAll();
    QTest::keyClicks(nameBox->lineEdit(), "MY KIT");
    // A program of the sampler's was loaded or a file's picked: Send is on.
    Child<QAction>(*editor, "MenuSendToMachine")->setEnabled(true);
    Press(*editor, Qt::CTRL | Qt::Key_F7);
    s9::VirtualSampler& sampler = form_->port().virtualSampler();
    // Numbers 0 and 1 are in use, so a program with a new name goes to 2. The name box then lists
    // it under index 2 and stays on it.
    QVERIFY(sampler.FindProgramMessage(2) != nullptr);
    QVERIFY(answers_.messages.isEmpty());
    QCOMPARE(nameBox->currentText(), QString("MY KIT"));
    QCOMPARE(nameBox->currentIndex(), 2);
    QCOMPARE(nameBox->itemText(2), QString("MY KIT"));
    auto* status = Child<QLabel>(*editor, "LabelStatus");
    QCOMPARE(status->text(), QString("Program MY KIT sent to the sampler"));
    QCOMPARE(LogLines(*form_).back(), status->text());
    // A send makes the program as sent the state to compare with, just as a save or a load does.
    QVERIFY(!editor->model().IsModified());

    // Sent again with an edit: the same program, after the question.
    Grid(*editor)->model()->setData(Grid(*editor)->model()->index(0, ViewColumn(kAttackColumn)),
                                    "33");
    Press(*editor, Qt::CTRL | Qt::Key_F7);
    QCOMPARE(answers_.messages,
             QStringList{"\r\n\r\n\"MY KIT\" exists on the machine already, overwrite it?"});
    // No program 3 has appeared: the second send went to number 2 again, and the 33 read from
    // there shows that it replaced the contents.
    QVERIFY(sampler.FindProgramMessage(3) == nullptr);
    s9::ProgramHeader header;
    std::vector<s9::Keygroup> keygroups;
    QCOMPARE(s9::ReadProgramMessage(*sampler.FindProgramMessage(2), header, keygroups), 0);
    QCOMPARE(int(keygroups.at(0).attack), 33);
    QCOMPARE(status->text(), QString("Program MY KIT sent to the sampler"));

    // Not sent: the status bar no longer says it was.
    answers_.answerYes = false;
    Press(*editor, Qt::CTRL | Qt::Key_F7);
    // The question was answered with No. The message of the earlier send would now be misleading,
    // so the status is emptied and not left standing.
    QCOMPARE(status->text(), QString());
  }

  void closingDeletesTheEditor() {
    QPointer<TFormProgram> editor = Open();
    Child<QPushButton>(*editor, "ButtonClose")->click();
    // A window with WA_DeleteOnClose is deleted through the event loop after close() has returned,
    // so the pointer turns null a little later.
    QTRY_VERIFY(editor.isNull());
    QVERIFY(answers_.messages.isEmpty());
  }

  void closingAsksOnlyWhenTheProgramDiffersFromWhatWasLoadedSentOrSaved() {
    const QStringList discard{"Discard changes?"};
    // A cell being typed counts; No keeps the window.
    QPointer<TFormProgram> editor = Open();
    Grid(*editor)->setFocus();
    SetCurrent(*editor, 0, kAttackColumn);
    QTest::keyClicks(QApplication::focusWidget(), "17");
    Child<QPushButton>(*editor, "ButtonClose")->click();
    QCOMPARE(answers_.messages, discard);
    // Gives the event loop a turn, in which a pending deletion would be carried out. Checked
    // without it, an editor about to be deleted would still look alive.
    QTest::qWait(0);
    QVERIFY(!editor.isNull() && editor->isVisible());
    QCOMPARE(Cell(*editor, 0, kAttackColumn), QString("17"));

    // Saved into a file, it closes without asking.
    QTemporaryDir dir;
    answers_.savePath = dir.filePath("kit.prg");
    answers_.messages.clear();
    Child<QAction>(*editor, "MenuSaveIntoPrgFile")->trigger();
    Child<QPushButton>(*editor, "ButtonClose")->click();
    // The save included the 17 that the refused close had committed, so the program no longer
    // differs from the file and the window goes without a question.
    QTRY_VERIFY(editor.isNull());
    QVERIFY(answers_.messages.isEmpty());

    // Loaded from the sampler, a header control changed; Yes closes.
    editor = Open();
    auto* nameBox = Child<QComboBox>(*editor, "ComboBoxProgNames");
    nameBox->setCurrentIndex(1);
    emit nameBox->activated(1);
    QCOMPARE(nameBox->currentText(), QString("PAD"));
    auto* tilt = Child<QLineEdit>(*editor, "EditKeyTilt");
    // Text set by code is an edit as well as text typed, and a header field counts just as a cell
    // does.
    tilt->setText("-12");
    answers_.answerYes = true;
    Child<QPushButton>(*editor, "ButtonClose")->click();
    QCOMPARE(answers_.messages, discard);
    QTRY_VERIFY(editor.isNull());

    // Loaded, edited and sent: the name box keeps the program's name, and
    // nothing is left to lose.
    answers_ = DialogAnswers();
    // The main window from init() is kept and goes on reading this same object, so assigning to it
    // above clears the earlier messages and this answer is in force at once.
    answers_.answerYes = true;  // overwrite PAD
    editor = Open();
    nameBox = Child<QComboBox>(*editor, "ComboBoxProgNames");
    nameBox->setCurrentIndex(1);
    emit nameBox->activated(1);
    Grid(*editor)->model()->setData(Grid(*editor)->model()->index(0, ViewColumn(kAttackColumn)),
                                    "33");
    Child<QPushButton>(*editor, "ButtonSend")->click();
    QCOMPARE(answers_.messages,
             QStringList{"\r\n\r\n\"PAD\" exists on the machine already, overwrite it?"});
    QCOMPARE(nameBox->currentText(), QString("PAD"));
    Child<QPushButton>(*editor, "ButtonClose")->click();
    QTRY_VERIFY(editor.isNull());
    // Still just the question from the send: closing afterwards added none.
    QCOMPARE(answers_.messages.size(), 1);
  }
};

// Supplies main() with the application object that widgets need and runs the slots above. The moc
// output is included below because the class with Q_OBJECT is defined in a source file and not in
// a header.
QTEST_MAIN(ProgramEditorTest)
#include "ProgramEditorTest.moc"
