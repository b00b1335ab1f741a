// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <optional>

#include "core/link/Machine.h"
#include "gui/AboutDialog.h"
#include "gui/EditorWindow.h"
#include "gui/HelpDialog.h"
#include "gui/StoredOptions.h"
#include "gui/TextConversions.h"
#include "gui/Texts.h"
#include "gui/main/CatalogCommand.h"
#include "gui/main/Drops.h"
#include "gui/main/MainMenu.h"
#include "gui/main/SampleCommands.h"
#include "gui/main/SamplerBackup.h"
#include "gui/main/SessionSettings.h"

namespace s9gui {

namespace {

using namespace std::chrono_literals;

// A dropped batch starts this long after the drop, once the drop is handled.
constexpr auto kSendKickDelay = 50ms;

// One at a time; shown and left, as the boxes are, so that it may open while
// a command waits on the line.
template <typename Dialog>
void ShowOnce(QPointer<QDialog>& dialog, QWidget* parent) {
  if (dialog == nullptr) {
    dialog = new Dialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace

TFormMain::TFormMain(PromptHooks hooks, VirtualLine virtualLine, QWidget* parent)
    : QMainWindow(parent),
      prompts_(std::make_unique<Prompts>(std::move(hooks))),
      editors_{{{QT_TR_NOOP("program editor"), {}},
                {QT_TR_NOOP("sample parameter editor"), {}},
                {QT_TR_NOOP("overall settings editor"), {}}}} {
  port_ = std::make_unique<ChoosablePort>(
      [this](const std::optional<PortChoice>& previous) {
        return prompts_->ChoosePort(this, previous);
      },
      virtualLine);
  port_->realPort().SetNotice([this](std::string_view line) { LogLine(line); });
  port_->SetChoiceHandler([this] { PortChosen(); });
  machine_ = std::make_unique<s9::Machine>(*port_, *this);
  runner_ = std::make_unique<CommandRunner>(*machine_, *this);
  runner_->SetIdleHandler([this] { CommandsEnded(); });
  runner_->SetStartHandler([this] { CommandsStarted(); });

  CreateControls();
  CreateMenu();
  sendTimer_.setSingleShot(true);
  connect(&sendTimer_, &QTimer::timeout, this, &TFormMain::SendTimerTick);
  FormCreate();
}

TFormMain::~TFormMain() {
  // The editors use the Machine, the log, the prompts and the runner to their
  // end: they go while all of those are still here, not later among the
  // window's other children.
  qDeleteAll(findChildren<EditorWindow*>(Qt::FindDirectChildrenOnly));
}

EditorContext TFormMain::editorContext() {
  return EditorContext{*machine_, *this, *prompts_, *runner_, editorNotices_};
}

CommandContext TFormMain::commandContext() {
  return CommandContext{
      *this,
      *this,
      *this,
      *machine_,
      options_,
      *prompts_,
      *runner_,
      [this](const QString& headline, const QString& reason) { ReportFailure(headline, reason); },
      [this](bool keep) { return KeepPanes(keep); },
      *this};
}

void TFormMain::CreateControls() {
  setObjectName("TFormMain");
  setWindowTitle(Tr(kAppTitle));
  const MainControls controls = BuildMainControls(*this);
  ComboBoxBaudRate = controls.baudBox;
  ListBox1 = controls.samples;
  Memo1 = controls.log;
  ProgressBar = controls.progress;
  ButtonStop = controls.stop;
  BusyNotice = controls.busyNotice;
  connect(ButtonStop, &QPushButton::clicked, this, [this] { runner_->StopRunningCommands(); });
  prompts_->SetBusyNotice([this](const QString& text) {
    BusyNotice->setText(text);
    BusyNotice->setVisible(!text.isEmpty());
  });

  baudChange_ = connect(ComboBoxBaudRate, &QComboBox::editTextChanged, this,
                        [this] { ConfigureFromBaudBox(); });
  connect(ComboBoxBaudRate, &QComboBox::activated, this, [this] {
    if (ConfigureFromBaudBox() != CommandRunner::Outcome::kBusy) {
      Memo1->setFocus();
    }
  });
  connect(ListBox1, &QListWidget::itemClicked, this, &TFormMain::ListBox1Click);
}

void TFormMain::CreateMenu() {
  const auto command = [this](const char* step, void (*body)(const CommandContext&)) {
    return [this, step, body] { RunCommand(step, [&] { body(commandContext()); }); };
  };
  const auto editor = [this](EditorKind kind) { return [this, kind] { LaunchEditor(kind); }; };
  MainMenuCommands commands;
  commands.getCatalog = command("MenuGetCatalogClick()", ShowCatalog);
  commands.sendFiles = [this] { MenuPutSampleClick(); };
  commands.getSample = command("MenuGetSampleClick()", ListSamplesToReceive);
  commands.getPrograms = command("MenuGetProgramsClick()", ReceivePrograms);
  commands.programEditor = editor(EditorKind::kProgram);
  commands.sampleEditor = editor(EditorKind::kSampleParameters);
  commands.settingsEditor = editor(EditorKind::kOverallSettings);
  commands.changePort = [this] { MenuChangeComPortClick(); };
  commands.about = [this] { ShowOnce<AboutDialog>(about_, this); };
  commands.backUp = [this] { BackUpTheSampler(commandContext()); };
  commands.restore = [this] { RestoreABackup(commandContext()); };
  // As the window's close button: the user is asked whether a running
  // command may stop, and editors holding edits ask.
  commands.quit = [this] { close(); };
  // A window of its own, so that the log keeps what the commands reported.
  commands.help = [this] { ShowOnce<HelpDialog>(help_, this); };
  commands.clear = [this] { Memo1->clear(); };
  menu_ =
      new MainMenu(*this, options_, commands, [this](std::string_view key) { OptionChanged(key); });
}

void TFormMain::FormCreate() {
  s9::Machine& m = *machine_;
  m.ForgetStopRequest();

  SetDefaultOptions(options_, m);
  if (!LoadSessionSettings(options_, m, *port_, *prompts_, *this)) {
    ShowMessageText(tr("Unable to read settings from the registry!"), MessageKind::kWarning);
  }

  ComboBoxBaudRate->setEnabled(!m.MidiLine());
  LogLine(Tr(kConnectionTips).toStdString());

  menu_->ShowOptions();
  m.SetForceHardwareFlowControl(options_.forceHardwareFlowControl);

  setWindowTitle(Tr(kAppTitle) + ' ' + QString::fromLatin1(kAppVersion));
  m.ConfigurePort(m.Baud());

  // Files dropped anywhere on the window reach HandleDropFiles through the
  // event filter; so does Escape, whichever of its controls has the focus.
  setAcceptDrops(true);
  qApp->installEventFilter(this);

  PlaceMainWindow(*this);
}

// --- Frontend --------------------------------------------------------------------

void TFormMain::LogLine(std::string_view text) {
  runner_->KeepStopping();
  QString lines = FromBytes(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace('\r', '\n');
  Memo1->appendPlainText(lines);
}

void TFormMain::ShowMessage(std::string_view text) {
  // What the core shows in a box is something refused or gone wrong.
  ShowMessageText(FromBytes(text), MessageKind::kWarning);
}

void TFormMain::ShowMessageText(const QString& text, MessageKind kind) {
  // The window is about to go, once the stopped command has returned: a box
  // would only flash up.
  if (closePending_) {
    return;
  }
  prompts_->Message(this, text, kind);
}

bool TFormMain::AskYesNo(std::string_view caption, std::string_view text) {
  return prompts_->AskYesNo(this, FromBytes(caption), FromBytes(text));
}

void TFormMain::BaudChanged(int baud) {
  // The rate written here is the port's, not a choice of the user's: the
  // change handler is detached meanwhile, or it would configure the port again.
  disconnect(baudChange_);
  const QString text =
      machine_->MidiLine() ? tr("MIDI (%1 baud)").arg(baud) : QString::number(baud);
  // A rate of the list also becomes the current item, so that the arrow keys
  // step on from the rate in use.
  const int item = ComboBoxBaudRate->findText(text);
  if (item >= 0 && item != ComboBoxBaudRate->currentIndex()) {
    ComboBoxBaudRate->setCurrentIndex(item);
  }
  if (ComboBoxBaudRate->currentText() != text) {
    ComboBoxBaudRate->setEditText(text);
  }
  baudChange_ = connect(ComboBoxBaudRate, &QComboBox::editTextChanged, this,
                        [this] { ConfigureFromBaudBox(); });
}

void TFormMain::TransferProgress(std::size_t done, std::size_t total) {
  runner_->KeepStopping();
  transferBar_.Progress(done, total, port_->NowMs());
}

void TFormMain::TransferEnded() {
  transferBar_.Ended();
}

void TFormMain::ClearPanes() {
  if (keepPanes_) {
    return;
  }
  ListBox1->clear();
  Memo1->clear();
}

void TFormMain::ClearLog() {
  Memo1->clear();
}

void TFormMain::ProcessEvents() {
  runner_->KeepStopping();
  QCoreApplication::processEvents();
}

// --- Events ----------------------------------------------------------------------

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  Memo1->setFocus();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (closeAccepted_) {
    event->accept();
    return;
  }
  if (runner_->Running() && !closePending_) {
    // A command (this window's or an editor's) is waiting on the line under
    // this event: the user may not know, and a transfer stopped half-way
    // leaves half a sample. Yes stops it; it says so in the log and cleans up
    // after itself (the temporary file, the sampler's closing messages), and
    // once its handler has returned the window closes for good
    // (CommandsEnded). Closing now would end the run with the handler still
    // on the stack.
    event->ignore();
    AskToStopTransfer(tr("A transfer is running. Stop it and quit?"), [this] {
      closePending_ = true;
      if (runner_->Running()) {
        runner_->StopRunningCommands();
      } else {
        // It ended while the question was up.
        QTimer::singleShot(0, this, &TFormMain::FinishPendingClose);
      }
    });
    return;
  }
  if (runner_->Running() || draining_) {
    // Stopping already; the window closes once the command has returned.
    event->ignore();
    return;
  }
  // An editor holding edits that were not sent or saved asks first; the main
  // window stays until the user has answered and closes it again. Editors
  // without edits simply close with it.
  bool editorKept = false;
  for (EditorWindow* editor : findChildren<EditorWindow*>(Qt::FindDirectChildrenOnly)) {
    if (editor->isVisible() && !editor->close()) {
      editorKept = true;
    }
  }
  if (editorKept) {
    // Also when this close was pending behind a command: the window goes on
    // taking commands until the user closes it again.
    closePending_ = false;
    event->ignore();
    return;
  }
  // From here on nothing starts: a dropped batch that has not begun is dropped.
  closePending_ = true;
  sendTimer_.stop();
  pendingFiles_.clear();
  {
    // Every byte queued for the sampler leaves the port before the program
    // ends and the port closes; no command starts meanwhile.
    s9::BusyScope busy(*machine_);
    draining_ = true;
    machine_->DrainTransmit();
    draining_ = false;
  }
  closeAccepted_ = true;
  SaveSessionSettings(options_, *machine_, *port_, *prompts_, lines_.serialBaud);
  event->accept();
}

void TFormMain::CommandsStarted() {
  ButtonStop->setEnabled(true);
}

void TFormMain::CommandsEnded() {
  ButtonStop->setEnabled(false);
  // The command that the busy answer spoke of is done: the user may try again.
  prompts_->BusyEnded();
  if (closePending_ && !closeAccepted_) {
    // From the event loop, once the handler that ends now has returned.
    QTimer::singleShot(0, this, &TFormMain::FinishPendingClose);
  } else if (portChangePending_) {
    portChangePending_ = false;
    QTimer::singleShot(0, this, &TFormMain::MenuChangeComPortClick);
  }
}

void TFormMain::AskToStopTransfer(const QString& question, std::function<void()> then) {
  // A second Quit or "Change COM port" while the question is up asks nothing
  // more.
  if (stopQuestionUp_) {
    return;
  }
  stopQuestionUp_ = true;
  prompts_->AskYesNoLater(this, Tr(kAppTitle), question, /*defaultNo=*/true,
                          [self = QPointer<TFormMain>(this), then = std::move(then)](bool yes) {
                            if (self.isNull()) {
                              return;
                            }
                            self->stopQuestionUp_ = false;
                            if (yes) {
                              then();
                            }
                          });
}

bool TFormMain::EscapePressed() {
  // The busy answer cannot take the focus, so the key pressed to close it
  // comes to this window; so does one pressed to close a box that the user
  // clicked away from. Either is closed, the newest first; the transfer runs
  // on.
  if (prompts_->CloseBusyAnswer()) {
    return true;
  }
  const QList<QDialog*> dialogs = findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
  for (auto dialog = dialogs.crbegin(); dialog != dialogs.crend(); ++dialog) {
    if ((*dialog)->isVisible()) {
      (*dialog)->close();
      return true;
    }
  }
  if (runner_->Running()) {
    runner_->StopRunningCommands();
  } else {
    // Stops nothing later: every command clears the request as it starts.
    machine_->RequestAbort();
  }
  return false;
}

void TFormMain::FinishPendingClose() {
  if (closeAccepted_ || runner_->Running()) {
    return;
  }
  close();
}

void TFormMain::ReportFailure(const QString& headline, const QString& reason) {
  // A command the user stopped did what was asked of it: no error mark.
  // A reason not given is what the exception that ended the command said.
  ShowMessageText(
      CommandRunner::FailureText(headline, reason.isEmpty() ? runner_->Failure() : reason),
      machine_->StopRequested() ? MessageKind::kWarning : MessageKind::kError);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) {
    return QMainWindow::eventFilter(watched, event);
  }
  // A box, a drop-down list (the baud box's, the menu) or an editor is a
  // window of its own: what is pressed there is that window's.
  if (widget->window() != this) {
    return QMainWindow::eventFilter(watched, event);
  }
  if (TakeFileDrag(event, [this](const QStringList& paths) { HandleDropFiles(paths); })) {
    return true;
  }
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        // Stopping, the key still goes on to the control that has the focus.
        return EscapePressed() || QMainWindow::eventFilter(watched, event);
      }
      // As a click on the name does.
      const bool receiveKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                              key->key() == Qt::Key_Space;
      if (watched == ListBox1 && receiveKey &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
          ListBox1->currentItem() != nullptr) {
        ListBox1Click();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- Commands --------------------------------------------------------------------

CommandRunner::Outcome TFormMain::RunCommand(std::string_view step,
                                             const std::function<void()>& body,
                                             CommandRunner::Guard guard) {
  return runner_->Run(*this, step, body, guard);
}

void TFormMain::MenuPutSampleClick() {
  // The files go one by one, each under the busy guard.
  RunCommand(
      "MenuPutSampleClick()",
      [&] {
        std::vector<std::filesystem::path> chosen = ChooseSendFiles(commandContext());
        if (!chosen.empty()) {
          pendingFiles_ = std::move(chosen);
          runner_->ForgetStopRequest();
          SendFileList();
        }
      },
      CommandRunner::Guard::kEachStepInCore);
}

void TFormMain::OptionChanged(std::string_view key) {
  if (key == "ForceHWFlowControl") {
    ApplyFlowControlOption(commandContext());
  }
}

// --- Editor windows ----------------------------------------------------------------

void TFormMain::SetEditorFactory(EditorKind kind, EditorFactory factory) {
  editors_[static_cast<std::size_t>(kind)].factory = std::move(factory);
}

void TFormMain::LaunchEditor(EditorKind kind) {
  // An editor talks to the sampler from its start; it waits until the
  // running command is done, and none opens while the window is closing.
  if (closePending_ || machine_->IsBusy()) {
    return;
  }
  const EditorLauncher& launcher = editors_[static_cast<std::size_t>(kind)];
  if (!launcher.factory) {
    ShowMessageText(tr("The %1 is not available yet.").arg(tr(launcher.name)));
    return;
  }
  EditorWindow* editor = launcher.factory(editorContext(), this);
  editor->show();
  editor->raise();
  editor->activateWindow();
}

// --- Port ------------------------------------------------------------------------

void TFormMain::MenuChangeComPortClick() {
  if (runner_->Running()) {
    // The port chooser waits for the user, which the running command cannot:
    // it is stopped first, if the user agrees, and the chooser comes once it
    // has returned (CommandsEnded).
    AskToStopTransfer(tr("A transfer is running. Stop it and change the port?"), [this] {
      if (runner_->Running()) {
        portChangePending_ = true;
        runner_->StopRunningCommands();
      } else {
        QTimer::singleShot(0, this, &TFormMain::MenuChangeComPortClick);
      }
    });
    return;
  }
  ChangePort(commandContext(), *port_);
}

void TFormMain::PortChosen() {
  FollowChosenPort(
      *machine_, port_->Choice(), lines_,
      [this] {
        ListBox1->clear();
        // So are the names the open editors list.
        emit editorNotices_.samplerChanged();
      },
      [this](bool midi) { ComboBoxBaudRate->setEnabled(!midi); });
}

CommandRunner::Outcome TFormMain::ConfigureFromBaudBox() {
  const CommandRunner::Outcome outcome = RunCommand("ConfigurePort()", [&] {
    machine_->ConfigurePort(BaudOfText(ComboBoxBaudRate->currentText()));
  });
  if (outcome == CommandRunner::Outcome::kBusy || outcome == CommandRunner::Outcome::kNotStarted) {
    // The port stays at its rate, and so must the box: a rate shown but not in
    // use would mislead every later command.
    BaudChanged(machine_->Baud());
  }
  return outcome;
}

// --- Receiving a sample ------------------------------------------------------------

void TFormMain::ListBox1Click() {
  RunCommand("ListBox1Click()", [&] {
    QListWidgetItem* item = ListBox1->currentItem();
    if (item == nullptr) {
      return;
    }
    // The list may be emptied while the sample arrives; the name stays.
    ReceiveSample(commandContext(), item->text(), item->data(Qt::UserRole).toInt());
  });
}

void TFormMain::ClearPanesNow() {
  ListBox1->clear();
  Memo1->clear();
}

void TFormMain::ListSamples(const std::vector<s9::NamedIndex>& samples) {
  for (const s9::NamedIndex& sample : samples) {
    auto* item = new QListWidgetItem(NameFromBytes(sample.name), ListBox1);
    item->setData(Qt::UserRole, sample.index);
  }
}

void TFormMain::RepaintList() {
  ListBox1->repaint();
}

// --- Sending files -------------------------------------------------------------------

void TFormMain::HandleDropFiles(const QStringList& paths) {
  // A batch is pending or running: this drop is not queued behind it.
  if (!pendingFiles_.empty()) {
    return;
  }
  pendingFiles_ = DroppedFiles(paths);
  if (!pendingFiles_.empty()) {
    // The batch starts once the drop has been handled and the shell has its
    // answer, from a one-shot timer of its own, so a command that is waiting
    // on the line is not disturbed.
    sendTimer_.start(kSendKickDelay);
  }
}

void TFormMain::SendTimerTick() {
  sendTimer_.stop();
  const CommandRunner::Outcome outcome = RunCommand(
      "SendFileList()", [&] { SendFileList(); }, CommandRunner::Guard::kEachStepInCore);
  if (outcome == CommandRunner::Outcome::kNotStarted || outcome == CommandRunner::Outcome::kBusy) {
    // Another command talks to the sampler: the drop is refused as a click
    // would be, and the user drops the files again later.
    pendingFiles_.clear();
  }
}

void TFormMain::SendFileList() {
  if (!pendingFiles_.empty()) {
    SendFiles(commandContext(), std::exchange(pendingFiles_, {}));
  }
}

}  // namespace s9gui
