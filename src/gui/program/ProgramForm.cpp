// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program/ProgramForm.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/link/SerialPort.h"
#include "core/op/Operation.h"
#include "core/program/KeygroupClipboard.h"
#include "core/program/ProgramCommands.h"
#include "gui/Prompts.h"
#include "gui/TextConversions.h"
#include "gui/Texts.h"
#include "gui/program/KeygroupTableModel.h"
#include "gui/program/KeygroupTableView.h"
#include "gui/program/ListBoxForm.h"
#include "gui/program/ProgramTexts.h"

namespace s9gui {

namespace {

// The window opens at this size, or smaller on a small screen; the grid
// scrolls, so every control stays within reach on a 1366 x 768 display.
constexpr int kInitialWidthPx = 1180;
// Both sizes are upper bounds, which the end of CreateControls() cuts down to nine tenths of the
// screen's available area.
constexpr int kInitialHeightPx = 640;
constexpr int kNumberEditWidthPx = 60;
constexpr int kNameBoxWidthPx = 170;

}  // namespace

// The order matters: CreateControls() makes the menu bar that CreateMenu() fills, and FormCreate()
// switches buttons and menu items that both of them have made.
TFormProgram::TFormProgram(const EditorContext& context, QWidget* parent)
    : EditorWindow(context, parent), model_(frontend()) {
  // The core's only questions are before a program is replaced: Enter answers No.
  QuestionsDefaultToNo();
  setObjectName(QStringLiteral("FormProgram"));
  setWindowTitle(Tr(kProgramEditorCaption));
  CreateControls();
  CreateMenu();
  FormCreate();
}

// Only direct children are listed, because deleting a widget deletes its own children too; a
// recursive list would go on to pointers that are already freed.
TFormProgram::~TFormProgram() {
  // The controls go first, while the model they write into still exists: a
  // cell editor losing the focus as it goes still hands its text over.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// --- Controls -----------------------------------------------------------------------------

void TFormProgram::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  menuBar_ = new QMenuBar(this);
  layout->setMenuBar(menuBar_);

  Controls = new QWidget(this);
  Controls->setObjectName(QStringLiteral("Controls"));
  auto* header = new QGridLayout(Controls);
  header->setContentsMargins(0, 0, 0, 0);
  const auto label = [&](const char* name, const QString& text) {
    auto* l = new QLabel(text, Controls);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  const auto button = [&](const char* name, const QString& text, auto click) {
    auto* b = new QPushButton(text, Controls);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, an auto-default button takes over Enter while it has the focus. With this off,
    // Enter stays with ButtonSend, the one button made the default below.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, click);
    return b;
  };
  const auto numberEdit = [&](const char* name) {
    // The "0" is a placeholder: ShowHeaderControls() puts the model's text over it before the
    // window is used.
    auto* e = new QLineEdit(QStringLiteral("0"), Controls);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(kNumberEditWidthPx);
    return e;
  };

  LabelProgName = label("LabelProgName", tr("Program Name (10 characters max.)"));
  ComboBoxProgNames = new QComboBox(Controls);
  ComboBoxProgNames->setObjectName(QStringLiteral("ComboBoxProgNames"));
  ComboBoxProgNames->setEditable(true);
  // The box's own completer would fill in a listed program's name while the user types a new one.
  ComboBoxProgNames->setCompleter(nullptr);
  // A typed name must not become a list item: it would carry no program number, and
  // itemData().toInt() would read it as program 0.
  ComboBoxProgNames->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxProgNames->setMinimumWidth(kNameBoxWidthPx);
  LabelProgName->setBuddy(ComboBoxProgNames);
  ButtonRefreshProgramsList = button("ButtonRefreshProgramsList", tr("Refresh Programs List"),
                                     &TFormProgram::ButtonRefreshProgramsListClick);

  LabelKeyTilt = label("LabelKeyTilt", tr("Key vs. Loudness Slope (+/- 50)"));
  EditKeyTilt = numberEdit("EditKeyTilt");
  LabelKeyTilt->setBuddy(EditKeyTilt);
  Label1 = label("Label1", tr("Midi Program  number (0-127) [S950 only]"));
  EditMidiPrgNum = numberEdit("EditMidiPrgNum");
  Label1->setBuddy(EditMidiPrgNum);

  CheckBoxPosXfade = new QCheckBox(tr("Enable Positional Crossfade"), Controls);
  CheckBoxPosXfade->setObjectName(QStringLiteral("CheckBoxPosXfade"));
  CheckBoxEnableProgNumber = new QCheckBox(tr("Enable Midi Program Number"), Controls);
  CheckBoxEnableProgNumber->setObjectName(QStringLiteral("CheckBoxEnableProgNumber"));

  header->addWidget(LabelProgName, 0, 0);
  header->addWidget(ComboBoxProgNames, 0, 1);
  header->addWidget(ButtonRefreshProgramsList, 0, 2);
  header->addWidget(CheckBoxPosXfade, 0, 4);
  header->addWidget(LabelKeyTilt, 1, 0);
  header->addWidget(EditKeyTilt, 1, 1, Qt::AlignLeft);
  header->addWidget(CheckBoxEnableProgNumber, 1, 4);
  header->addWidget(Label1, 2, 0);
  header->addWidget(EditMidiPrgNum, 2, 1, Qt::AlignLeft);
  // Column 3 holds no control; it takes the spare width, which keeps the check boxes in column 4
  // at the right edge.
  header->setColumnStretch(3, 1);

  auto* buttons = new QHBoxLayout();
  ButtonAddKg = button("ButtonAddKg", tr("+"), &TFormProgram::ButtonAddKgClick);
  ButtonDelKg = button("ButtonDelKg", tr("-"), &TFormProgram::ButtonDelKgClick);
  ButtonSelectAll =
      button("ButtonSelectAll", tr("Select All"), &TFormProgram::ButtonSelectAllClick);
  // Room for either caption, so the button keeps its size when it changes.
  ButtonSelectAll->setMinimumWidth(
      ButtonSelectAll->sizeHint().width() +
      ButtonSelectAll->fontMetrics().horizontalAdvance(QStringLiteral("Clear Selected")) -
      ButtonSelectAll->fontMetrics().horizontalAdvance(QStringLiteral("Select All")));
  ButtonKgDefaults = button("ButtonKgDefaults", tr("Selected Keygroup Set Defaults"),
                            &TFormProgram::ButtonKgDefaultsClick);
  ButtonSend =
      button("ButtonSend", tr("Send Program to Machine"), &TFormProgram::SendProgramToMachine);
  // Enter in a number edit therefore sends the program; the name box is kept out of this by
  // eventFilter().
  ButtonSend->setDefault(true);
  ButtonClose = button("ButtonClose", tr("Close"), [this] { close(); });
  buttons->addWidget(ButtonAddKg);
  buttons->addWidget(ButtonDelKg);
  buttons->addWidget(ButtonSelectAll);
  buttons->addWidget(ButtonKgDefaults);
  buttons->addStretch(1);
  buttons->addWidget(ButtonSend);
  buttons->addWidget(ButtonClose);
  header->addLayout(buttons, 3, 0, 1, 5);
  layout->addWidget(Controls);

  SG = new KeygroupTableView(this);
  SG->setObjectName(QStringLiteral("SG"));
  table_ = new KeygroupTableModel(model_.grid, SG);
  SG->setModel(table_);
  layout->addWidget(SG, 1);
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar"));
  LabelStatus = label("LabelStatus", QString());
  // label() makes its labels children of Controls, which SetOpening() disables. Under the status
  // bar this one is not greyed out while the window opens.
  LabelStatus->setParent(status);
  // A long file name is cut off rather than widening the window.
  LabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status->addWidget(LabelStatus, 1);
  layout->addWidget(status);
  connect(SG, &KeygroupTableView::RowPointed, this, &TFormProgram::SGRowPointed);
  connect(SG, &KeygroupTableView::RowDragged, this, &TFormProgram::SGRowDragged);

  // The header controls' texts live in the model.
  const auto edited = [this](auto apply) {
    // Wraps a handler so that it writes to the model only when the change comes from the user.
    // While ShowHeaderControls() fills the controls, showing_ is true and their signals are
    // dropped; otherwise a control being filled would write back into the header that is still
    // being read. The value is generic, so one wrapper serves both texts and check states.
    return [this, apply](const auto& value) {
      if (!showing_) {
        apply(value);
      }
    };
  };
  // Only what the user types: a name chosen from the list changes the
  // program's name once that program has been loaded (and the user may
  // still keep the edits instead).
  connect(
      ComboBoxProgNames->lineEdit(), &QLineEdit::textEdited, this,
      edited([this](const QString& t) { model_.header.name = KeygroupTableModel::ToCellText(t); }));
  // textChanged also fires for setText(), so this relies on the showing_ test in edited(), as the
  // other number edit does.
  connect(EditKeyTilt, &QLineEdit::textChanged, this, edited([this](const QString& t) {
            model_.header.keyTilt = KeygroupTableModel::ToCellText(t);
          }));
  connect(EditMidiPrgNum, &QLineEdit::textChanged, this, edited([this](const QString& t) {
            model_.header.midiProgramNumber = KeygroupTableModel::ToCellText(t);
          }));
  connect(CheckBoxPosXfade, &QCheckBox::toggled, this,
          edited([this](bool on) { model_.header.positionalCrossfade = on; }));
  connect(CheckBoxEnableProgNumber, &QCheckBox::toggled, this,
          edited([this](bool on) { model_.header.enableProgramNumber = on; }));
  // activated comes only from the user's choice, not from setCurrentIndex(), so refilling the list
  // in ShowHeaderControls() does not load a program.
  connect(ComboBoxProgNames, &QComboBox::activated, this, &TFormProgram::ComboBoxProgNamesSelect);

  QSize size(kInitialWidthPx, kInitialHeightPx);
  if (const QScreen* screen = this->screen()) {
    // With 1366 x 728 available the limit is 1229 x 655, and the window keeps its 1180 x 640. With
    // 1024 x 728 the limit is 921 x 655, so it opens at 921 x 640.
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  resize(size);
}

// Most items share their handler with a button, so both routes commit an open cell edit and
// refresh the window alike. The members keep the actions that other methods enable or read later.
void TFormProgram::CreateMenu() {
  // The window's own key first; a second one is the key other programs use
  // for the same kind of command.
  const auto item = [&](QMenu* menu, const char* name, const QString& caption,
                        const QList<QKeySequence>& keys, auto handler) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // The first key in the list is the one the menu shows beside the caption; the others work
    // without being shown.
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
  const auto alt = [](Qt::Key key) { return QKeySequence(Qt::ALT | key); };

  QMenu* menu = menuBar_->addMenu(tr("Menu"));
  menu->setObjectName(QStringLiteral("Menu1"));
  CopyKeygroup1 = item(menu, "CopyKeygroup1", tr("Copy and add keygroup"), {ctrl(Qt::Key_F2)},
                       &TFormProgram::ButtonAddKgClick);
  DeleteKeygroup1 = item(menu, "DeleteKeygroup1", tr("Remove keygroup"), {ctrl(Qt::Key_F3)},
                         &TFormProgram::ButtonDelKgClick);
  MenuSaveIntoPrgFile =
      item(menu, "MenuSaveIntoPrgFile", tr("Save program into .prg file"),
           {ctrl(Qt::Key_F4), ctrl(Qt::Key_S)}, &TFormProgram::MenuSaveIntoPrgFileClick);
  // Loading and deleting share one method, since both open a .prg file and pick an entry from it;
  // the flag tells them apart.
  MenuLoadFromPrgFile =
      item(menu, "MenuLoadFromPrgFile", tr("Load program from .prg file"),
           {ctrl(Qt::Key_F5), ctrl(Qt::Key_O)}, [this] { LoadOrDeleteProgramFromFile(false); });
  MenuDeleteProg = item(menu, "MenuDeleteProg", tr("Delete program from .prg file"),
                        {ctrl(Qt::Key_F6)}, [this] { LoadOrDeleteProgramFromFile(true); });
  MenuSendToMachine = item(menu, "MenuSendToMachine", tr("Send program to machine"),
                           {ctrl(Qt::Key_F7)}, &TFormProgram::SendProgramToMachine);
  MenuLoadFromMachine = item(menu, "MenuLoadFromMachine", tr("Load program from machine"),
                             {ctrl(Qt::Key_F8)}, &TFormProgram::MenuLoadFromMachineClick);
  MenuShowUndefined = item(menu, "MenuShowUndefined", tr("Display undefined/reserved fields"), {},
                           &TFormProgram::MenuShowUndefinedClick);
  // A checkable action changes its state before it emits triggered, so MenuShowUndefinedClick()
  // already reads the new state.
  MenuShowUndefined->setCheckable(true);

  QMenu* tools = menuBar_->addMenu(tr("Tools"));
  tools->setObjectName(QStringLiteral("Tools1"));
  MenuDrumify =
      item(tools, "MenuDrumify", tr("Drumify"), {alt(Qt::Key_F2)}, &TFormProgram::MenuDrumifyClick);
  MenuDrumifyBlack = item(tools, "MenuDrumifyBlack", tr("Drumify (semitones only)"),
                          {alt(Qt::Key_F3)}, &TFormProgram::MenuDrumifyBlackClick);
  MenuDrumifyWhite = item(tools, "MenuDrumifyWhite", tr("Drumify  (whole notes only)"),
                          {alt(Qt::Key_F4)}, &TFormProgram::MenuDrumifyWhiteClick);
  MenuOctifyKG = item(tools, "MenuOctifyKG", tr("Octify Keygroups"), {alt(Qt::Key_F5)},
                      &TFormProgram::MenuOctifyKGClick);
  MenuMidifyKeygroups = item(tools, "MenuMidifyKeygroups", tr("Midify Keygroups"),
                             {alt(Qt::Key_F6)}, &TFormProgram::MenuMidifyKeygroupsClick);
  MenuDeleteSelectedKeygroups =
      item(tools, "MenuDeleteSelectedKeygroups", tr("Delete Selected Keygroups"), {alt(Qt::Key_F7)},
           &TFormProgram::MenuDeleteSelectedKeygroupsClick);
  MenuClearSelected = item(tools, "MenuClearSelected", tr("Clear Selected Keygroups"),
                           {alt(Qt::Key_F8)}, &TFormProgram::MenuClearSelectedClick);
  MenuSelectAll = item(tools, "MenuSelectAll", tr("Select All Keygroups"), {alt(Qt::Key_F9)},
                       &TFormProgram::MenuSelectAllClick);
  MenuCopyHilightedKeygroup =
      item(tools, "MenuCopyHilightedKeygroup", tr("Copy Current Keygroup's Data"),
           {alt(Qt::Key_F10)}, &TFormProgram::MenuCopyHilightedKeygroupClick);
  MenuPasteHilightedKeygroup =
      item(tools, "MenuPasteHilightedKeygroup", tr("Paste Copied Keygroup's Data"),
           {alt(Qt::Key_F11)}, &TFormProgram::MenuPasteHilightedKeygroupClick);

  // "Help" on the menu bar shows the help at once.
  MenuHelp = menuBar_->addAction(tr("Help"));
  MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
  MenuHelp->setShortcut(QKeySequence(Qt::Key_F1));
  connect(MenuHelp, &QAction::triggered, this, &TFormProgram::MenuHelpClick);
}

// Sets the state the window has until the catalog was asked for. Send starts disabled and is
// enabled by LoadProgramFromMachine() or FinishFileCommand(), while saving into a file is possible
// without a load.
void TFormProgram::FormCreate() {
  ButtonDelKg->setEnabled(false);
  SetSendEnabled(false);
  ButtonAddKg->setEnabled(true);
  MenuSaveIntoPrgFile->setEnabled(true);
  ButtonSelectAll->setText(QStringLiteral("Select All"));
  ShowModel();
  // Everything stays disabled until OpenWithCatalog() has laid out the first keygroups, so nothing
  // can be typed into a grid that is about to be replaced.
  SetOpening(true);
}

void TFormProgram::showEvent(QShowEvent* event) {
  EditorWindow::showEvent(event);
  if (!showStarted_) {
    // A window can be shown more than once, for instance after being hidden. The flag is set
    // before the timer starts, so the catalog is read on opening just once and edits are not laid
    // out afresh.
    showStarted_ = true;
    // From the event loop, once the window is up: the catalog may take a
    // moment (or a timeout, with no sampler connected).
    QTimer::singleShot(0, this, &TFormProgram::OpenWithCatalog);
  }
}

// Takes Return and Enter in the name box's line edit. Returning true ends the event there, so
// neither the combo box picks a program of that name nor a default button sends one. Every other
// event goes on to the base class.
bool TFormProgram::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && ComboBoxProgNames != nullptr &&
      watched == ComboBoxProgNames->lineEdit()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      return true;
    }
  }
  return EditorWindow::eventFilter(watched, event);
}

void TFormProgram::OpenWithCatalog() {
  // Whatever the catalog gave: without it the name box offers "NewProg 00"
  // and the grid one new sample.
  RefreshProgramsList();
  if (!AcceptsCommands()) {
    return;  // closed meanwhile: it goes once the command has returned
  }
  // The names and the first keygroups are put into the model before the controls are enabled, and
  // ShowModel() then shows both in one go.
  model_.RefreshProgramsInComboBox();
  model_.LayOutFirstKeygroups();
  // This has to come before the setFocus() and showPopup() calls below, since a disabled widget
  // does not take the focus.
  SetOpening(false);
  // From here on HasUnsavedChanges() asks the model; until now it answers false, so closing during
  // the catalog raises no question.
  opened_ = true;
  ShowModel();
  // Laid out from the sampler's samples: nothing the user would lose yet.
  model_.MarkUnmodified();
  ShowGrid(s9::GridPos{0, s9::kSoftNameColumn});
  SG->setFocus();
  // The sampler's programs are offered at once, as the way to edit one.
  if (ComboBoxProgNames->count() > 0 && isVisible()) {
    ComboBoxProgNames->showPopup();
  }
}

// The menu bar is disabled as well, which also keeps the menu commands' shortcuts from running
// during the opening.
void TFormProgram::SetOpening(bool opening) {
  Controls->setEnabled(!opening);
  SG->setEnabled(!opening);
  menuBar_->setEnabled(!opening);
}

// --- Between the model and the controls ----------------------------------------------

void TFormProgram::ShowModel() {
  ShowHeaderControls();
  ShowGrid();
}

// Fills the header controls from model_.header, in that direction only. It can be called at any
// time to drop what a control shows in favour of the model, as when the user keeps the edits after
// picking another name.
void TFormProgram::ShowHeaderControls() {
  const s9::HeaderControls& h = model_.header;
  // The earlier value is kept and put back at the end, so a call made while showing_ is already
  // true does not switch the guard off too soon.
  const bool wasShowing = std::exchange(showing_, true);
  ComboBoxProgNames->clear();
  for (const s9::NamedIndex& item : h.nameItems) {
    // The program's number goes along as item data. ComboBoxProgNamesSelect() reads it from there,
    // because a position in the list need not equal the number.
    ComboBoxProgNames->addItem(KeygroupTableModel::FromCellText(item.name), item.index);
  }
  // The sampler's program of this name, when it holds one, is the item the
  // list shows as chosen.
  int current = -1;
  for (std::size_t i = 0; i < h.nameItems.size(); ++i) {
    // The first match wins: with the same name at positions 1 and 4, current becomes 1 and the
    // later item is passed over. The listed name is trimmed of trailing blanks before the
    // comparison.
    if (current < 0 && s9::SameProgramName(s9::TrimTrailingBlanks(h.nameItems[i].name), h.name)) {
      current = static_cast<int>(i);
    }
  }
  // Adding the first item to an empty box can make it current by itself, so -1 has to be set
  // explicitly when no name matches.
  ComboBoxProgNames->setCurrentIndex(current);
  // This must follow setCurrentIndex(), which writes the item's text, or none for -1, into the
  // edit field. A name that is in no list is shown this way too.
  ComboBoxProgNames->setEditText(KeygroupTableModel::FromCellText(h.name));
  EditKeyTilt->setText(KeygroupTableModel::FromCellText(h.keyTilt));
  EditMidiPrgNum->setText(KeygroupTableModel::FromCellText(h.midiProgramNumber));
  CheckBoxPosXfade->setChecked(h.positionalCrossfade);
  CheckBoxEnableProgNumber->setChecked(h.enableProgramNumber);
  showing_ = wasShowing;
}

// Shows the grid again after any change to it and makes `current` the current cell, or the cell
// that was current before. `current` uses the grid's own columns, which ViewColumn() turns into
// those of the view; the row needs no translation.
void TFormProgram::ShowGrid(std::optional<s9::GridPos> current) {
  // Read before GridChanged(), which may leave the view without a current cell.
  const QModelIndex before = SG->currentIndex();
  int row = current ? current->row : before.row();
  int column = current ? KeygroupTableModel::ViewColumn(current->column) : before.column();
  table_->GridChanged();
  // Rows may have gone: row 7 in a grid of 5 rows becomes 4, and -1, from an invalid index,
  // becomes 0. The table must have at least one row and one column, because std::clamp is
  // undefined when its upper bound is below the lower one.
  row = std::clamp(row, 0, table_->rowCount() - 1);
  column = std::clamp(column, 0, table_->columnCount() - 1);
  SG->setCurrentIndex(table_->index(row, column));
  UpdateRowControls();
}

// Follows from the grid alone, so it has to run after each change of rows or selection; ShowGrid()
// and SGRowPointed() both end with it.
void TFormProgram::UpdateRowControls() {
  const s9::KeygroupGrid& grid = model_.grid;
  ButtonDelKg->setEnabled(grid.CanRemove());
  ButtonAddKg->setEnabled(grid.CanAdd());
  // A string_view need not end in a null character, so its length is passed along.
  const std::string_view caption = s9::SelectAllCaption(grid);
  ButtonSelectAll->setText(
      QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())));
}

s9::GridPos TFormProgram::CurrentPos() const {
  const QModelIndex index = SG->currentIndex();
  if (!index.isValid()) {
    // Row -1 stands for no current cell. ShowGrid() would clamp it to row 0; a model function that
    // gets it has to cope with it.
    return s9::GridPos{-1, s9::kLowerKeyColumn};
  }
  return s9::GridPos{index.row(), KeygroupTableModel::GridColumn(index.column())};
}

// Puts the text of an open cell editor into the grid. Commands that read or change the program
// call it first; otherwise they would work on the old cell text, and the editor might write into a
// row that has since moved.
void TFormProgram::CommitEdit() {
  SG->CommitEdit();
}

// A tool that names no cell leaves the current cell and the focus where they were; one that names
// a cell also moves the focus into the grid.
void TFormProgram::ApplyToolResult(const s9::ToolResult& result) {
  ShowGrid(result.current);
  if (result.current) {
    SG->setFocus();
  }
}

// Takes the user to the place the model wants looked at: the name box, or one cell of the grid.
// Without such a place nothing moves.
void TFormProgram::ShowAttention() {
  const std::optional<s9::EditorSpot> spot = model_.TakeAttention();
  if (!spot) {
    return;
  }
  if (spot->kind == s9::EditorSpot::Kind::kNameBox) {
    ComboBoxProgNames->setFocus();
    return;
  }
  ShowGrid(s9::GridPos{spot->row, spot->column});
  SG->setFocus();
}

// --- Rows ----------------------------------------------------------------------------------

void TFormProgram::ButtonAddKgClick() {
  CommitEdit();
  // The new keygroup is asked for at the current row. ShowGrid() without a position then keeps the
  // same row and column current.
  model_.AddKeygroup(SG->CurrentRow());
  ShowGrid();
}

void TFormProgram::ButtonDelKgClick() {
  CommitEdit();
  const s9::GridPos current = CurrentPos();
  // The removal runs while the argument is being built, so ShowGrid() already sees the shorter
  // grid. The row that RemoveKeygroup() returns becomes current, in the same column as before.
  ShowGrid(s9::GridPos{model_.RemoveKeygroup(current.row), current.column});
}

void TFormProgram::SGRowDragged(int from, int to) {
  CommitEdit();
  model_.MoveKeygroup(from, to);
  // The current cell moves along with the dragged keygroup: a drag from row 2 to row 5 leaves row
  // 5 current.
  ShowGrid(s9::GridPos{to, CurrentPos().column});
}

void TFormProgram::SGRowPointed(int row, s9::RowGesture gesture, int anchor) {
  // No edit: what is being typed into a cell stays open.
  s9::PointAtKeygroup(model_.grid, row, gesture, anchor);
  // Only the selection is announced. ShowGrid() would report the whole grid as changed and set the
  // current cell, which could close the open editor.
  table_->SelectionChanged();
  UpdateRowControls();
}

// --- Keygroup tools ------------------------------------------------------------------------

void TFormProgram::ButtonSelectAllClick() {
  CommitEdit();
  // The button both selects and clears; its caption is renewed through ShowGrid() and
  // UpdateRowControls().
  s9::SelectAllButtonClick(model_.grid);
  ShowGrid();
}

void TFormProgram::MenuSelectAllClick() {
  CommitEdit();
  s9::SelectAllKeygroups(model_.grid);
  ShowGrid();
}

void TFormProgram::MenuClearSelectedClick() {
  CommitEdit();
  s9::ClearSelectedKeygroups(model_.grid);
  ShowGrid();
}

void TFormProgram::MenuDeleteSelectedKeygroupsClick() {
  CommitEdit();
  // CurrentPos() is read after the commit and before any row goes, so it still names a cell of the
  // full grid.
  ApplyToolResult(s9::DeleteSelectedKeygroups(model_, CurrentPos()));
}

void TFormProgram::ButtonKgDefaultsClick() {
  CommitEdit();
  try {
    ApplyToolResult(s9::SelectedKeygroupsSetDefaults(model_, SG->CurrentRow()));
  } catch (const std::exception&) {
    // The grid is shown again because some rows may have been changed before the exception.
    ShowGrid();
    ShowFailure(tr("Exception thrown in ButtonKgDefaultsClick()!"));
  }
}

void TFormProgram::MenuDrumifyClick() {
  CommitEdit();
  ApplyToolResult(s9::Drumify(model_, s9::DrumifyKeys::kEvery));
}

void TFormProgram::MenuDrumifyBlackClick() {
  CommitEdit();
  ApplyToolResult(s9::Drumify(model_, s9::DrumifyKeys::kBlack));
}

void TFormProgram::MenuDrumifyWhiteClick() {
  CommitEdit();
  ApplyToolResult(s9::Drumify(model_, s9::DrumifyKeys::kWhite));
}

void TFormProgram::MenuOctifyKGClick() {
  CommitEdit();
  ApplyToolResult(s9::OctifyKeygroups(model_));
}

void TFormProgram::MenuMidifyKeygroupsClick() {
  CommitEdit();
  ApplyToolResult(s9::MidifyKeygroups(model_));
}

// --- Keygroup clipboard ---------------------------------------------------------------

void TFormProgram::MenuCopyHilightedKeygroupClick() {
  CommitEdit();
  try {
    const std::string text = s9::CopyKeygroupText(model_.grid, SG->CurrentRow());
    // An empty text leaves the clipboard as it is, so an earlier copy is not lost.
    if (!text.empty()) {
      QGuiApplication::clipboard()->setText(KeygroupTableModel::FromCellText(text));
    }
  } catch (const std::exception&) {
    // Copying is no command: nothing to tell, nothing changed.
  }
}

void TFormProgram::MenuPasteHilightedKeygroupClick() {
  CommitEdit();
  try {
    const std::string text = KeygroupTableModel::ToCellText(QGuiApplication::clipboard()->text());
    // The text may come from any program, and a result of false means the grid needs no new
    // display.
    if (s9::PasteKeygroupText(model_.grid, SG->CurrentRow(), text)) {
      ShowGrid();
    }
  } catch (const std::exception&) {
    // Whatever was on the clipboard, the grid stays usable.
    ShowGrid();
  }
}

// --- Window -------------------------------------------------------------------------------------

void TFormProgram::MenuShowUndefinedClick() {
  model_.ShowUndefined = MenuShowUndefined->isChecked();
}

void TFormProgram::MenuHelpClick() {
  ShowMessage(ProgramEditorHelpText());
}

// --- The sampler and .prg files ------------------------------------------------------------

CommandRunner::Outcome TFormProgram::RunReportingCommand(std::string_view step,
                                                         const std::function<void()>& body,
                                                         const QString& headline) {
  // Holds the text of an exception from the body. It stays empty when the body threw nothing or
  // did not run, and then RunCommand()'s own outcome is returned.
  std::optional<std::string> why;
  const CommandRunner::Outcome outcome = RunCommand(step, [&] {
    // Exceptions are caught inside the command, so RunCommand() ends normally and the report is
    // shown only after it has returned.
    try {
      body();
    } catch (const s9::PortError& e) {
      // Its own text says what happened and what to try.
      log().LogLine(e.what());
      why = e.what();
    } catch (const std::exception& e) {
      log().LogLine("exception thrown in " + std::string(step) + "!");
      log().LogLine(e.what());
      why = e.what();
    }
  });
  if (!why) {
    return outcome;
  }
  s9::OperationReport report;
  // A command the user stopped did what was asked of it: no error mark.
  report.outcome = machine().StopRequested() ? s9::Outcome::kStopped : s9::Outcome::kFailed;
  report.headline = headline.toStdString();
  // The reason goes through QString just to trim white space, such as a line break at its end.
  report.reason = QString::fromStdString(*why).trimmed().toStdString();
  CommandRunner::ShowReport(*this, report);
  // A stopped command also returns kFailed; only the report shows the difference.
  return CommandRunner::Outcome::kFailed;
}

bool TFormProgram::RefreshProgramsList() {
  const CommandRunner::Outcome outcome = RunReportingCommand(
      "ButtonRefreshProgramsListClick()", [this] { model_.GetCatalogLists(machine()); },
      tr("Can't get catalog!"));
  // True means that the command ran, not that a catalog came: a failed read gives true as well,
  // and the caller then rebuilds the list from what the model holds.
  return outcome != CommandRunner::Outcome::kBusy && outcome != CommandRunner::Outcome::kNotStarted;
}

void TFormProgram::ButtonRefreshProgramsListClick() {
  // The second test is made after the command, since the window may have been closed while it ran.
  if (!RefreshProgramsList() || !AcceptsCommands()) {
    return;
  }
  model_.RefreshProgramsInComboBox();
  ShowHeaderControls();
}

void TFormProgram::SendProgramToMachine() {
  CommitEdit();
  // What an earlier command did is not what this one does.
  LabelStatus->clear();
  RunReportingCommand(
      "SendProgramToMachine()",
      [this] {
        // Only 0 counts as sent. With any other result, or an exception, the program stays marked
        // as modified and no success is reported.
        if (s9::SendProgramToMachine(model_, machine(), s9::ExistingProgram::kAsk) == 0) {
          model_.MarkUnmodified();
          ReportDone(tr("Program %1 sent to the sampler").arg(NameFromBytes(model_.header.name)));
        }
      },
      tr("Unknown problem in SendProgramToMachine()!"));
  // Runs after a failure too, so that the window shows what the model holds now and the spot it
  // wants looked at.
  ShowAfterCommand();
}

void TFormProgram::MenuLoadFromMachineClick() {
  CommitEdit();
  RunReportingCommand(
      "MenuLoadFromMachineClick()",
      [this] {
        if (model_.GetCatalogLists(machine()) != 0) {
          return;
        }
        const std::vector<s9::NamedIndex>& programs = *model_.ProgramData;
        if (programs.empty()) {
          ShowError(tr("no programs on machine!"));
          return;
        }
        // With a single program there is nothing to pick, and its number is taken at once. It need
        // not be 0, so it is read from the entry.
        int number = programs.front().index;
        if (programs.size() > 1) {
          // Waited for here: the command holds the busy guard and no wait of
          // the line is under way, so nothing is held up meanwhile.
          TFormListBox picker(this, parentWidget());
          picker.SetCaptionText(tr("Load Program"));
          for (const s9::NamedIndex& program : programs) {
            picker.AddItem(NameFromBytes(program.name), program.index);
          }
          // exec() runs an event loop, so the window may have been closed meanwhile even though a
          // name was chosen.
          if (picker.exec() != QDialog::Accepted || !AcceptsCommands()) {
            return;
          }
          // The value is the program's number, not its row: with programs 0, 2 and 5 listed, a
          // click on the third gives 5, while ItemIndex() would give 2.
          number = static_cast<int>(picker.ItemValue());
        }
        // Asked here, where the command waits for nothing on the line, as the
        // picker is.
        if (!AskDiscardNow()) {
          return;
        }
        LoadProgramFromMachine(number);
        // A result of -1 is passed over in silence; -2 and below are shown with their code.
        if (const int code = model_.RefreshProgramsInComboBox(); code < -1) {
          ShowFailure(tr("unable to refresh programs in ComboBox! ") +
                      FromBytes(s9::CodeText("", code)));
        }
      },
      tr("Unable to load program!"));
  ShowAfterCommand();
}

void TFormProgram::ComboBoxProgNamesSelect(int index) {
  CommitEdit();
  // The number is read before the question is asked, because the list may be cleared or refilled
  // before the answer comes.
  const int number = ComboBoxProgNames->itemData(index).toInt();
  // Remembered to be compared after the answer: if the count was 1 at the pick and is 2 by then,
  // the port has changed and nothing is loaded.
  const int samplerChanges = SamplerChanges();
  // Kept: the name box shows the program being edited again.
  AskDiscardThen(
      [this, number, samplerChanges] {
        // Picked from the list of a sampler that is no longer on the line:
        // the number would be another program of the new one.
        if (samplerChanges != SamplerChanges()) {
          ShowHeaderControls();
          return;
        }
        LoadChosenProgram(number);
      },
      [this] { ShowHeaderControls(); });
}

void TFormProgram::LoadChosenProgram(int number) {
  RunReportingCommand(
      "ComboBoxProgNamesSelect()", [this, number] { LoadProgramFromMachine(number); },
      tr("Error in ComboBoxProgNamesSelect()!"));
  ShowAfterCommand();
}

// For results that belong in the log as well; a load writes to the status label only.
void TFormProgram::ReportDone(const QString& text) {
  log().LogLine(text.toStdString());
  LabelStatus->setText(text);
}

void TFormProgram::LoadProgramFromMachine(int number) {
  // Send comes back only after a successful load. A failure or an exception leaves it disabled,
  // since the model may then hold part of a program.
  SetSendEnabled(false);
  LabelStatus->clear();
  if (s9::LoadProgramFromMachine(model_, machine(), number) == 0) {
    model_.MarkUnmodified();
    SetSendEnabled(true);
    LabelStatus->setText(tr("Loaded program %1 from the sampler")
                             .arg(NameFromBytes(s9::TrimTrailingBlanks(model_.header.name))));
  }
}

void TFormProgram::ShowAfterCommand() {
  // Every command that may have taken time ends here, so this one test covers a window closed in
  // the meantime.
  if (!AcceptsCommands()) {
    return;  // the window goes once the command has returned
  }
  ShowModel();
  ShowAttention();
}

void TFormProgram::MenuSaveIntoPrgFileClick() {
  CommitEdit();
  const bool named = model_.CheckProgramName();
  // Shown before the result is looked at, so the name box matches the model in both cases.
  ShowHeaderControls();
  if (!named) {
    ShowAttention();
    return;
  }
  FileDialogSetup setup;
  setup.title = tr("Write program into .prg file...");
  setup.defaultSuffix = QStringLiteral("prg");
  setup.filters = {tr("Programs file (*.prg)"), tr("All files (*.*)")};
  setup.filterIndex = 0;
  setup.proposedName = QStringLiteral("akai_progs") + ".prg";
  // The program is added to a file that exists: no question about it.
  setup.confirmOverwrite = false;
  prompts().SaveFileLater(this, setup, [this](const std::optional<QString>& chosen) {
    // A cancelled dialog gives no value. The test of AcceptsCommands() is needed because the
    // dialog returns at once and the window may be closed before the answer.
    if (chosen && !chosen->isEmpty() && AcceptsCommands()) {
      SaveIntoPrgFile(ToPath(*chosen), s9::ExistingProgram::kRefuse);
    }
  });
}

// Called first with kRefuse. If the name is taken, the answer Yes calls it again with kReplace, so
// the file is replaced only after a question. The path is copied into the callback, because this
// call has ended by then.
void TFormProgram::SaveIntoPrgFile(const std::filesystem::path& path,
                                   s9::ExistingProgram existing) {
  LabelStatus->clear();
  const int code = s9::SaveProgramIntoPrgFile(model_, path, existing);
  // Tested before the general success test, so a taken name is not treated as saved or failed
  // whatever the sign of its code.
  if (code == s9::kProgramNameTaken) {
    // Asked without a loop of its own: another window's transfer may be
    // waiting on the line meanwhile. The file is read again after the answer.
    const std::string name = s9::TrimTrailingBlanks(model_.header.name);
    prompts().AskYesNoLater(this, FromBytes(s9::kOverwriteCaption),
                            FromBytes(s9::PrgOverwriteQuestion(name)), true,
                            [this, path](bool yes) {
                              if (yes && AcceptsCommands()) {
                                SaveIntoPrgFile(path, s9::ExistingProgram::kReplace);
                              }
                            });
    // The window is not refreshed here; the second call does that after a Yes, and after a No
    // nothing has changed.
    return;
  }
  // Zero and above count as saved, unlike sending and loading, where only 0 does.
  if (code >= 0) {
    model_.MarkUnmodified();
    ReportDone(tr("Saved program %1 to %2")
                   .arg(NameFromBytes(s9::TrimTrailingBlanks(model_.header.name)),
                        FromPath(path.filename())));
  }
  ShowAfterCommand();
}

// Runs as a chain of callbacks: file dialog, program picker, question, FinishFileCommand(). Each
// step returns at once, so each has to test again whether the window still takes commands or rely
// on the next to do so. Every way out before a program is settled on goes through nothingPicked().
void TFormProgram::LoadOrDeleteProgramFromFile(bool deleting) {
  CommitEdit();
  // Loading takes "Send" away until a program was picked; nothing picked
  // leaves it as it was.
  const bool sendWasEnabled = ButtonSend->isEnabled();
  if (!deleting) {
    SetSendEnabled(false);
  }
  // Captured by value in the later callbacks, since this method has returned long before they run.
  // For a deletion it does nothing, because Send was not touched.
  const auto nothingPicked = [this, deleting, sendWasEnabled] {
    if (!deleting) {
      SetSendEnabled(sendWasEnabled);
    }
  };
  FileDialogSetup setup;
  setup.title = deleting ? tr("Delete program from .prg file")
                         : tr("Load program from .prg file for editing");
  setup.defaultSuffix = QStringLiteral("prg");
  setup.filters = {tr("Prg file (*.prg)"), tr("All files (*.*)")};
  setup.filterIndex = 0;
  prompts().OpenFileLater(
      this, setup, [this, deleting, nothingPicked](const std::optional<QString>& chosen) {
        if (!chosen || !AcceptsCommands()) {
          nothingPicked();
          return;
        }
        try {
          // Shared, because the picker and the questions outlive this callback; the last callback
          // holding the file frees it.
          auto file = std::make_shared<s9::PrgFileChoice>();
          const auto purpose =
              deleting ? s9::PrgFileChoice::Purpose::kDelete : s9::PrgFileChoice::Purpose::kLoad;
          if (file->Open(ToPath(*chosen), purpose, frontend()) != 0) {
            nothingPicked();
            return;
          }
          const std::vector<s9::PrgEntryName>& names = file->names();
          const QString fileName = FromPath(ToPath(*chosen).filename());
          // The program picked replaces the one being edited once its edits
          // may go; kept, nothing was loaded.
          const auto load = [this, file, nothingPicked, fileName](uint64_t offset) {
            AskDiscardThen(
                [this, file, offset, fileName] {
                  FinishFileCommand(*file, /*deleting=*/false, offset, fileName);
                },
                nothingPicked);
          };
          // A file with one program is loaded without a picker, though unsaved edits are still
          // asked about.
          if (!deleting && names.size() == 1) {
            load(names.front().offset);
            return;
          }
          // Deleting always asks which program, also from a file of one.
          auto* picker = new TFormListBox(this, parentWidget());
          // The picker is on the heap, since open() returns while it is still showing; it deletes
          // itself once closed.
          picker->setAttribute(Qt::WA_DeleteOnClose);
          picker->SetCaptionText(deleting ? tr("Delete Program") : tr("Load Program"));
          for (const s9::PrgEntryName& entry : names) {
            picker->AddItem(NameFromBytes(entry.name), static_cast<qint64>(entry.offset));
          }
          // With this window as the receiver, the connection ends with it, so the callback cannot
          // run on a window that is gone.
          connect(picker, &QDialog::finished, this,
                  [this, picker, file, deleting, nothingPicked, fileName, load](int result) {
                    if (result != QDialog::Accepted) {
                      nothingPicked();
                      return;
                    }
                    // The entry is found again by its offset, which went into the picker as the
                    // name's value. Names would not do if two entries had the same one.
                    const auto offset = static_cast<uint64_t>(picker->ItemValue());
                    if (deleting) {
                      AskAndDeleteProgram(file, offset, fileName);
                      return;
                    }
                    load(offset);
                  });
          picker->open();
        } catch (const std::exception&) {
          // Covers only the steps up to picker->open(). The callbacks run later, outside this try,
          // and FinishFileCommand() catches its own exceptions.
          nothingPicked();
          ShowFailure(tr("Exception thrown in LoadOrDeleteProgramFromFile()!"));
        }
      });
}

void TFormProgram::AskAndDeleteProgram(const std::shared_ptr<s9::PrgFileChoice>& file,
                                       uint64_t offset, const QString& fileName) {
  // The name serves the question only; what is deleted is decided by the offset.
  std::string name;
  for (const s9::PrgEntryName& entry : file->names()) {
    if (entry.offset == offset) {
      name = entry.name;
    }
  }
  // A program deleted from a file is gone: No is the answer Enter gives. The
  // question runs no loop of its own, as every dialog of the file commands.
  prompts().AskYesNoLater(this, FromBytes(s9::kOverwriteCaption),
                          tr("Delete program %1 from %2?").arg(FromBytes(name), fileName),
                          /*defaultNo=*/true, [this, file, offset, fileName](bool yes) {
                            if (yes && AcceptsCommands()) {
                              FinishFileCommand(*file, /*deleting=*/true, offset, fileName);
                            }
                          });
}

// The last step of loading and deleting, reached after every question has been answered. It needs
// the PrgFileChoice the names came from, because the offset refers to that reading of the file.
void TFormProgram::FinishFileCommand(s9::PrgFileChoice& file, bool deleting, uint64_t offset,
                                     const QString& fileName) {
  LabelStatus->clear();
  try {
    if (deleting) {
      // The name is copied before Delete(), after which the entry may no longer be in the list.
      std::string name;
      for (const s9::PrgEntryName& entry : file.names()) {
        if (entry.offset == offset) {
          name = s9::TrimTrailingBlanks(entry.name);
        }
      }
      if (file.Delete(offset) == 0) {
        ReportDone(tr("Deleted program %1 from %2").arg(NameFromBytes(name), fileName));
      }
      // A deletion ends here: the program being edited is not concerned, so neither the grid nor
      // Send has to be brought up to date.
      return;
    }
    if (file.Load(model_, offset) == 0) {
      model_.MarkUnmodified();
      LabelStatus->setText(
          tr("Loaded program %1 from %2")
              .arg(NameFromBytes(s9::TrimTrailingBlanks(model_.header.name)), fileName));
    }
  } catch (const std::exception&) {
    ShowFailure(tr("Exception thrown in LoadOrDeleteProgramFromFile()!"));
  }
  // Whether or not the program could be shown.
  SetSendEnabled(true);
  ShowModel();
}

void TFormProgram::SamplerChanged() {
  // The programs listed are the old sampler's: a name picked from the list
  // would load whatever the new one holds under that number. What is being
  // edited stays, to be sent to the new one or saved.
  model_.ProgramData.reset();
  model_.SampleData.reset();
  // Noted before the list is cleared. Without a list there was nothing to lose, and the status
  // line keeps its text.
  const bool listed = !model_.header.nameItems.empty();
  model_.header.nameItems.clear();
  // A list that is open at this moment would still offer the old names.
  ComboBoxProgNames->hidePopup();
  ShowHeaderControls();
  if (listed) {
    LabelStatus->setText(
        tr("Another port is in use: \"Refresh Programs List\" lists its sampler's programs"));
  }
}

bool TFormProgram::HasUnsavedChanges() {
  if (!opened_) {
    return false;
  }
  // Text still being typed into a cell counts as a change, so it is handed over before the model
  // is asked.
  CommitEdit();
  return model_.IsModified();
}

// The menu item has to follow the button, or its shortcut would still send while the button is
// disabled.
void TFormProgram::SetSendEnabled(bool enabled) {
  ButtonSend->setEnabled(enabled);
  MenuSendToMachine->setEnabled(enabled);
}

EditorFactory ProgramEditorFactory() {
  return [](const EditorContext& context, QWidget* parent) -> EditorWindow* {
    // The new window belongs to its parent in the Qt way; without a parent the caller has to see
    // to its deletion.
    return new TFormProgram(context, parent);
  };
}

}  // namespace s9gui
