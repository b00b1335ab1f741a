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
#include <string_view>
#include <utility>
#include <vector>

#include "core/link/Frontend.h"
#include "core/op/UserOptions.h"
#include "gui/ChoosablePort.h"
#include "gui/CommandRunner.h"
#include "gui/EditorWindow.h"
#include "gui/Prompts.h"
#include "gui/main/CommandContext.h"
#include "gui/main/MainControls.h"
#include "gui/main/PortCommands.h"

class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace s9 {
class Machine;
}

namespace s9gui {

class MainMenu;

class TFormMain : public QMainWindow, public s9::Frontend, public CommandWindow, private MainPanes {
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

  // Files dropped on the window: those that exist (folders left out) wait to
  // be sent, unless a batch is pending already.
  void HandleDropFiles(const QStringList& paths);

  // Shows that the command failed: the headline and, below it, the reason
  // (what the exception that ended the command said, when none is given).
  void ReportFailure(const QString& headline, const QString& reason = {});
  // While on, ClearPanes leaves the panes as they are: a command made of many
  // sends (a restore) keeps one log, though each send starts by clearing it.
  // Returns whether it was on.
  bool KeepPanes(bool keep) { return std::exchange(keepPanes_, keep); }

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
  void ShowBox(const QString& text, MessageKind kind) override { ShowMessageText(text, kind); }

 private:
  // --- MainPanes -------------------------------------------------------------
  void ClearPanesNow() override;
  void ListSamples(const std::vector<s9::NamedIndex>& samples) override;
  void RepaintList() override;

  void CreateControls();
  void CreateMenu();
  void FormCreate();
  // What the commands of this window are given.
  CommandContext commandContext();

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
  // Asks "A transfer is running. Stop it and <what>?" (No by default)
  // without an event loop of its own; `then` runs after Yes.
  void AskToStopTransfer(const QString& question, std::function<void()> then);

  // Menu commands that stay with the window's widgets.
  void MenuPutSampleClick();
  void MenuChangeComPortClick();
  // An option of the menu was set (its store key).
  void OptionChanged(std::string_view key);
  // Opens a new editor of that kind, unless a command runs.
  void LaunchEditor(EditorKind kind);

  // Baud box. A rate refused while a command runs leaves the box showing the
  // port's rate again.
  CommandRunner::Outcome ConfigureFromBaudBox();
  // A port was chosen: the Machine and the baud box follow its kind of line;
  // a MIDI line's rate cannot be changed in the box.
  void PortChosen();

  // Receiving a sample: a click on a name in the list pane, or Enter or Space
  // on it.
  void ListBox1Click();
  // Sending files: chosen in the open dialog, or dropped (sent 50 ms later).
  void SendTimerTick();
  void SendFileList();

  void ShowMessageText(const QString& text, MessageKind kind = MessageKind::kInformation);

  std::unique_ptr<Prompts> prompts_;
  std::unique_ptr<ChoosablePort> port_;
  std::unique_ptr<s9::Machine> machine_;
  s9::UserOptions options_;
  std::vector<std::filesystem::path> pendingFiles_;
  std::unique_ptr<CommandRunner> runner_;
  // Tells the open editors that another port was put in force.
  EditorNotices editorNotices_;
  MainMenu* menu_ = nullptr;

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
  // The port whose samples are listed, and the serial rate kept while a MIDI
  // line is in use.
  ChosenLines lines_;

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
  // ClearPanes leaves the panes alone (KeepPanes).
  bool keepPanes_ = false;
  // The line drains before the window closes.
  bool draining_ = false;
  // The close has gone through (settings saved, line drained).
  bool closeAccepted_ = false;

  // The progress bar's reading of the running transfer.
  TransferBar transferBar_{ProgressBar};
};

}  // namespace s9gui
