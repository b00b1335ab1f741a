// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor, "Create S900/S950 Program": a program's name and three
// header settings above a grid with one row per keygroup, the keygroup tools
// and the keygroup clipboard.
//
// The window holds no rules: the editor's state (the header controls' texts,
// the grid's cells and selection) lives in the core's ProgramEditorModel,
// and every command asks the core and shows what it changed. The window only
// moves texts between its controls and the model.
//
// When it first shows, the editor fetches the sampler's catalog (as a command
// of its own, under the busy guard) and lays out one keygroup per sample;
// until then its controls are disabled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/program/KeygroupTools.h"
#include "core/program/ProgramCommands.h"
#include "core/program/ProgramEditorModel.h"
#include "gui/EditorWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace s9gui {

class KeygroupTableModel;
class KeygroupTableView;

class TFormProgram : public EditorWindow {
  Q_OBJECT

 public:
  TFormProgram(const EditorContext& context, QWidget* parent);
  ~TFormProgram() override;

  // The editor's state.
  s9::ProgramEditorModel& model() { return model_; }
  // The catalog has been fetched (or failed) and the first keygroups are laid out.
  bool IsOpened() const { return opened_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Enter in the name box does nothing: it would load the sampler's program
  // of the name typed over the one being edited.
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool HasUnsavedChanges() override;
  // The name box's list and the catalog go; the program being edited stays.
  void SamplerChanged() override;

 private:
  void CreateControls();
  void CreateMenu();
  // The state the window opens in, before the catalog arrives.
  void FormCreate();
  // After the first show: the catalog, the name box and the first keygroups.
  void OpenWithCatalog();
  void SetOpening(bool opening);

  // --- Between the model and the controls ---------------------------------
  // Every control from the model.
  void ShowModel();
  void ShowHeaderControls();
  // The grid from the model; the current cell moves to `current` when given,
  // else stays (within the grid).
  void ShowGrid(std::optional<s9::GridPos> current = std::nullopt);
  // "+" and "-" and the select button's caption from the grid.
  void UpdateRowControls();
  // The current cell as the core counts it; row -1 when there is none.
  s9::GridPos CurrentPos() const;
  // Before a command: what is being typed into a cell goes into the model.
  void CommitEdit();
  void ApplyToolResult(const s9::ToolResult& result);
  // Puts the focus where the last failed build wants the user.
  void ShowAttention();

  // --- Rows ---------------------------------------------------------------------
  void ButtonAddKgClick();
  void ButtonDelKgClick();
  void SGRowDragged(int from, int to);
  // A click or a key pointed at a keygroup row (KeygroupTableView::RowPointed).
  void SGRowPointed(int row, s9::RowGesture gesture, int anchor);

  // --- Keygroup tools --------------------------------------------------------
  void ButtonSelectAllClick();
  void MenuSelectAllClick();
  void MenuClearSelectedClick();
  void MenuDeleteSelectedKeygroupsClick();
  void ButtonKgDefaultsClick();
  void MenuDrumifyClick();
  void MenuDrumifyBlackClick();
  void MenuDrumifyWhiteClick();
  void MenuOctifyKGClick();
  void MenuMidifyKeygroupsClick();

  // --- Keygroup clipboard ----------------------------------------------------
  void MenuCopyHilightedKeygroupClick();
  void MenuPasteHilightedKeygroupClick();

  // --- Window ---------------------------------------------------------------------
  void MenuShowUndefinedClick();
  void MenuHelpClick();

  // --- The sampler and .prg files ---------------------------------------------
  // Runs a sampler command of this window. An exception that ends it is
  // logged as the runner logs one, and its box says `headline` and the
  // exception's text (CommandRunner::ShowReport); the outcome is then kFailed.
  CommandRunner::Outcome RunReportingCommand(std::string_view step,
                                             const std::function<void()>& body,
                                             const QString& headline);
  // Fetches the catalog and fills the name box.
  void ButtonRefreshProgramsListClick();
  // The catalog part of it; false when the command did not start.
  bool RefreshProgramsList();
  // "Send Program to Machine": under the busy guard, the overwrite question
  // waited for before anything is sent.
  void SendProgramToMachine();
  // "Load program from machine": the only program, or the one picked.
  void MenuLoadFromMachineClick();
  // A name chosen in the name box's list: that program is loaded.
  void ComboBoxProgNamesSelect(int index);
  // Within a command that holds the busy guard; "Send" follows the outcome.
  void LoadProgramFromMachine(int number);
  // After a command: the controls from the model, and the focus where a
  // failed build wants it.
  void ShowAfterCommand();
  // The sampler's program `number`, chosen in the name box, replaces the one
  // being edited.
  void LoadChosenProgram(int number);
  // A command succeeded: the main window's log and this window's status bar
  // say so.
  void ReportDone(const QString& text);
  // The .prg file commands take no busy guard and wait for no dialog: each
  // dialog opens and the command goes on when the user has answered, so
  // they may run while another window's transfer waits on the line.
  void MenuSaveIntoPrgFileClick();
  void SaveIntoPrgFile(const std::filesystem::path& path, s9::ExistingProgram existing);
  void LoadOrDeleteProgramFromFile(bool deleting);
  void FinishFileCommand(s9::PrgFileChoice& file, bool deleting, uint64_t offset,
                         const QString& fileName);
  // "Delete program <name> from <file>?" (default No); Yes deletes it.
  void AskAndDeleteProgram(const std::shared_ptr<s9::PrgFileChoice>& file, uint64_t offset,
                           const QString& fileName);
  // "Send Program to Machine" and its menu item: enabled once a program was
  // loaded from the sampler or a file.
  void SetSendEnabled(bool enabled);

  s9::ProgramEditorModel model_;
  KeygroupTableModel* table_ = nullptr;
  bool opened_ = false;
  bool showStarted_ = false;
  // The controls are being filled from the model: their signals are not edits.
  bool showing_ = false;

  // Controls.
  QMenuBar* menuBar_ = nullptr;
  QWidget* Controls = nullptr;
  QComboBox* ComboBoxProgNames = nullptr;
  QLabel* LabelProgName = nullptr;
  QLineEdit* EditKeyTilt = nullptr;
  QLabel* LabelKeyTilt = nullptr;
  QLineEdit* EditMidiPrgNum = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* CheckBoxPosXfade = nullptr;
  QCheckBox* CheckBoxEnableProgNumber = nullptr;
  QPushButton* ButtonRefreshProgramsList = nullptr;
  QPushButton* ButtonAddKg = nullptr;
  QPushButton* ButtonDelKg = nullptr;
  QPushButton* ButtonClose = nullptr;
  QPushButton* ButtonSend = nullptr;
  QPushButton* ButtonKgDefaults = nullptr;
  QPushButton* ButtonSelectAll = nullptr;
  KeygroupTableView* SG = nullptr;
  // The status bar's text: what the last command did.
  QLabel* LabelStatus = nullptr;

  // Menu.
  QAction* CopyKeygroup1 = nullptr;
  QAction* DeleteKeygroup1 = nullptr;
  QAction* MenuSaveIntoPrgFile = nullptr;
  QAction* MenuLoadFromPrgFile = nullptr;
  QAction* MenuDeleteProg = nullptr;
  QAction* MenuSendToMachine = nullptr;
  QAction* MenuLoadFromMachine = nullptr;
  QAction* MenuShowUndefined = nullptr;
  QAction* MenuDrumify = nullptr;
  QAction* MenuDrumifyBlack = nullptr;
  QAction* MenuDrumifyWhite = nullptr;
  QAction* MenuOctifyKG = nullptr;
  QAction* MenuMidifyKeygroups = nullptr;
  QAction* MenuDeleteSelectedKeygroups = nullptr;
  QAction* MenuClearSelected = nullptr;
  QAction* MenuSelectAll = nullptr;
  QAction* MenuCopyHilightedKeygroup = nullptr;
  QAction* MenuPasteHilightedKeygroup = nullptr;
  QAction* MenuHelp = nullptr;
};

// Opens a new program editor over the main window, for
// the main window's SetEditorFactory(EditorKind::kProgram, ...).
EditorFactory ProgramEditorFactory();

}  // namespace s9gui
