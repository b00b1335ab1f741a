#include "gui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <exception>

#include "core/io/File.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/FileBatch.h"
#include "core/sample/SampleDump.h"
#include "gui/PortChooserDialog.h"
#include "gui/RegHelper.h"

const char* const kAppTitle = "Akai S900/S950 (rs232)";
const char* const kAppVersion = "Version 2.4";

namespace {

using namespace std::chrono_literals;

// The window as it is designed: the client area, the width of the left pane,
// and the height "About" gives the window so that its text has room.
constexpr int kClientWidth = 668;
constexpr int kClientHeight = 243;
constexpr int kLeftPaneWidth = 137;
constexpr int kAboutHeight = 350;
// A dropped batch starts this long after the drop, once the drop is handled.
constexpr auto kSendKickDelay = 50ms;
// How many of a command's last log lines are kept to find why it failed.
constexpr qsizetype kKeptCommandLines = 64;
// GetPrograms' code for a sampler that holds no programs (it logs nothing).
constexpr int kNoProgramsInSampler = -5;

const char* const kBaudRates[] = {"300",  "600",   "1200",  "2400",  "4800",
                                  "9600", "19200", "38400", "57600", "115200"};

const char kConnectionTips[] = "For connection tips, click \"Menu\" and select \"About\"...";

const char kCreditsLine[] = "s9link is written by the s9link developers.";

const char kAboutText[] =
    "Connect a quality USB to RS232 cable from your computer to the DB-25 female connector on "
    "the Akai S950/S900 sampler.\r\n\r\nSelect your desired baud rate (38400 is the "
    "default).\r\nOn the S950/S900 push the MIDI button.\r\nPush the DOWN button and scroll to "
    "menu 5.\r\nPush the RIGHT button and select \"2\" control by RS232.\r\nPush the RIGHT button "
    "again and enter \"3840\".\r\nThis will set the machine to 38400 baud\r\n(\"5760\" will show "
    "55555 and set 57600 baud).\r\n\r\nTo test, select \"Get list of samples and programs\" from "
    "the menu. A box may appear asking for the com port. Select a port (usually COM1) and click "
    "OK. You should see the samples and programs listed in this window.\r\n\r\n";

const char kAboutCredits[] =
    "s9link is written by the s9link developers.\r\n"
    "It moves samples, programs and settings between your computer and the S900/S950.\r\n"
    "\r\n"
    "Happy sampling!";

const char kHelpText[] =
    "WAV File uploader for the Akai S900/S950 digital sampler.\n\nSelect multiple .wav or .aki "
    "sample files and a single .prg programs file and drag-drop them as a group onto the main "
    "window to upload them to your Akai S900/S950 digital sampler.\n\nYou can generate a program "
    "to go with your .wav files by first uploading all .wav files to the machine, then choose "
    "\"Make/Edit Program\" from the menu. The editor adds a keygroup for each sample currently on "
    "the machine.\n\nA single .prg file can hold multiple S900/S950 programs.\n\nAkai-specific "
    "sample parameters can now be stored in a .wav file. You may read your samples from the "
    "machine and store them as either 12-bit mono .wav files or as custom-format .aki "
    "files.\n\nThis program automatically adjusts the number of bits per sample and normalizes "
    "the sample.\n\nThe S900/S950 samplers record at 12 bits resolution and play back at 14 bits "
    "resolution, so some clarity may be lost for 16 or 24 bit wav files.\n\n";

const char kClickHint[] =
    "\r\n<--- ***Click a sample at the left to receive\r\nand save it to a .AKI or .WAV file***";

// The first-run text names where the settings are and how to remove them.
QString FirstRunText(const QString& location) {
#ifdef Q_OS_WIN
  Q_UNUSED(location);
  return QStringLiteral(
      "This app stores its settings in the windows registry. To delete settings, go to Start => "
      "Run and type \"cmd\". In the window type the line below and press enter:\r\n\r\nreg "
      "delete \"HKCU\\Software\\Marrowdale\\Vantorel\" /f\r\n(or: Start => Run, \"regedit\" and "
      "search for \"Vantorel\")\r\n\r\n");
#else
  return QStringLiteral("This app stores its settings in the file \"") + location +
         QStringLiteral(
             "\". To delete settings, quit the app, open a terminal and type the line below:"
             "\r\n\r\nrm \"") +
         location + QStringLiteral("\"\r\n(or delete the file \"") +
         QFileInfo(location).fileName() + QStringLiteral("\" in a file manager)\r\n\r\n");
#endif
}

// Log lines carry sample names (8-bit text, shown as Latin-1) and paths (UTF-8
// on this system). Text that is valid UTF-8 is taken as such, anything else as
// Latin-1, so a name with a byte above 0x7F still shows as its letter.
QString FromBytes(std::string_view text) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) {
    return decoded;
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(const QString& text) {
  return text.toLatin1().toStdString();
}

std::filesystem::path ToPath(const QString& path) {
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString FromPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// "1:05": minutes and seconds, the seconds rounded up.
QString MinutesSeconds(int64_t ms) {
  const int64_t seconds = (ms + 999) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The local files among dropped URLs, in the order they came.
QStringList LocalPaths(const QMimeData* mime) {
  QStringList paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) {
      paths << url.toLocalFile();
    }
  }
  return paths;
}

bool IsFileDrag(const QMimeData* mime) {
  return mime != nullptr && mime->hasUrls();
}

// Lines a failed receive logs while it cleans up after the failure (and the
// summary lines of the handlers): the reason is the line before them. Rows of
// progress dots say nothing either.
bool SaysWhyItFailed(const QString& line) {
  static const char* const kCleanUpLines[] = {
      "aborted sample-dump:",      "deleted temporary file...",  "unable to delete temporary",
      "not able to save sample!",  "unable to save programs...", "temporary file renamed to:",
      "repairing busy-counter - ",
  };
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.count('.') == trimmed.size()) {
    return false;
  }
  for (const char* cleanUp : kCleanUpLines) {
    if (trimmed.startsWith(QLatin1String(cleanUp))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// One command of this window, from its handler's start to its return. It
// takes the busy guard (unless the core takes it for each step, as for the
// files of a batch), lets the line drain at the end, so that the sampler's
// last messages are out before anything may close the port, and tells the
// window when the last handler has returned.
class TFormMain::CommandScope {
 public:
  enum class Guard { kWholeCommand, kEachStepInCore };

  explicit CommandScope(TFormMain& form, Guard guard = Guard::kWholeCommand) : form_(form) {
    if (guard == Guard::kWholeCommand) {
      busy_.emplace(*form_.machine_);
    }
    if (form_.commandDepth_++ == 0) {
      form_.commandLog_.clear();
    }
  }

  ~CommandScope() {
    try {
      form_.machine_->DrainTransmit();
    } catch (const std::exception& e) {
      form_.LogLine(e.what());
    }
    if (--form_.commandDepth_ == 0) {
      form_.CommandEnded();
    }
  }

  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  TFormMain& form_;
  std::optional<s9::BusyScope> busy_;
};

TFormMain::TFormMain(MainFormDialogs dialogs, s9gui::VirtualLine virtualLine, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)) {
  s9gui::PortChooser chooser = dialogs_.choosePort;
  if (!chooser) {
    chooser = [this](const std::optional<s9gui::PortChoice>& previous) {
      return s9gui::PortChooserDialog::Ask(previous, this);
    };
  }
  port_ = std::make_unique<s9gui::ChoosablePort>(std::move(chooser), virtualLine);
  machine_ = std::make_unique<s9::Machine>(*port_, *this);

  CreateControls();
  CreateMenu();
  sendTimer_.setSingleShot(true);
  connect(&sendTimer_, &QTimer::timeout, this, &TFormMain::SendTimerTick);
  FormCreate();
}

TFormMain::~TFormMain() = default;

void TFormMain::CreateControls() {
  setObjectName("TFormMain");
  setWindowTitle(QString::fromLatin1(kAppTitle));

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
  for (const char* rate : kBaudRates) {
    ComboBoxBaudRate->addItem(QString::fromLatin1(rate));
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

  baudChange_ = connect(ComboBoxBaudRate, &QComboBox::editTextChanged, this,
                        &TFormMain::ComboBoxBaudRateChange);
  connect(ComboBoxBaudRate, &QComboBox::activated, this, &TFormMain::ComboBoxBaudRateSelect);
  connect(ListBox1, &QListWidget::itemClicked, this, &TFormMain::ListBox1Click);
}

void TFormMain::CreateMenu() {
  const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                           const QKeySequence& shortcut, void (TFormMain::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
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
                        Qt::CTRL | Qt::Key_F2, &TFormMain::MenuGetCatalogClick);
  separator(S9001, "N1");
  MenuPutSample = item(S9001, "MenuPutSample", tr("&Send to machine (.wav .aki .prg files)"),
                       Qt::CTRL | Qt::Key_F3, &TFormMain::MenuPutSampleClick);
  separator(S9001, "N2");
  MenuGetSample = item(S9001, "MenuGetSample", tr("&Receive sample from machine (.wav .aki file)"),
                       Qt::CTRL | Qt::Key_F4, &TFormMain::MenuGetSampleClick);
  MenuGetPrograms = item(S9001, "MenuGetPrograms", tr("Receive &programs from machine (.prg file)"),
                         Qt::CTRL | Qt::Key_F5, &TFormMain::MenuGetProgramsClick);
  separator(S9001, "N3");
  MenuMax12BitsPerSample =
      item(S9001, "MenuMax12BitsPerSample", tr("Send as 12-bits per sample, not 14"),
           Qt::CTRL | Qt::Key_F6, &TFormMain::MenuMax12BitsPerSampleClick);
  MenuUseRightChanForStereoSamples =
      item(S9001, "MenuUseRightChanForStereoSamples", tr("Use right channel for stereo WAVs"),
           Qt::CTRL | Qt::Key_F7, &TFormMain::MenuUseRightChanForStereoSamplesClick);
  MenuAutomaticallyRenameSample =
      item(S9001, "MenuAutomaticallyRenameSample", tr("Automatically rename sample on machine"),
           Qt::CTRL | Qt::Key_F8, &TFormMain::MenuAutomaticallyRenameSampleClick);
  MenuUseHWFlowControlBelow50000Baud =
      item(S9001, "MenuUseHWFlowControlBelow50000Baud",
           tr("Use hardware flow-control below 50,000 baud"), Qt::CTRL | Qt::Key_F9,
           &TFormMain::MenuUseHWFlowControlBelow50000BaudClick);
  for (QAction* option : {MenuMax12BitsPerSample, MenuUseRightChanForStereoSamples,
                          MenuAutomaticallyRenameSample, MenuUseHWFlowControlBelow50000Baud}) {
    option->setCheckable(true);
  }
  separator(S9001, "N5");
  MenuMakeOrEditProgram = item(S9001, "MenuMakeOrEditProgram", tr("Make/Edit Program"),
                               Qt::CTRL | Qt::Key_F10, &TFormMain::MenuMakeOrEditProgramClick);
  MenuEditSampleParameters =
      item(S9001, "MenuEditSampleParameters", tr("Edit Sample Parameters"), Qt::CTRL | Qt::Key_F11,
           &TFormMain::MenuEditSampleParametersClick);
  MenuEditOverallSettings = item(S9001, "MenuEditOverallSettings", tr("Edit Overall Settings"),
                                 Qt::CTRL | Qt::Key_F12, &TFormMain::MenuEditOverallSettingsClick);
  separator(S9001, "N4");
  MenuChangeComPort = item(S9001, "MenuChangeComPort", tr("Change COM port"), Qt::CTRL | Qt::Key_F1,
                           &TFormMain::MenuChangeComPortClick);
  MenuAbout = item(S9001, "MenuAbout", tr("&About"), QKeySequence(), &TFormMain::MenuAboutClick);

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
  m.TempArrayLength = 0;
  m.BusyCounter = 0;
  m.SampleCount = 0;
  m.ProgramCount = 0;
  m.UserAbort = false;

  m.Baud = s9::kDefaultBaud;
  m.UseRightChan = true;
  m.AutoRename = true;
  m.ForceHWFlowControl = false;
  m.SendAs12Bits = false;
  LoadSettings();

  ComboBoxBaudRate->setEnabled(true);
  LogLine(kConnectionTips);

  MenuMax12BitsPerSample->setChecked(m.SendAs12Bits);
  MenuUseRightChanForStereoSamples->setChecked(m.UseRightChan);
  MenuAutomaticallyRenameSample->setChecked(m.AutoRename);
  MenuUseHWFlowControlBelow50000Baud->setChecked(m.ForceHWFlowControl);

  setWindowTitle(QString::fromLatin1(kAppTitle) + ' ' + QString::fromLatin1(kAppVersion));
  m.ConfigurePort(m.Baud);
  m.FileList.clear();

  // Files dropped anywhere on the window reach HandleDropFiles through the
  // event filter; Escape anywhere in it stops the running transfer.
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
    ShowMessage("Unable to read settings from the registry!");
    m.Baud = s9::kDefaultBaud;
    m.UseRightChan = true;
    m.AutoRename = true;
    m.ForceHWFlowControl = false;
    m.SendAs12Bits = false;
    return;
  }
  // Any stored version means this is not the first run; it is not compared.
  if (reg.ReadString("Version").isEmpty()) {
    reg.WriteString("Version", QString::fromLatin1(kAppVersion));
    LogText(FirstRunText(reg.Location()) + QString::fromLatin1(kCreditsLine));
  }
  reg.ReadInt("Baud", m.Baud, s9::kDefaultBaud);
  reg.ReadBool("UseRightChan", m.UseRightChan, true);
  reg.ReadBool("AutoRename", m.AutoRename, true);
  reg.ReadBool("ForceHWFlowControl", m.ForceHWFlowControl, false);
  reg.ReadBool("SendAs12Bits", m.SendAs12Bits, false);
  // The port of the last run, if it is still there: the first command does
  // not ask again.
  if (const std::optional<s9gui::PortChoice> port =
          s9gui::UsableStoredPort(reg.ReadString("Port"))) {
    port_->Restore(*port);
  }
}

void TFormMain::SaveSettings() {
  // The closing store may not create the key: settings the user deleted while
  // the program ran stay deleted.
  TRegHelper reg(false);
  const s9::Machine& m = *machine_;
  reg.WriteInt("Baud", m.Baud);
  reg.WriteBool("UseRightChan", m.UseRightChan);
  reg.WriteBool("AutoRename", m.AutoRename);
  reg.WriteBool("ForceHWFlowControl", m.ForceHWFlowControl);
  reg.WriteBool("SendAs12Bits", m.SendAs12Bits);
  reg.WriteString("Port", s9gui::StoredPortText(port_->Choice()));
}

// --- Frontend --------------------------------------------------------------------

void TFormMain::LogLine(std::string_view text) {
  KeepStoppingForClose();
  LogText(FromBytes(text));
}

void TFormMain::LogText(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace('\r', '\n');
  Memo1->appendPlainText(lines);
  if (commandDepth_ > 0) {
    commandLog_ << lines.split('\n');
    if (commandLog_.size() > kKeptCommandLines) {
      commandLog_.remove(0, commandLog_.size() - kKeptCommandLines);
    }
  }
}

void TFormMain::ShowMessage(std::string_view text) {
  ShowMessageText(FromBytes(text));
}

void TFormMain::ShowMessageText(const QString& text) {
  // The window is about to go, once the stopped command has returned: a box
  // would only flash up.
  if (closePending_) {
    return;
  }
  if (dialogs_.message) {
    dialogs_.message(text);
    return;
  }
  // Shown and left: a box with an event loop of its own would hold up the
  // command waiting under it until the user closed it. Not modal either, so
  // that Escape still reaches the window and several boxes may be up at once.
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(kAppTitle), text,
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

bool TFormMain::AskYesNo(std::string_view caption, std::string_view text) {
  // A question needs its answer before the caller goes on, so this box is
  // modal and runs its own event loop. That is only safe because nothing asks
  // while a command waits on the line: no core step asks at all so far, and a
  // step that does must ask before it starts talking to the sampler.
  if (dialogs_.yesNo) {
    return dialogs_.yesNo(FromBytes(caption), FromBytes(text));
  }
  return QMessageBox::question(this, FromBytes(caption), FromBytes(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TFormMain::BaudChanged(int baud) {
  // The rate written here is the port's, not a choice of the user's: the
  // change handler is detached meanwhile, or it would configure the port again.
  disconnect(baudChange_);
  const QString text = QString::number(baud);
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
  KeepStoppingForClose();
  const int64_t now = port_->NowMs();
  if (!transferShown_) {
    transferShown_ = true;
    transferStartMs_ = now;
    transferStartDone_ = done;
    ProgressBar->show();
  }
  const auto clamp = [](std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
  };
  ProgressBar->setRange(0, clamp(total));
  ProgressBar->setValue(clamp(std::min(done, total)));
  QString format = tr("%v of %m packets");
  // The time left at the rate of the packets since the first one; the first
  // packet waited for the sampler to start and would skew it.
  if (done > transferStartDone_ && total > done) {
    const int64_t elapsed = now - transferStartMs_;
    const auto left =
        static_cast<int64_t>(static_cast<double>(elapsed) * static_cast<double>(total - done) /
                             static_cast<double>(done - transferStartDone_));
    format += tr(", %1 left").arg(MinutesSeconds(left));
  }
  ProgressBar->setFormat(format);
}

void TFormMain::TransferEnded() {
  transferShown_ = false;
  ProgressBar->hide();
  ProgressBar->reset();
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
  if (commandDepth_ > 0) {
    // A command is waiting on the line under this event. It stops at once,
    // says so in the log and cleans up after itself (the temporary file, the
    // sampler's closing messages); once its handler has returned the window
    // closes for good (CommandEnded). Closing now would end the run with the
    // handler still on the stack.
    closePending_ = true;
    machine_->RequestAbort();
    event->ignore();
    return;
  }
  // From here on nothing starts: a dropped batch that has not begun is dropped.
  closePending_ = true;
  sendTimer_.stop();
  machine_->FileList.clear();
  {
    // Every byte queued for the sampler leaves the port before the program
    // ends and the port closes.
    CommandScope drain(*this);
    machine_->DrainTransmit();
  }
  closeAccepted_ = true;
  SaveSettings();
  event->accept();
}

void TFormMain::CommandEnded() {
  if (closePending_ && !closeAccepted_) {
    // From the event loop, once the handler that ends now has returned.
    QTimer::singleShot(0, this, &TFormMain::FinishPendingClose);
  }
}

void TFormMain::FinishPendingClose() {
  if (closeAccepted_ || commandDepth_ > 0) {
    return;
  }
  close();
}

void TFormMain::KeepStoppingForClose() {
  if (closePending_ && !closeAccepted_ && commandDepth_ > 0 && !machine_->UserAbort) {
    machine_->RequestAbort();
  }
}

bool TFormMain::MayStartCommand() {
  if (closePending_) {
    return false;
  }
  return !machine_->IsBusy();
}

QString TFormMain::FailureReason() const {
  for (auto line = commandLog_.crbegin(); line != commandLog_.crend(); ++line) {
    if (SaysWhyItFailed(*line)) {
      return line->trimmed();
    }
  }
  return {};
}

void TFormMain::ReportFailure(const QString& headline, const QString& reason) {
  const QString why = reason.isEmpty() ? FailureReason() : reason;
  if (headline.isEmpty()) {
    ShowMessageText(why);
  } else if (why.isEmpty()) {
    ShowMessageText(headline);
  } else {
    ShowMessageText(headline + '\n' + why);
  }
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) {
    return QMainWindow::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The key still goes on to the control that has the focus.
        machine_->RequestAbort();
      }
      break;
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

bool TFormMain::RunReported(std::string_view step, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const s9::PortError& e) {
    // A port's own text says what happened and what to try; the step's name
    // would mean nothing to the user.
    LogLine(e.what());
  } catch (const std::exception& e) {
    LogLine("exception thrown in " + std::string(step) + "!");
    LogLine(e.what());
  }
  return false;
}

void TFormMain::MenuGetCatalogClick() {
  s9::Machine& m = *machine_;
  if (!MayStartCommand()) {
    return;
  }
  CommandScope command(*this);
  ListBox1->clear();
  Memo1->clear();
  int result = 0;
  const bool ranThrough = RunReported("GetCatalog()", [&] {
    result = m.GetCatalog(true, false);
    m.LogCatalogError(result);
  });
  if (!ranThrough || result != 0) {
    ReportFailure("Can't get catalog!");
  }
}

void TFormMain::MenuGetSampleClick() {
  s9::Machine& m = *machine_;
  if (!MayStartCommand()) {
    return;
  }
  ListBox1->clear();
  Memo1->clear();
  CommandScope command(*this);
  bool catalogFailed = false;
  const bool ranThrough = RunReported("GetCatalog()", [&] {
    const int result = m.GetCatalog(false, false);
    if (result != 0) {
      m.LogCatalogError(result);
      catalogFailed = true;
      return;
    }
    if (m.SampleCount == 0) {
      LogLine("no samples in machine!");
      return;
    }
    for (const s9::NamedIndex& sample : m.GetSampleNameList()) {
      auto* item = new QListWidgetItem(
          QString::fromLatin1(sample.name.data(), static_cast<qsizetype>(sample.name.size())),
          ListBox1);
      item->setData(Qt::UserRole, sample.index);
    }
    LogLine(kClickHint);
  });
  if (!ranThrough || catalogFailed) {
    ReportFailure("Can't get catalog!");
  }
}

void TFormMain::MenuPutSampleClick() {
  if (!MayStartCommand()) {
    return;
  }
  ChooseSendFiles();
  SendFileList();
}

void TFormMain::MenuGetProgramsClick() {
  s9::Machine& m = *machine_;
  if (!MayStartCommand()) {
    return;
  }
  CommandScope command(*this);
  ListBox1->clear();
  Memo1->clear();
  // The programs file is a .prg file throughout: a name typed without an
  // extension gets .prg, which the batch sender recognises.
  SaveDialogSetup setup;
  setup.title = QStringLiteral("Save all programs to .prg file...");
  setup.defaultSuffix = QStringLiteral("prg");
  setup.filters = {QStringLiteral("Programs (*.prg)"), QStringLiteral("All files (*.*)")};
  setup.filterIndex = 1;
  setup.proposedName = QStringLiteral("akai_progs") + ".prg";
  const std::optional<QString> chosen =
      dialogs_.saveFile ? dialogs_.saveFile(setup) : RunSaveDialog(setup);
  if (!chosen || chosen->isEmpty()) {
    return;
  }
  QString trimmed = *chosen;
  while (trimmed.endsWith(' ')) {
    trimmed.chop(1);
  }
  // The save dialog has asked whether an existing file may be replaced.
  int result = -1;
  RunReported("GetPrograms()",
              [&] { result = s9::GetPrograms(m, ToPath(trimmed), s9::ExistingFile::kReplace); });
  if (result >= 1) {
    LogLine(std::to_string(result) + " programs successfully saved!");
    return;
  }
  const QString reason = result == kNoProgramsInSampler
                             ? QStringLiteral("There are no programs in the sampler.")
                             : FailureReason();
  if (result != -1) {
    LogLine("unable to save programs... (code: " + std::to_string(result) + ")");
  }
  ReportFailure(QStringLiteral("The programs were not saved to \"") + trimmed + "\".", reason);
}

void TFormMain::MenuMax12BitsPerSampleClick() {
  // The item has flipped its own check mark already.
  machine_->SendAs12Bits = MenuMax12BitsPerSample->isChecked();
}

void TFormMain::MenuUseRightChanForStereoSamplesClick() {
  machine_->UseRightChan = MenuUseRightChanForStereoSamples->isChecked();
}

void TFormMain::MenuAutomaticallyRenameSampleClick() {
  machine_->AutoRename = MenuAutomaticallyRenameSample->isChecked();
}

void TFormMain::MenuUseHWFlowControlBelow50000BaudClick() {
  s9::Machine& m = *machine_;
  m.ForceHWFlowControl = MenuUseHWFlowControlBelow50000Baud->isChecked();
  // From 50000 baud up flow control is on anyway; below, the port must be set
  // up again for the option to take effect (even while a command runs).
  if (m.Baud < s9::kHardwareFlowControlBaud) {
    RunReported("ConfigurePort()", [&] { m.ConfigurePort(m.Baud); });
  }
}

void TFormMain::EditorNotAvailable(const char* editor) {
  if (machine_->IsBusy()) {
    return;
  }
  ShowMessage(std::string("The ") + editor + " is not available yet.");
}

void TFormMain::MenuMakeOrEditProgramClick() {
  EditorNotAvailable("program editor");
}

void TFormMain::MenuEditSampleParametersClick() {
  EditorNotAvailable("sample parameter editor");
}

void TFormMain::MenuEditOverallSettingsClick() {
  EditorNotAvailable("overall settings editor");
}

void TFormMain::MenuChangeComPortClick() {
  s9::Machine& m = *machine_;
  if (closePending_) {
    return;
  }
  if (m.IsBusy()) {
    // The running command stops at its next wait; then the user can try again.
    ShowMessage("Aborting... try \"Change COM Port\" again!");
    m.RequestAbort();
    return;
  }
  m.BusyCounter = 0;
  CommandScope command(*this);
  const bool ranThrough = RunReported("MenuChangeComPortClick()", [&] {
    // The one way to another port: the choice is forgotten and asked for now
    // (opening asks), not at the next command.
    port_->ForgetChoice();
    m.ConfigurePort(m.Baud);
    port_->Open();
  });
  if (!ranThrough) {
    ReportFailure({});
  }
}

void TFormMain::MenuAboutClick() {
  resize(width(), kAboutHeight);
  Memo1->clear();
  LogText(QString::fromLatin1(kAboutText) + QString::fromLatin1(kAboutCredits));
}

void TFormMain::MainMenuHelpClick() {
  ShowMessage(kHelpText);
}

void TFormMain::MenuClearClick() {
  Memo1->clear();
}

// --- Baud box ----------------------------------------------------------------------

void TFormMain::ConfigureFromBaudBox() {
  bool isNumber = false;
  int baud = ComboBoxBaudRate->currentText().trimmed().toInt(&isNumber, 10);
  if (!isNumber) {
    baud = s9::kDefaultBaud;
  }
  RunReported("ConfigurePort()", [&] { machine_->ConfigurePort(baud); });
}

void TFormMain::ComboBoxBaudRateChange() {
  if (machine_->IsBusy()) {
    return;
  }
  ConfigureFromBaudBox();
}

void TFormMain::ComboBoxBaudRateSelect() {
  if (machine_->IsBusy()) {
    return;
  }
  ConfigureFromBaudBox();
  Memo1->setFocus();
}

// --- Receiving a sample ------------------------------------------------------------

void TFormMain::ListBox1Click() {
  s9::Machine& m = *machine_;
  if (!MayStartCommand()) {
    return;
  }
  CommandScope command(*this);
  QListWidgetItem* item = ListBox1->currentItem();
  if (item == nullptr) {
    return;
  }
  std::filesystem::path path;
  if (!ChooseSaveFile(ToBytes(item->text()), path)) {
    return;
  }
  ListBox1->repaint();
  const int index = item->data(Qt::UserRole).toInt();
  // The list may be emptied while the sample arrives; the name stays.
  const QString sampleName = item->text();
  // The save dialog has asked whether an existing file may be replaced (it
  // confirms the name with its default extension added); the receive takes
  // its place only once the whole sample has arrived.
  int result = -1;
  RunReported("GetSample()",
              [&] { result = s9::GetSample(m, path, index, s9::ExistingFile::kReplace); });
  if (result < 0) {
    const QString reason = FailureReason();
    LogLine("not able to save sample! (code=" + std::to_string(result) + ")");
    ReportFailure(QStringLiteral("The sample \"") + sampleName + "\" was not saved.", reason);
  } else {
    LogText(QStringLiteral("sample saved as: \"") + FromPath(path) + '"');
  }
}

bool TFormMain::ChooseSaveFile(const std::string& sampleName, std::filesystem::path& path) {
  SaveDialogSetup setup;
  setup.title = QStringLiteral("Save a sample as .wav or ") + ".aki" + " file...";
  setup.defaultSuffix = QStringLiteral("wav");
  setup.filters = {QStringLiteral("Akai files (*") + ".aki" + ")", "WAV files (*.wav)",
                   "All files (*.*)"};
  setup.filterIndex = 2;
  setup.proposedName =
      QString::fromLatin1(TrimTrailingBlanks(sampleName)) + QStringLiteral(" (12-bit mono)");
  try {
    const std::optional<QString> chosen =
        dialogs_.saveFile ? dialogs_.saveFile(setup) : RunSaveDialog(setup);
    if (!chosen || chosen->isEmpty()) {
      path.clear();
      return false;
    }
    path = ToPath(*chosen);
    return true;
  } catch (const std::exception&) {
    LogText(QStringLiteral("error, can't save file: \"") + setup.proposedName + '"');
    path.clear();
    return false;
  }
}

std::optional<QString> TFormMain::RunSaveDialog(const SaveDialogSetup& setup) {
  QFileDialog dialog(this, setup.title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(setup.defaultSuffix);
  dialog.setNameFilters(setup.filters);
  if (setup.filterIndex >= 0 && setup.filterIndex < setup.filters.size()) {
    dialog.selectNameFilter(setup.filters[setup.filterIndex]);
  }
  if (!saveFolder_.isEmpty()) {
    dialog.setDirectory(saveFolder_);
  }
  dialog.selectFile(setup.proposedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QString chosen = dialog.selectedFiles().front();
  saveFolder_ = QFileInfo(chosen).absolutePath();
  return chosen;
}

// --- Dropped files -------------------------------------------------------------------

void TFormMain::HandleDropFiles(const QStringList& paths) {
  s9::Machine& m = *machine_;
  // A batch is pending or running: this drop is not queued behind it.
  if (!m.FileList.empty()) {
    return;
  }
  for (const QString& path : paths) {
    if (path.isEmpty()) {
      continue;
    }
    // Folders and names that no longer exist are left out.
    if (QFileInfo(path).isFile()) {
      m.FileList.push_back(ToPath(path));
    }
  }
  if (!m.FileList.empty()) {
    // The batch starts once the drop has been handled and the shell has its
    // answer, from a one-shot timer of its own, so a command that is waiting
    // on the line is not disturbed.
    sendTimer_.start(kSendKickDelay);
  }
}

void TFormMain::SendTimerTick() {
  sendTimer_.stop();
  if (!MayStartCommand()) {
    // Another command talks to the sampler: the drop is refused as a click
    // would be, and the user drops the files again later.
    machine_->FileList.clear();
    return;
  }
  SendFileList();
}

void TFormMain::SendFileList() {
  s9::Machine& m = *machine_;
  if (m.FileList.empty()) {
    return;
  }
  // Each file takes the busy guard itself. A batch that stops shows which
  // file failed, why, and which files were not sent (SendFileList).
  CommandScope command(*this, CommandScope::Guard::kEachStepInCore);
  if (!RunReported("SendFileList()", [&] { s9::SendFileList(m); })) {
    m.FileList.clear();
    ReportFailure(QStringLiteral("The files were not sent."));
  }
}

int TFormMain::ChooseSendFiles() {
  SaveDialogSetup setup;
  setup.title = QStringLiteral("Send .wav ") + ".aki" + " .prg file(s) to S900/S950";
  setup.defaultSuffix = QStringLiteral("aki");
  setup.filters = {QStringLiteral("Akai files (*") + ".aki" + ")", "Wav files (*.wav)",
                   "Prg file (*.prg)", "All files (*.*)"};
  setup.filterIndex = 3;
  const QStringList chosen = dialogs_.openFiles ? dialogs_.openFiles(setup) : RunOpenDialog(setup);
  if (chosen.isEmpty()) {
    return 0;
  }
  s9::Machine& m = *machine_;
  m.FileList.clear();
  for (const QString& path : chosen) {
    m.FileList.push_back(ToPath(path));
  }
  return static_cast<int>(chosen.size());
}

QStringList TFormMain::RunOpenDialog(const SaveDialogSetup& setup) {
  QFileDialog dialog(this, setup.title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix(setup.defaultSuffix);
  dialog.setNameFilters(setup.filters);
  if (setup.filterIndex >= 0 && setup.filterIndex < setup.filters.size()) {
    dialog.selectNameFilter(setup.filters[setup.filterIndex]);
  }
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  dialog.setDirectory(openFolder_.isEmpty() ? desktop : openFolder_);
  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  const QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) {
    openFolder_ = QFileInfo(chosen.front()).absolutePath();
  }
  return chosen;
}

void TFormMain::ClearPanes() {
  ListBox1->clear();
  Memo1->clear();
}

void TFormMain::ProcessEvents() {
  KeepStoppingForClose();
  QCoreApplication::processEvents();
}
