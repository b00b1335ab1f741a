// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the menu, the baud box, the list pane of sample names and
// the read-only log pane through which every command reports its progress. It
// owns the port, the Machine, the prompts and the command runner, and opens
// the editor windows, which share them; every command that talks to the
// sampler runs through the runner, one at a time under the Machine's busy
// guard.
//
// Everything runs on the window thread. While a command waits on the line the
// window's events keep running (the port waits on a local event loop), so the
// user can stop it, open "About" or "Help" or clear the log meanwhile; commands
// that would talk to the sampler meet the busy guard. Nothing shown meanwhile
// may hold the command up: message boxes and questions open without an event
// loop of their own (a box's nested loop would sit above the command's wait,
// and the transfer could only go on once the user closed the box).
//
// A running command stops only when the user asks it to: with the Stop button
// beside the progress bar, or Escape in this window while no box of it is
// open. Escape in a box, a drop-down list or an editor belongs to that window
// (it closes the box or the list). "Change COM port" and Quit (or closing the
// window) while a command runs ask first whether to stop it, No by default;
// after Yes the command stops, and the port is asked for, or the window closes,
// once the command's handler has returned, never under it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/TransferEstimate.h"
#include "core/op/UserOptions.h"
#include "gui/ChoosablePort.h"
#include "gui/CommandRunner.h"
#include "gui/EditorWindow.h"
#include "gui/Prompts.h"
#include "gui/SamplerBackup.h"

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace s9 {
class Machine;
}

namespace s9gui {

class TFormMain : public QMainWindow, public s9::Frontend, public CommandWindow {
  Q_OBJECT

 public:
  explicit TFormMain(PromptHooks hooks = {}, VirtualLine virtualLine = VirtualLine::kRealTime,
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
  void ClearLog() override;
  void ProcessEvents() override;

  // The sampler this window talks to; the editor windows work through it.
  s9::Machine& machine() { return *machine_; }
  // The options of the menu, as the store keeps them.
  s9::UserOptions& options() { return options_; }
  // The files chosen or dropped that wait to be sent.
  const std::vector<std::filesystem::path>& pendingFiles() const { return pendingFiles_; }
  ChoosablePort& port() { return *port_; }
  Prompts& prompts() { return *prompts_; }
  CommandRunner& runner() { return *runner_; }
  QPlainTextEdit* logPane() const { return Memo1; }
  // What every editor window is given.
  EditorContext editorContext();

  // The editor that the menu item of `kind` opens, a new one at each click.
  // Without one the item says that the editor is not available yet.
  void SetEditorFactory(EditorKind kind, EditorFactory factory);

  // Files dropped on the window: those that exist (folders left out) go into
  // FileList, unless a batch is pending already.
  void HandleDropFiles(const QStringList& paths);

  // Shows that the command failed: the headline and, below it, the reason
  // (the last line the command logged that was not a clean-up step).
  void ReportFailure(const QString& headline, const QString& reason = {});
  // While on, ClearPanes leaves the panes as they are: a command made of many
  // sends (a restore) keeps one log, though each send starts by clearing it.
  void KeepPanes(bool keep) { keepPanes_ = keep; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Sees every event of the application first: Escape in this window is a
  // stop request (or closes a box of it that is open), Enter and Space on the
  // list of samples receive the sample, and files dropped anywhere on this
  // window are the window's.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // --- CommandWindow ---------------------------------------------------------
  bool AcceptsCommands() const override { return !closePending_; }

 private:
  void CreateControls();
  void CreateMenu();
  void FormCreate();

  // Settings store.
  void LoadSettings();
  void SaveSettings();

  // Runs a command of this window (CommandRunner::Run).
  CommandRunner::Outcome RunCommand(
      std::string_view step, const std::function<void()>& body,
      CommandRunner::Guard guard = CommandRunner::Guard::kWholeCommand);
  // A command starts while none ran: the Stop button comes on.
  void CommandsStarted();
  // No command runs any more: a close or a change of port that waited for one
  // goes on.
  void CommandsEnded();
  void FinishPendingClose();
  // Escape in this window: closes the busy answer or the newest box of this
  // window that is open (true), else asks the running command to stop.
  bool EscapePressed();
  // The Stop button: the running command stops at its next wait.
  void ButtonStopClick();
  // Asks "A transfer is running. Stop it and <what>?" (No by default)
  // without an event loop of its own; `then` runs after Yes.
  void AskToStopTransfer(const QString& question, std::function<void()> then);

  // Menu commands.
  void MenuGetCatalogClick();
  void MenuPutSampleClick();
  void MenuGetSampleClick();
  void MenuGetProgramsClick();
  void MenuMax12BitsPerSampleClick();
  void MenuUseRightChanForStereoSamplesClick();
  void MenuMixStereoChannelsClick();
  // The "Send at sample rate" submenu: one exclusive item per rate (0: as
  // recorded), and the check mark on the machine's rate.
  void BuildSendRateMenu();
  void ShowSendRate();
  void MenuAutomaticallyRenameSampleClick();
  void MenuUseHWFlowControlBelow50000BaudClick();
  void MenuWrite16BitWavsClick();
  void MenuMakeOrEditProgramClick();
  void MenuEditSampleParametersClick();
  void MenuEditOverallSettingsClick();
  void MenuChangeComPortClick();
  void MenuAboutClick();
  void MenuBackUpSamplerClick();
  void MenuRestoreBackupClick();
  void MainMenuHelpClick();
  void MenuClearClick();
  void MenuQuitClick();

  // What the backup commands are given of this window.
  BackupContext backupContext();

  // Opens a new editor of that kind, unless a command runs.
  void LaunchEditor(EditorKind kind);

  // Baud box.
  void ComboBoxBaudRateChange();
  void ComboBoxBaudRateSelect();
  // Configures the port for the box's rate; a rate refused while a command
  // runs leaves the box showing the port's rate again.
  CommandRunner::Outcome ConfigureFromBaudBox();
  // A port was chosen: the Machine and the baud box follow its kind of line.
  // A MIDI line runs at MIDI's rate on the chosen channel, and the box shows
  // that rate and cannot be changed; a serial line gets back the rate it ran
  // at before.
  void PortChosen();

  // Receiving a sample: a click on a name in the list pane, or Enter or Space
  // on it.
  void ListBox1Click();
  bool ChooseSaveFile(const std::string& sampleName, std::filesystem::path& path);

  // Sending files: chosen in the open dialog, or dropped (sent 50 ms later).
  int ChooseSendFiles();
  void SendTimerTick();
  void SendFileList();

  // Appends text to the log pane, each of its lines ("\r\n" or "\n") as one line.
  void LogText(const QString& text);
  void ShowMessageText(const QString& text, MessageKind kind = MessageKind::kInformation);

  std::unique_ptr<Prompts> prompts_;
  std::unique_ptr<ChoosablePort> port_;
  std::unique_ptr<s9::Machine> machine_;
  s9::UserOptions options_;
  std::vector<std::filesystem::path> pendingFiles_;
  std::unique_ptr<CommandRunner> runner_;
  // Tells the open editors that another port was put in force.
  EditorNotices editorNotices_;

  // Controls.
  QComboBox* ComboBoxBaudRate = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  // Beside the progress bar; enabled while a command runs.
  QPushButton* ButtonStop = nullptr;
  // The busy guard's answer, for as long as the command that was running runs.
  QLabel* BusyNotice = nullptr;
  QMetaObject::Connection baudChange_;
  // The serial rate while a MIDI line is in use: the one a serial port gets
  // again, and the one kept for the next run.
  int serialBaud_ = s9::kDefaultBaud;

  // Menu.
  QMenu* S9001 = nullptr;
  QAction* MenuGetCatalog = nullptr;
  QAction* MenuPutSample = nullptr;
  QAction* MenuGetSample = nullptr;
  QAction* MenuGetPrograms = nullptr;
  QAction* MenuMax12BitsPerSample = nullptr;
  QAction* MenuUseRightChanForStereoSamples = nullptr;
  QAction* MenuMixStereoChannels = nullptr;
  QMenu* MenuSendRate = nullptr;
  QAction* MenuAutomaticallyRenameSample = nullptr;
  QAction* MenuUseHWFlowControlBelow50000Baud = nullptr;
  QAction* MenuWrite16BitWavs = nullptr;
  QAction* MenuMakeOrEditProgram = nullptr;
  QAction* MenuEditSampleParameters = nullptr;
  QAction* MenuEditOverallSettings = nullptr;
  QAction* MenuChangeComPort = nullptr;
  QAction* MenuAbout = nullptr;
  QAction* MenuBackUpSampler = nullptr;
  QAction* MenuRestoreBackup = nullptr;
  QAction* MainMenuHelp = nullptr;
  QAction* MenuClear = nullptr;
  QAction* MenuQuit = nullptr;
  // "About" and "Help", while they are open.
  QPointer<QDialog> about_;
  QPointer<QDialog> help_;

  // The editors the menu opens: what the user calls each, and its factory.
  struct EditorLauncher {
    const char* name;
    EditorFactory factory;
  };
  std::array<EditorLauncher, 3> editors_;

  // The one-shot kick that starts a dropped batch once the drop is handled.
  QTimer sendTimer_;

  // The user closed the window while a command ran: it closes after it.
  bool closePending_ = false;
  // "Stop it and ...?" is up.
  bool stopQuestionUp_ = false;
  // The user agreed to stop the running command for another port: it is asked
  // for once the command has returned.
  bool portChangePending_ = false;
  // The port whose samples the list pane shows (the last one put in force).
  std::optional<PortChoice> listedPort_;
  // ClearPanes leaves the panes alone (KeepPanes).
  bool keepPanes_ = false;
  // The line drains before the window closes.
  bool draining_ = false;
  // The close has gone through (settings saved, line drained).
  bool closeAccepted_ = false;

  // The running transfer's time left.
  s9::TransferEstimate transfer_;
  // When the progress bar last showed a change, on the port's clock.
  std::optional<int64_t> lastProgressPaintMs_;
};

}  // namespace s9gui
