// The main window: the menu, the baud box, the list pane of sample names and
// the read-only log pane through which every command reports its progress. It
// owns the port and the Machine; every command that talks to the sampler runs
// here, one at a time under the Machine's busy guard.
//
// Everything runs on the window thread. While a command waits on the line the
// window's events keep running (the port waits on a local event loop), so the
// user can press Escape, open "About" or clear the log meanwhile; commands that
// would talk to the sampler meet the busy guard. Nothing shown meanwhile may
// hold the command up: message boxes open without an event loop of their own
// (a box's nested loop would sit above the command's wait, and the transfer
// could only go on once the user closed the box).
//
// Closing the window while a command runs asks the command to stop (as Escape
// does); the window closes once the command's handler has returned, never
// under it.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/link/Frontend.h"
#include "gui/ChoosablePort.h"

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;

namespace s9 {
class Machine;
}

// The main window's caption: the application title and its version.
extern const char* const kAppTitle;
extern const char* const kAppVersion;

// How the save dialog of a receive is set up.
struct SaveDialogSetup {
  QString title;
  QString defaultSuffix;
  QStringList filters;  // e.g. "WAV files (*.wav)"
  int filterIndex = 0;  // the preselected filter, counted from 0
  QString proposedName;
};

// The dialogs the main window shows. One left empty shows the real dialog;
// tests give their own, so that nothing waits for a user.
struct MainFormDialogs {
  // A message box with an OK button. The real one does not wait for the user.
  std::function<void(const QString& text)> message;
  std::function<bool(const QString& caption, const QString& text)> yesNo;
  // "Select Port"; nothing when cancelled.
  s9gui::PortChooser choosePort;
  // The save dialog; the chosen path, or nothing when cancelled.
  std::function<std::optional<QString>(const SaveDialogSetup&)> saveFile;
  // The open dialog for several existing files; empty when cancelled.
  std::function<QStringList(const SaveDialogSetup&)> openFiles;
};

class TFormMain : public QMainWindow, public s9::Frontend {
  Q_OBJECT

 public:
  explicit TFormMain(MainFormDialogs dialogs = {},
                     s9gui::VirtualLine virtualLine = s9gui::VirtualLine::kRealTime,
                     QWidget* parent = nullptr);
  ~TFormMain() override;

  // --- Frontend ---------------------------------------------------------------
  void LogLine(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view caption, std::string_view text) override;
  void BaudChanged(int baud) override;
  void TransferProgress(std::size_t done, std::size_t total) override;
  void TransferEnded() override;
  void ClearPanes() override;
  void ProcessEvents() override;

  // The sampler this window talks to; the editor windows work through it.
  s9::Machine& machine() { return *machine_; }
  s9gui::ChoosablePort& port() { return *port_; }
  QPlainTextEdit* logPane() const { return Memo1; }

  // Files dropped on the window: those that exist (folders left out) go into
  // FileList, unless a batch is pending already.
  void HandleDropFiles(const QStringList& paths);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Sees every event of this window's controls first: Escape is a stop request
  // whichever control has the focus, and files dropped anywhere on the window
  // are the window's.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void CreateMenu();
  void FormCreate();

  // Settings store.
  void LoadSettings();
  void SaveSettings();

  // A command of this window: counts the handlers on the stack, and collects
  // the command's log lines so that a failure can say why.
  class CommandScope;
  // False (and nothing started) while the window is closing or another
  // command runs; the busy guard says so.
  bool MayStartCommand();
  // Closes the window once the last command's handler has returned.
  void CommandEnded();
  void FinishPendingClose();
  // A stop request lasts until the next command starts, and a batch starts a
  // command for each file: while the window waits to close, every step that
  // reports back is told to stop again.
  void KeepStoppingForClose();
  // Shows that the command failed: the headline and, below it, the reason
  // (the last line the command logged that was not a clean-up step).
  void ReportFailure(const QString& headline, const QString& reason = {});
  QString FailureReason() const;

  // Menu commands.
  void MenuGetCatalogClick();
  void MenuPutSampleClick();
  void MenuGetSampleClick();
  void MenuGetProgramsClick();
  void MenuMax12BitsPerSampleClick();
  void MenuUseRightChanForStereoSamplesClick();
  void MenuAutomaticallyRenameSampleClick();
  void MenuUseHWFlowControlBelow50000BaudClick();
  void MenuMakeOrEditProgramClick();
  void MenuEditSampleParametersClick();
  void MenuEditOverallSettingsClick();
  void MenuChangeComPortClick();
  void MenuAboutClick();
  void MainMenuHelpClick();
  void MenuClearClick();

  // Baud box.
  void ComboBoxBaudRateChange();
  void ComboBoxBaudRateSelect();
  void ConfigureFromBaudBox();

  // Receiving a sample: a click on a name in the list pane.
  void ListBox1Click();
  bool ChooseSaveFile(const std::string& sampleName, std::filesystem::path& path);

  // Sending files: chosen in the open dialog, or dropped (sent 50 ms later).
  int ChooseSendFiles();
  void SendTimerTick();
  void SendFileList();
  QStringList RunOpenDialog(const SaveDialogSetup& setup);

  // An editor window that is not part of this build yet.
  void EditorNotAvailable(const char* editor);
  // Runs a command's body. An exception ends it there and is reported with the
  // step it ended in; the command's busy scope is left on the way out. True
  // when the body ran through.
  bool RunReported(std::string_view step, const std::function<void()>& body);
  // Appends text to the log pane, each of its lines ("\r\n" or "\n") as one line.
  void LogText(const QString& text);
  void ShowMessageText(const QString& text);
  std::optional<QString> RunSaveDialog(const SaveDialogSetup& setup);

  MainFormDialogs dialogs_;
  std::unique_ptr<s9gui::ChoosablePort> port_;
  std::unique_ptr<s9::Machine> machine_;

  // Controls.
  QComboBox* ComboBoxBaudRate = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QMetaObject::Connection baudChange_;

  // Menu.
  QMenu* S9001 = nullptr;
  QAction* MenuGetCatalog = nullptr;
  QAction* MenuPutSample = nullptr;
  QAction* MenuGetSample = nullptr;
  QAction* MenuGetPrograms = nullptr;
  QAction* MenuMax12BitsPerSample = nullptr;
  QAction* MenuUseRightChanForStereoSamples = nullptr;
  QAction* MenuAutomaticallyRenameSample = nullptr;
  QAction* MenuUseHWFlowControlBelow50000Baud = nullptr;
  QAction* MenuMakeOrEditProgram = nullptr;
  QAction* MenuEditSampleParameters = nullptr;
  QAction* MenuEditOverallSettings = nullptr;
  QAction* MenuChangeComPort = nullptr;
  QAction* MenuAbout = nullptr;
  QAction* MainMenuHelp = nullptr;
  QAction* MenuClear = nullptr;

  // The folders the save and open dialogs showed last.
  QString saveFolder_;
  QString openFolder_;

  // The one-shot kick that starts a dropped batch once the drop is handled.
  QTimer sendTimer_;

  // Handlers of commands on the stack, and the lines their command logged.
  int commandDepth_ = 0;
  QStringList commandLog_;
  // The user closed the window while a command ran: it closes after it.
  bool closePending_ = false;
  // The close has gone through (settings saved, line drained).
  bool closeAccepted_ = false;

  // The running transfer: where the estimate of the time left starts.
  bool transferShown_ = false;
  int64_t transferStartMs_ = 0;
  std::size_t transferStartDone_ = 0;
};
