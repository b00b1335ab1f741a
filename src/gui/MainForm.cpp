// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MainForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <optional>

#include "core/codec/S9utils.h"
#include "core/io/File.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/FileBatch.h"
#include "core/sample/PrepareSample.h"
#include "core/sample/SampleDump.h"
#include "gui/AboutDialog.h"
#include "gui/EditorWindow.h"
#include "gui/HelpDialog.h"
#include "gui/RegHelper.h"
#include "gui/SamplerBackup.h"
#include "gui/StoredOptions.h"
#include "gui/TextConversions.h"
#include "gui/Texts.h"
#include "midi/MidiLines.h"
#include "qt/PortErrorText.h"

namespace s9gui {

namespace {

using namespace std::chrono_literals;

// The window as it is designed: the client area and the width of the left pane.
constexpr int kClientWidth = 668;
constexpr int kClientHeight = 243;
constexpr int kLeftPaneWidth = 137;
// A dropped batch starts this long after the drop, once the drop is handled.
constexpr auto kSendKickDelay = 50ms;
// The progress bar shows a transfer's progress at most this often.
constexpr int64_t kProgressRepaintMs = 100;

// The local files among dropped URLs, in the order they came, with their
// names' bytes (TextConversions.h).
QStringList LocalPaths(const QMimeData* mime) {
  QStringList paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) {
      paths << PathTextOfUrl(url);
    }
  }
  return paths;
}

bool IsFileDrag(const QMimeData* mime) {
  return mime != nullptr && mime->hasUrls();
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

BackupContext TFormMain::backupContext() {
  return BackupContext{
      *this,
      *this,
      *this,
      *machine_,
      options_,
      *prompts_,
      *runner_,
      [this](const QString& headline, const QString& reason) { ReportFailure(headline, reason); },
      [this](bool keep) { KeepPanes(keep); }};
}

void TFormMain::CreateControls() {
  setObjectName("TFormMain");
  setWindowTitle(Tr(kAppTitle));

  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* panel2 = new QWidget(central);
  panel2->setObjectName("Panel2");
  panel2->setFixedWidth(kLeftPaneWidth);
  auto* left = new QVBoxLayout(panel2);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);

  ComboBoxBaudRate = new QComboBox(panel2);
  ComboBoxBaudRate->setObjectName("ComboBoxBaudRate");
  ComboBoxBaudRate->setEditable(true);
  // Typed rates are configured as they are typed; they are not list items.
  ComboBoxBaudRate->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxBaudRate->setToolTip(tr("Baud rate (if using RS232)"));
  for (const int rate : s9::kBaudRates) {
    ComboBoxBaudRate->addItem(QString::number(rate));
  }
  ComboBoxBaudRate->setEditText(QString::number(s9::kDefaultBaud));
  // Start-up enables it once the settings are in.
  ComboBoxBaudRate->setEnabled(false);
  left->addWidget(ComboBoxBaudRate);

  ListBox1 = new QListWidget(panel2);
  ListBox1->setObjectName("ListBox1");
  left->addWidget(ListBox1, 1);

  auto* panel1 = new QWidget(central);
  panel1->setObjectName("Panel1");
  auto* right = new QVBoxLayout(panel1);
  right->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(panel1);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Files dropped on the log are the window's, not text to insert.
  Memo1->setAcceptDrops(false);
  right->addWidget(Memo1);

  row->addWidget(panel2);
  row->addWidget(panel1, 1);
  setCentralWidget(central);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setTextVisible(true);
  ProgressBar->hide();
  statusBar()->addWidget(ProgressBar, 1);
  // Permanent, so that no message in the status bar ever hides it; right of
  // the progress bar, which stretches up to it.
  ButtonStop = new QPushButton(tr("Stop"), this);
  ButtonStop->setObjectName("ButtonStop");
  ButtonStop->setToolTip(tr("Stop the running transfer (Escape)"));
  ButtonStop->setEnabled(false);
  statusBar()->addPermanentWidget(ButtonStop);
  connect(ButtonStop, &QPushButton::clicked, this, &TFormMain::ButtonStopClick);
  BusyNotice = new QLabel(this);
  BusyNotice->setObjectName("BusyNotice");
  BusyNotice->hide();
  statusBar()->addPermanentWidget(BusyNotice);
  prompts_->SetBusyNotice([this](const QString& text) {
    BusyNotice->setText(text);
    BusyNotice->setVisible(!text.isEmpty());
  });

  baudChange_ = connect(ComboBoxBaudRate, &QComboBox::editTextChanged, this,
                        &TFormMain::ComboBoxBaudRateChange);
  connect(ComboBoxBaudRate, &QComboBox::activated, this, &TFormMain::ComboBoxBaudRateSelect);
  connect(ListBox1, &QListWidget::itemClicked, this, &TFormMain::ListBox1Click);
}

void TFormMain::CreateMenu() {
  // The first key is the item's own (Ctrl+F2 ...), shown in the menu; a
  // second one is the key other programs use for the same kind of command.
  const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                           const QList<QKeySequence>& shortcuts, void (TFormMain::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(shortcuts);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  const auto separator = [](QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
  };

  // Ctrl+F1 belongs to "Change COM port" and F1 to "Help": the menu bar's
  // "Menu" and the item "About" had the same keys, and a key that two items
  // claim triggers neither.
  S9001 = menuBar()->addMenu(tr("Menu"));
  S9001->setObjectName("S9001");
  MenuGetCatalog = item(S9001, "MenuGetCatalog", tr("&Get list of samples and programs"),
                        {Qt::CTRL | Qt::Key_F2, Qt::Key_F5}, &TFormMain::MenuGetCatalogClick);
  separator(S9001, "N1");
  MenuPutSample =
      item(S9001, "MenuPutSample", tr("&Send to machine (.wav .aki .prg files)"),
           {Qt::CTRL | Qt::Key_F3, Qt::CTRL | Qt::Key_O}, &TFormMain::MenuPutSampleClick);
  separator(S9001, "N2");
  MenuGetSample =
      item(S9001, "MenuGetSample", tr("&Receive sample from machine (.wav .aki file)"),
           {Qt::CTRL | Qt::Key_F4, Qt::CTRL | Qt::Key_S}, &TFormMain::MenuGetSampleClick);
  MenuGetPrograms = item(S9001, "MenuGetPrograms", tr("Receive &programs from machine (.prg file)"),
                         {Qt::CTRL | Qt::Key_F5}, &TFormMain::MenuGetProgramsClick);
  separator(S9001, "N3");
  MenuMax12BitsPerSample =
      item(S9001, "MenuMax12BitsPerSample", tr("Send as 12-bits per sample, not 14"),
           {Qt::CTRL | Qt::Key_F6}, &TFormMain::MenuMax12BitsPerSampleClick);
  MenuUseRightChanForStereoSamples =
      item(S9001, "MenuUseRightChanForStereoSamples", tr("Use right channel for stereo WAVs"),
           {Qt::CTRL | Qt::Key_F7}, &TFormMain::MenuUseRightChanForStereoSamplesClick);
  MenuMixStereoChannels =
      item(S9001, "MenuMixStereoChannels", tr("Mix both channels of stereo files"), {},
           &TFormMain::MenuMixStereoChannelsClick);
  BuildSendRateMenu();
  MenuAutomaticallyRenameSample =
      item(S9001, "MenuAutomaticallyRenameSample", tr("Automatically rename sample on machine"),
           {Qt::CTRL | Qt::Key_F8}, &TFormMain::MenuAutomaticallyRenameSampleClick);
  MenuUseHWFlowControlBelow50000Baud =
      item(S9001, "MenuUseHWFlowControlBelow50000Baud",
           tr("Use hardware flow-control below 50,000 baud"), {Qt::CTRL | Qt::Key_F9},
           &TFormMain::MenuUseHWFlowControlBelow50000BaudClick);
  for (QAction* option :
       {MenuMax12BitsPerSample, MenuUseRightChanForStereoSamples, MenuMixStereoChannels,
        MenuAutomaticallyRenameSample, MenuUseHWFlowControlBelow50000Baud}) {
    option->setCheckable(true);
  }
  // Which channel of a stereo file goes is one choice: the left one (neither
  // item checked), the right one, or both mixed. Checking one item unchecks
  // the other; unchecking the checked one goes back to the left channel.
  auto* channels = new QActionGroup(S9001);
  channels->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  channels->addAction(MenuUseRightChanForStereoSamples);
  channels->addAction(MenuMixStereoChannels);
  // After the options for sending: how received samples are saved.
  MenuWrite16BitWavs =
      item(S9001, "MenuWrite16BitWavs", tr("Write 16-bit WAV files (for other programs)"), {},
           &TFormMain::MenuWrite16BitWavsClick);
  MenuWrite16BitWavs->setCheckable(true);
  separator(S9001, "N5");
  MenuMakeOrEditProgram = item(S9001, "MenuMakeOrEditProgram", tr("Make/Edit Program"),
                               {Qt::CTRL | Qt::Key_F10}, &TFormMain::MenuMakeOrEditProgramClick);
  MenuEditSampleParameters =
      item(S9001, "MenuEditSampleParameters", tr("Edit Sample Parameters"),
           {Qt::CTRL | Qt::Key_F11}, &TFormMain::MenuEditSampleParametersClick);
  MenuEditOverallSettings =
      item(S9001, "MenuEditOverallSettings", tr("Edit Overall Settings"), {Qt::CTRL | Qt::Key_F12},
           &TFormMain::MenuEditOverallSettingsClick);
  // An editor open beside another is asked for from where the user works,
  // the editors too (none of them has these keys).
  for (QAction* launcher :
       {MenuMakeOrEditProgram, MenuEditSampleParameters, MenuEditOverallSettings}) {
    launcher->setShortcutContext(Qt::ApplicationShortcut);
  }
  separator(S9001, "N4");
  MenuChangeComPort = item(S9001, "MenuChangeComPort", tr("Change COM port"),
                           {Qt::CTRL | Qt::Key_F1}, &TFormMain::MenuChangeComPortClick);
  MenuAbout = item(S9001, "MenuAbout", tr("&About"), {}, &TFormMain::MenuAboutClick);
  separator(S9001, "N6");
  MenuBackUpSampler = item(S9001, "MenuBackUpSampler", tr("&Back up the sampler…"), {},
                           &TFormMain::MenuBackUpSamplerClick);
  MenuRestoreBackup = item(S9001, "MenuRestoreBackup", tr("Res&tore a backup…"), {},
                           &TFormMain::MenuRestoreBackupClick);
  // Last, where a File menu has it. The desktop's key where it has one (none
  // on Windows), Ctrl+Q elsewhere.
  separator(S9001, "N7");
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (quitKeys.isEmpty()) {
    quitKeys = {Qt::CTRL | Qt::Key_Q};
  }
  MenuQuit = item(S9001, "MenuQuit", tr("&Quit"), quitKeys, &TFormMain::MenuQuitClick);

  MainMenuHelp = menuBar()->addAction(tr("Help"));
  MainMenuHelp->setObjectName("MainMenuHelp");
  MainMenuHelp->setShortcut(Qt::Key_F1);
  connect(MainMenuHelp, &QAction::triggered, this, &TFormMain::MainMenuHelpClick);

  MenuClear = menuBar()->addAction(tr("Clear"));
  MenuClear->setObjectName("MenuClear");
  connect(MenuClear, &QAction::triggered, this, &TFormMain::MenuClearClick);
}

void TFormMain::FormCreate() {
  s9::Machine& m = *machine_;
  m.ForgetStopRequest();

  SetDefaultOptions(options_, m);
  LoadSettings();

  ComboBoxBaudRate->setEnabled(!m.MidiLine());
  LogLine(Tr(kConnectionTips).toStdString());

  const s9::SendOptions& send = options_.send;
  MenuMax12BitsPerSample->setChecked(send.sendAs12Bits);
  // Mixing wins over the right channel, also when a store from before the
  // two were one choice has both set.
  MenuUseRightChanForStereoSamples->setChecked(send.useRightChannel && !send.mixChannels);
  MenuMixStereoChannels->setChecked(send.mixChannels);
  ShowSendRate();
  MenuAutomaticallyRenameSample->setChecked(send.autoRename);
  MenuUseHWFlowControlBelow50000Baud->setChecked(options_.forceHardwareFlowControl);
  m.SetForceHardwareFlowControl(options_.forceHardwareFlowControl);
  MenuWrite16BitWavs->setChecked(options_.receive.write16BitWavs);

  setWindowTitle(Tr(kAppTitle) + ' ' + QString::fromLatin1(kAppVersion));
  m.ConfigurePort(m.Baud());

  // Files dropped anywhere on the window reach HandleDropFiles through the
  // event filter; so does Escape, whichever of its controls has the focus.
  setAcceptDrops(true);
  qApp->installEventFilter(this);

  // The designed client area, with the menu bar and the status bar around it,
  // in the middle of the screen.
  resize(kClientWidth,
         kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// --- Settings store ------------------------------------------------------------

void TFormMain::LoadSettings() {
  s9::Machine& m = *machine_;
  TRegHelper reg(true);
  if (reg.Failed()) {
    ShowMessageText(tr("Unable to read settings from the registry!"), MessageKind::kWarning);
    SetDefaultOptions(options_, m);
    return;
  }
  // A first start of this version after an earlier one that kept its values
  // under the old name: they come over, and it is not a first run.
  reg.TakeOverEarlierStore();
  // Any stored version means this is not the first run; it is not compared.
  if (reg.ReadString("Version").isEmpty()) {
    reg.WriteString("Version", QString::fromLatin1(kAppVersion));
    LogText(FirstRunText(reg.Location()) + Tr(kCreditsLine));
  }
  ReadStoredOptions(reg, options_, m);
  // The port of the last run, if it is still there: the first command does
  // not ask again.
  int midiChannel = kDefaultMidiChannel;
  reg.ReadInt("MidiChannel", midiChannel, kDefaultMidiChannel);
  if (const std::optional<PortChoice> port =
          UsableStoredPort(reg.ReadString("Port"), midiChannel)) {
    port_->Restore(*port);
  }
  prompts_->RestoreFolders(reg.ReadString("LastOpenFolder"), reg.ReadString("LastSaveFolder"));
}

void TFormMain::SaveSettings() {
  // The closing store may not create the key: settings the user deleted while
  // the program ran stay deleted.
  TRegHelper reg(false);
  WriteStoredOptions(reg, options_, *machine_);
  if (machine_->MidiLine()) {
    // MIDI's rate is the line's, not a choice to keep: a serial port chosen
    // in the next run starts at the rate it had.
    reg.WriteInt("Baud", serialBaud_);
  }
  reg.WriteString("Port", StoredPortText(port_->Choice()));
  if (port_->Choice() && port_->Choice()->IsMidi()) {
    reg.WriteInt("MidiChannel", port_->Choice()->channel);
  }
  // A folder not known in this run keeps the one stored before.
  if (!prompts_->OpenFolder().isEmpty()) {
    reg.WriteString("LastOpenFolder", prompts_->OpenFolder());
  }
  if (!prompts_->SaveFolder().isEmpty()) {
    reg.WriteString("LastSaveFolder", prompts_->SaveFolder());
  }
}

// --- Frontend --------------------------------------------------------------------

void TFormMain::LogLine(std::string_view text) {
  runner_->KeepStopping();
  LogText(FromBytes(text));
}

void TFormMain::LogText(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace('\r', '\n');
  Memo1->appendPlainText(lines);
  runner_->NoteLogged(lines.split('\n'));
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
                        &TFormMain::ComboBoxBaudRateChange);
}

void TFormMain::TransferProgress(std::size_t done, std::size_t total) {
  runner_->KeepStopping();
  if (!transfer_.Started()) {
    ProgressBar->show();
  }
  const int64_t now = port_->NowMs();
  transfer_.Progress(done, total, now);
  // A packet every few milliseconds: repainting the bar for each would cost
  // more than the transfer itself. The last packet always shows.
  if (lastProgressPaintMs_ && now - *lastProgressPaintMs_ < kProgressRepaintMs && done < total) {
    return;
  }
  lastProgressPaintMs_ = now;
  const auto clamp = [](std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
  };
  ProgressBar->setRange(0, clamp(total));
  ProgressBar->setValue(clamp(std::min(done, total)));
  QString format = tr("%v of %m packets");
  if (const std::optional<int64_t> left = transfer_.LeftMs()) {
    format += tr(", %1 left").arg(QString::fromStdString(s9::MinutesSeconds(*left)));
  }
  ProgressBar->setFormat(format);
}

void TFormMain::TransferEnded() {
  transfer_.Reset();
  lastProgressPaintMs_.reset();
  ProgressBar->hide();
  ProgressBar->reset();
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
  SaveSettings();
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

void TFormMain::ButtonStopClick() {
  runner_->StopRunningCommands();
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
  ShowMessageText(runner_->FailureText(headline, reason),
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
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (IsFileDrag(drag->mimeData())) {
        drag->acceptProposedAction();
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (IsFileDrag(drop->mimeData())) {
        drop->acceptProposedAction();
        HandleDropFiles(LocalPaths(drop->mimeData()));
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

void TFormMain::MenuGetCatalogClick() {
  s9::Machine& m = *machine_;
  RunCommand("MenuGetCatalogClick()", [&] {
    ListBox1->clear();
    Memo1->clear();
    int result = 0;
    const auto getCatalog = [&] {
      return runner_->RunReported("GetCatalog()", [&] {
        s9::Catalog catalog;
        result = m.GetCatalog(true, false, catalog);
        m.LogCatalogError(result);
      });
    };
    bool ranThrough = getCatalog();
    // No answer at all most often means the sampler runs at another rate;
    // not on a MIDI line, which has one rate.
    if (ranThrough && result == s9::kCatalogTimeout && !m.StopRequested() && !m.MidiLine()) {
      switch (OfferRateSearch(backupContext())) {
        case RateSearch::kFound:
          ranThrough = getCatalog();
          break;
        case RateSearch::kReported:
          return;
        case RateSearch::kDeclined:
          break;
      }
    }
    if (!ranThrough || result != 0) {
      ReportFailure(tr("Can't get catalog!"));
    }
  });
}

void TFormMain::MenuGetSampleClick() {
  s9::Machine& m = *machine_;
  RunCommand("MenuGetSampleClick()", [&] {
    ListBox1->clear();
    Memo1->clear();
    bool catalogFailed = false;
    const bool ranThrough = runner_->RunReported("GetCatalog()", [&] {
      s9::Catalog catalog;
      const int result = m.GetCatalog(false, false, catalog);
      if (result != 0) {
        m.LogCatalogError(result);
        catalogFailed = true;
        return;
      }
      if (catalog.samples.empty()) {
        LogLine(tr("no samples in machine!").toStdString());
        return;
      }
      for (const s9::NamedIndex& sample : catalog.samples) {
        auto* item = new QListWidgetItem(NameFromBytes(sample.name), ListBox1);
        item->setData(Qt::UserRole, sample.index);
      }
      LogLine(Tr(kClickHint).toStdString());
    });
    if (!ranThrough || catalogFailed) {
      ReportFailure(tr("Can't get catalog!"));
    }
  });
}

void TFormMain::MenuPutSampleClick() {
  // The files go one by one, each under the busy guard.
  RunCommand(
      "MenuPutSampleClick()",
      [&] {
        if (ChooseSendFiles() > 0) {
          runner_->ForgetStopRequest();
          SendFileList();
        }
      },
      CommandRunner::Guard::kEachStepInCore);
}

void TFormMain::MenuGetProgramsClick() {
  s9::Machine& m = *machine_;
  RunCommand("MenuGetProgramsClick()", [&] {
    ListBox1->clear();
    Memo1->clear();
    // The programs file is a .prg file throughout: a name typed without an
    // extension gets .prg, which the batch sender recognises.
    FileDialogSetup setup;
    setup.title = tr("Save all programs to .prg file...");
    setup.defaultSuffix = QStringLiteral("prg");
    setup.filters = {tr("Programs (*.prg)"), tr("All files (*.*)")};
    setup.filterIndex = 1;
    setup.proposedName = QStringLiteral("akai_progs") + ".prg";
    const std::optional<QString> chosen = prompts_->SaveFile(this, setup);
    if (!chosen || chosen->isEmpty()) {
      return;
    }
    runner_->ForgetStopRequest();
    QString trimmed = *chosen;
    while (trimmed.endsWith(' ')) {
      trimmed.chop(1);
    }
    // The save dialog has asked whether an existing file may be replaced.
    int result = -1;
    runner_->RunReported("GetPrograms()", [&] {
      result = s9::GetPrograms(m, ToPath(trimmed), s9::ExistingFile::kReplace);
    });
    s9::ReportGetProgramsResult(*this, result);
    if (result >= 1) {
      return;
    }
    const QString reason = result == s9::kGetProgramsNone
                               ? tr("There are no programs in the sampler.")
                               : runner_->FailureReason();
    ReportFailure(tr("The programs were not saved to \"%1\".").arg(trimmed), reason);
  });
}

void TFormMain::MenuMax12BitsPerSampleClick() {
  // The item has flipped its own check mark already.
  options_.send.sendAs12Bits = MenuMax12BitsPerSample->isChecked();
}

void TFormMain::MenuUseRightChanForStereoSamplesClick() {
  // Checked, it has unchecked the mix; unchecked, the left channel goes.
  options_.send.useRightChannel = MenuUseRightChanForStereoSamples->isChecked();
  options_.send.mixChannels = false;
}

void TFormMain::MenuMixStereoChannelsClick() {
  // While both are mixed the channel option does not matter and keeps its
  // value; unchecked, the left channel goes, as neither item checked says.
  options_.send.mixChannels = MenuMixStereoChannels->isChecked();
  if (!options_.send.mixChannels) {
    options_.send.useRightChannel = false;
  }
}

namespace {

// The rates offered for sending; 0 sends each file at its own rate (a file
// above what the sampler holds still goes at 48 or 44.1 kHz).
constexpr std::array<int, 9> kSendRates{0, 48000, 44100, 32000, 24000, 22050, 16000, 11025, 8000};

}  // namespace

void TFormMain::BuildSendRateMenu() {
  MenuSendRate = S9001->addMenu(tr("Send at sample rate"));
  MenuSendRate->setObjectName("MenuSendRate");
  auto* group = new QActionGroup(MenuSendRate);
  group->setExclusive(true);
  for (const int rate : kSendRates) {
    QAction* action =
        MenuSendRate->addAction(rate == 0 ? tr("as recorded") : QString::number(rate));
    action->setObjectName(rate == 0 ? QStringLiteral("MenuSendRateAsRecorded")
                                    : QStringLiteral("MenuSendRate%1").arg(rate));
    action->setCheckable(true);
    action->setData(rate);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, rate] { options_.send.sendRate = rate; });
  }
}

void TFormMain::ShowSendRate() {
  // A stored rate the sampler cannot take (an edited settings file) is
  // dropped; one it can take but the menu does not offer gets an item.
  int& sendRate = options_.send.sendRate;
  if (sendRate != 0 && !s9::SendRateProblem(sendRate).empty()) {
    sendRate = 0;
  }
  QAction* chosen = nullptr;
  for (QAction* action : MenuSendRate->actions()) {
    if (action->data().toInt() == sendRate) {
      chosen = action;
    }
  }
  if (chosen == nullptr) {
    const int rate = sendRate;
    chosen = MenuSendRate->addAction(QString::number(rate));
    chosen->setObjectName(QStringLiteral("MenuSendRate%1").arg(rate));
    chosen->setCheckable(true);
    chosen->setData(rate);
    MenuSendRate->actions().front()->actionGroup()->addAction(chosen);
    connect(chosen, &QAction::triggered, this, [this, rate] { options_.send.sendRate = rate; });
  }
  chosen->setChecked(true);
}

void TFormMain::MenuAutomaticallyRenameSampleClick() {
  options_.send.autoRename = MenuAutomaticallyRenameSample->isChecked();
}

void TFormMain::MenuWrite16BitWavsClick() {
  options_.receive.write16BitWavs = MenuWrite16BitWavs->isChecked();
}

void TFormMain::MenuUseHWFlowControlBelow50000BaudClick() {
  s9::Machine& m = *machine_;
  options_.forceHardwareFlowControl = MenuUseHWFlowControlBelow50000Baud->isChecked();
  m.SetForceHardwareFlowControl(options_.forceHardwareFlowControl);
  // From 50000 baud up flow control is on anyway; below, the port must be set
  // up again for the option to take effect (even while a command runs).
  if (m.Baud() < s9::kHardwareFlowControlBaud) {
    runner_->RunReported("ConfigurePort()", [&] { m.ConfigurePort(m.Baud()); });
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

void TFormMain::MenuMakeOrEditProgramClick() {
  LaunchEditor(EditorKind::kProgram);
}

void TFormMain::MenuEditSampleParametersClick() {
  LaunchEditor(EditorKind::kSampleParameters);
}

void TFormMain::MenuEditOverallSettingsClick() {
  LaunchEditor(EditorKind::kOverallSettings);
}

// --- Port and texts ----------------------------------------------------------------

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
  s9::Machine& m = *machine_;
  const CommandRunner::Outcome outcome = RunCommand("MenuChangeComPortClick()", [&] {
    // The one way to another port: asked for now, not at the next command.
    // Cancel keeps the port in force; with none in force it ends the command
    // as a cancelled choice always does.
    if (!port_->ChangeChoice()) {
      if (port_->Choice()) {
        return;
      }
      throw s9::PortError(s9::DescribeNoPortChosen());
    }
    m.ConfigurePort(m.Baud());
    port_->Open();
  });
  if (outcome == CommandRunner::Outcome::kFailed) {
    ReportFailure({});
  }
}

void TFormMain::MenuBackUpSamplerClick() {
  BackUpTheSampler(backupContext());
}

void TFormMain::MenuRestoreBackupClick() {
  RestoreABackup(backupContext());
}

namespace {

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

void TFormMain::MenuAboutClick() {
  ShowOnce<AboutDialog>(about_, this);
}

void TFormMain::MainMenuHelpClick() {
  // A window of its own, so that the log keeps what the commands reported.
  ShowOnce<HelpDialog>(help_, this);
}

void TFormMain::MenuQuitClick() {
  // As the window's close button: the user is asked whether a running
  // command may stop, and editors holding edits ask.
  close();
}

void TFormMain::MenuClearClick() {
  Memo1->clear();
}

// --- Baud box ----------------------------------------------------------------------

void TFormMain::PortChosen() {
  s9::Machine& m = *machine_;
  const std::optional<PortChoice>& choice = port_->Choice();
  if (listedPort_ && choice != listedPort_) {
    // The names in the list and the catalog are the other sampler's: a click
    // would receive whatever the new one holds at that index.
    ListBox1->clear();
    // So are the names the open editors list.
    emit editorNotices_.samplerChanged();
  }
  listedPort_ = choice;
  const bool midi = choice && choice->IsMidi();
  m.SetExclusiveChannel(midi ? static_cast<uint8_t>(choice->channel - kFirstMidiChannel) : 0);
  if (midi == m.MidiLine()) {
    return;
  }
  if (midi) {
    serialBaud_ = m.Baud();
  }
  m.SetMidiLine(midi);
  ComboBoxBaudRate->setEnabled(!midi);
  // Nothing is open yet on the line just chosen, also when a command asked
  // for it at its first use: the rate can change under it.
  m.ConfigurePort(midi ? s9::midi::kMidiBaud : serialBaud_);
}

CommandRunner::Outcome TFormMain::ConfigureFromBaudBox() {
  const CommandRunner::Outcome outcome = RunCommand("ConfigurePort()", [&] {
    bool isNumber = false;
    int baud = ComboBoxBaudRate->currentText().trimmed().toInt(&isNumber, 10);
    if (!isNumber) {
      baud = s9::kDefaultBaud;
    }
    machine_->ConfigurePort(baud);
  });
  if (outcome == CommandRunner::Outcome::kBusy || outcome == CommandRunner::Outcome::kNotStarted) {
    // The port stays at its rate, and so must the box: a rate shown but not in
    // use would mislead every later command.
    BaudChanged(machine_->Baud());
  }
  return outcome;
}

void TFormMain::ComboBoxBaudRateChange() {
  ConfigureFromBaudBox();
}

void TFormMain::ComboBoxBaudRateSelect() {
  if (ConfigureFromBaudBox() != CommandRunner::Outcome::kBusy) {
    Memo1->setFocus();
  }
}

// --- Receiving a sample ------------------------------------------------------------

void TFormMain::ListBox1Click() {
  s9::Machine& m = *machine_;
  RunCommand("ListBox1Click()", [&] {
    QListWidgetItem* item = ListBox1->currentItem();
    if (item == nullptr) {
      return;
    }
    std::filesystem::path path;
    if (!ChooseSaveFile(NameToBytes(item->text()), path)) {
      return;
    }
    runner_->ForgetStopRequest();
    ListBox1->repaint();
    const int index = item->data(Qt::UserRole).toInt();
    // The list may be emptied while the sample arrives; the name stays.
    const QString sampleName = item->text();
    // The save dialog has asked whether an existing file may be replaced (it
    // confirms the name with its default extension added); the receive takes
    // its place only once the whole sample has arrived.
    int result = -1;
    runner_->RunReported("GetSample()", [&] {
      result = s9::GetSample(m, path, index, s9::ExistingFile::kReplace, options_.receive);
    });
    const QString reason = runner_->FailureReason();
    if (result >= 0 && options_.receive.write16BitWavs && s9::LowerExtension(path) != ".aki") {
      // The file for other programs, not the sampler's 12-bit one: the line
      // that names it says so.
      LogLine("sample saved as: \"" + path.string() + "\" (16-bit WAV)");
    } else {
      s9::ReportGetSampleResult(*this, result, path);
    }
    if (result < 0) {
      ReportFailure(tr("The sample \"%1\" was not saved.").arg(sampleName), reason);
    }
  });
}

bool TFormMain::ChooseSaveFile(const std::string& sampleName, std::filesystem::path& path) {
  FileDialogSetup setup;
  setup.title = tr("Save a sample as .wav or .aki file...");
  setup.defaultSuffix = QStringLiteral("wav");
  setup.filters = {tr("Akai files (*.aki)"), tr("WAV files (*.wav)"), tr("All files (*.*)")};
  setup.filterIndex = 2;
  const QString name = NameFromBytes(s9::TrimTrailingBlanks(sampleName));
  setup.proposedName = options_.receive.write16BitWavs ? tr("%1 (16-bit mono)").arg(name)
                                                       : tr("%1 (12-bit mono)").arg(name);
  try {
    const std::optional<QString> chosen = prompts_->SaveFile(this, setup);
    if (!chosen || chosen->isEmpty()) {
      path.clear();
      return false;
    }
    path = ToPath(*chosen);
    return true;
  } catch (const std::exception&) {
    LogText(tr("error, can't save file: \"%1\"").arg(setup.proposedName));
    path.clear();
    return false;
  }
}

// --- Sending files -------------------------------------------------------------------

void TFormMain::HandleDropFiles(const QStringList& paths) {
  // A batch is pending or running: this drop is not queued behind it.
  if (!pendingFiles_.empty()) {
    return;
  }
  for (const QString& path : paths) {
    if (path.isEmpty()) {
      continue;
    }
    // Folders and names that no longer exist are left out.
    std::error_code ec;
    if (std::filesystem::is_regular_file(ToPath(path), ec)) {
      pendingFiles_.push_back(ToPath(path));
    }
  }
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
  s9::Machine& m = *machine_;
  if (pendingFiles_.empty()) {
    return;
  }
  const std::vector<std::filesystem::path> files = std::exchange(pendingFiles_, {});
  // One report for the whole batch: the panes are cleared once, here, and
  // each file's send, which starts by clearing them, adds to them instead.
  ClearPanes();
  const bool keptBefore = keepPanes_;
  keepPanes_ = true;
  // Each file takes the busy guard itself. A batch that stops shows which
  // file failed, why, and which files were not sent (SendFileList).
  const bool ranThrough =
      runner_->RunReported("SendFileList()", [&] { s9::SendFileList(m, files, options_.send); });
  keepPanes_ = keptBefore;
  if (!ranThrough) {
    ReportFailure(tr("The files were not sent."));
  }
}

int TFormMain::ChooseSendFiles() {
  FileDialogSetup setup;
  setup.title = tr("Send .wav .aki .prg file(s) to S900/S950");
  setup.defaultSuffix = QStringLiteral("aki");
  // The other sound files libsndfile reads come last, so that the dialog still
  // opens on all files.
  setup.filters = {
      tr("Akai files (*.aki)"), tr("Wav files (*.wav)"), tr("Prg file (*.prg)"),
      tr("All files (*.*)"),
      tr("Sound files (*.wav *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus *.caf *.w64 "
         "*.rf64 *.au *.snd *.mp3)")};
  setup.filterIndex = 3;
  const QStringList chosen = prompts_->OpenFiles(this, setup);
  if (chosen.isEmpty()) {
    return 0;
  }
  pendingFiles_.clear();
  for (const QString& path : chosen) {
    pendingFiles_.push_back(ToPath(path));
  }
  return static_cast<int>(chosen.size());
}

}  // namespace s9gui
