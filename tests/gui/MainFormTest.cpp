// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against the built-in virtual S950: menu, baud box, busy
// guard, Escape (which stops a transfer only in the main window) and the Stop
// button, the log pane, Help, drops and batches, the catalog, the port and
// receiving a sample; boxes that never hold a transfer up, Quit and "Change
// COM port" asking before they stop one, failures shown in a box with their
// icon, and a confirmed file replaced only by a whole receive.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "GuiHarness.h"
#include "core/Version.h"
#include "core/link/Protocol.h"
#include "core/sim/Fault.h"
#include "core/sim/VirtualSampler.h"
#include "gui/EditorWindow.h"

namespace {

// What the log holds right after a window is built. captionAndReadOnlyLog compares the whole pane
// with this one line, and MakeForm() below clears it, so that the other tests can compare the pane
// with what a single command wrote.
const char kTips[] = "For connection tips, click \"Help\"...";
// The guard's answer is compared whole in three places: in the messages the hook records, in the
// text of the real box and in the status bar's label. All three must carry exactly these words.
const char kBusy[] = "Communications busy. Try Again...";
// The yes/no hook records its questions in the same list as the messages, so a test that counts
// failure boxes has to take this text out first, as failuresAreShownInABox does. It names 38400
// because the tests that meet it run at that rate.
const char kRateOffer[] = "The sampler did not answer at 38400 baud. Try the other rates?";

// The demo content of the virtual S950, as the catalog prints it.
const QStringList kDemoCatalog = {"Programs:",  "0:\"DEMO KIT\"", "1:\"PAD\"",    "Samples:",
                                  "0:\"KICK\"", "1:\"SAW LOOP\"", "2:\"PAD ALT\""};
// KICK holds 4410 words: 74 packets of 60.
constexpr int kKickPackets = 74;
// A box with an event loop of its own would wait for a user who never comes;
// after this long such a test closes the boxes itself and fails.
constexpr int kHangGuardMs = 5000;

// A main window that lets a test look on: every line logged (also those a
// command clears away later) and every step of a transfer.
class WatchedForm : public TFormMain {
 public:
  using TFormMain::TFormMain;
  // In the order of the calls, since the window was built. Nothing but a test empties it, so a
  // test that cares about one command calls clear() just before starting it.
  QStringList logged;
  // May be empty. It runs inside the transfer, after the window has handled the step, so it sees
  // the progress bar as the user would at that moment.
  std::function<void(std::size_t, std::size_t)> onProgress;

  // Records first and then passes the text on. Each byte becomes one character here, and a text
  // with line ends stays one entry, so `logged` can differ from the pane for UTF-8 paths and for
  // texts of several lines. Lines logged while the base constructor runs are not recorded, as the
  // override is not in force yet.
  void LogLine(std::string_view text) override {
    logged << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    TFormMain::LogLine(text);
  }

  // The base class goes first: clickingANameReceivesTheSampleWithProgress reads the bar's text and
  // value in the hook and would otherwise see those of the step before.
  void TransferProgress(std::size_t done, std::size_t total) override {
    TFormMain::TransferProgress(done, total);
    if (onProgress) {
      onProgress(done, total);
    }
  }
};

// The command has run by the time this returns, including a whole transfer, so a test can check
// its result on the next line. What has to happen during a transfer therefore goes into an
// observer of the sampler or into onProgress. A misspelt item name ends the run in Child().
void Trigger(const TFormMain& form, const char* item) {
  Child<QAction>(form, item)->trigger();
}

// Shortcuts reach their actions only in an active window, so tests that send key sequences call
// this first. The QVERIFY leaves this helper alone: the test is marked as failed, but its
// remaining lines still run.
void ShowAndActivate(TFormMain& form) {
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

// The click goes to the viewport, because that is the widget that gets a list's mouse events and
// visualItemRect() is given in its coordinates. `row` is the place in the list. Where the click
// starts a receive, this returns once the receive has ended.
void ClickItem(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  QVERIFY(item != nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Plays a file manager's part: the drag enters, then the files are dropped, and both must be
// accepted. This holds even when none of the files is taken, as for a lone folder or a second drop
// behind a pending batch; what was taken shows in pendingFiles().
void Drop(QWidget* target, const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) {
    urls << QUrl::fromLocalFile(path);
  }
  // The events keep no more than a pointer to the data, so it has to live until both have been
  // sent.
  QMimeData mime;
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());
}

// Takes a fault as text, such as "silence-after:7". A text that does not parse fails the test and
// shows itself in the message, and the empty optional is not dereferenced, because QVERIFY2
// returns first. The fault works from now on, so anything that must still succeed has to be done
// before.
void AddFault(TFormMain& form, const char* fault) {
  const std::optional<s9::Fault> parsed = s9::ParseFault(fault);
  QVERIFY2(parsed.has_value(), fault);
  form.port().virtualSampler().AddFault(*parsed);
}

// A closed box may remain a child of the window until the event loop deletes it, so children alone
// do not tell what the user sees; the filter on visibility does.
QList<QMessageBox*> OpenBoxes(const TFormMain& form) {
  QList<QMessageBox*> open;
  for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
    if (box->isVisible()) {
      open << box;
    }
  }
  return open;
}

// A file that is missing or cannot be read gives an empty array, the same as an empty file. Tests
// compare the result with content that is not empty, so such a file fails them.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns names into the form pendingFiles() returns: encodeName() gives the bytes the system uses
// for the name, and those bytes make the path. The order is kept, since the tests compare the
// lists element by element.
std::vector<std::filesystem::path> Paths(const QStringList& paths) {
  std::vector<std::filesystem::path> result;
  for (const QString& path : paths) {
    result.emplace_back(QFile::encodeName(path).toStdString());
  }
  return result;
}

}  // namespace

// Drives a real main window whose dialogs are answered by answers_ and whose port is the virtual
// sampler, so no device and no user is needed. QtTest calls init() before each test and each data
// row; a slot ending in _data fills the table for the test of the same name. Commands run to their
// end inside Trigger() or ClickItem(), so tests that act during a transfer hook into the sampler's
// observer, count the data packets and store what they see in local variables, to be checked after
// the transfer.
class MainFormTest : public QObject {
  Q_OBJECT

 private:
  // A pointer, so that init() can put a new store in place of the old one. The new object is
  // built, and the settings path moved to its folder, before the old one is destroyed and its
  // folder removed.
  std::unique_ptr<TempSettings> settings_;
  // The hooks of a window hold a pointer to this object. It therefore stays in place for the whole
  // run and is reset by assignment, and each window is a local of its test, gone before the next
  // init().
  DialogAnswers answers_;

  // A window after its first start, with the log pane emptied.
  std::unique_ptr<TFormMain> MakeForm(s9gui::VirtualLine line = s9gui::VirtualLine::kInstant) {
    auto form = answers_.MakeForm(line);
    Trigger(*form, "MenuClear");
    return form;
  }

 private slots:
  // Gives each test and each data row an empty settings folder and fresh answers, so that neither
  // a stored option nor a recorded message carries over. If the folder cannot be used the test
  // stops here, before a window could touch the user's own settings.
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    // Written before any window exists, since a window takes its settings from the store as it
    // starts. It is the same version the caption shows in captionAndReadOnlyLog.
    TempSettings::Put("Version", "Version 2.4");
    // Back to the defaults: the port chooser picks the virtual sampler, the save, open and folder
    // dialogs are cancelled, questions are answered No, and all counts and records are empty. Each
    // test sets just what it needs to differ.
    answers_ = DialogAnswers();
  }

  // --- Window and menu ---------------------------------------------------------

  void captionAndReadOnlyLog() {
    // Built through answers_ and not through this class's MakeForm(), which would clear away the
    // very line that is checked here.
    auto form = answers_.MakeForm();
    QCOMPARE(form->windowTitle(), QString("Akai S900/S950 (rs232) Version 2.4"));
    QVERIFY(form->logPane()->isReadOnly());
    QCOMPARE(LogLines(*form), QStringList{kTips});
  }

  // Writes the menu out as text and compares it in one piece, so that a moved item fails as well
  // as a changed caption or key. An item without a key ends in "| " with the blank, and a
  // separator is a lone "-".
  void menuItemsCaptionsAndShortcuts() {
    auto form = answers_.MakeForm();
    QStringList items;
    for (const QAction* action : Child<QMenu>(*form, "S9001")->actions()) {
      items << (action->isSeparator() ? QString("-")
                                      : action->text() + " | " + action->shortcut().toString());
    }
    const QStringList expected = {
        "&Get list of samples and programs | Ctrl+F2",
        "-",
        "&Send to machine (.wav .aki .prg files) | Ctrl+F3",
        "-",
        "&Receive sample from machine (.wav .aki file) | Ctrl+F4",
        "Receive &programs from machine (.prg file) | Ctrl+F5",
        "-",
        "Send as 12-bits per sample, not 14 | Ctrl+F6",
        "Use right channel for stereo WAVs | Ctrl+F7",
        "Mix both channels of stereo files | ",
        "Send at sample rate | ",
        "Automatically rename sample on machine | Ctrl+F8",
        "Use hardware flow-control below 50,000 baud | Ctrl+F9",
        "Write 16-bit WAV files (for other programs) | ",
        "-",
        "Make/Edit Program | Ctrl+F10",
        "Edit Sample Parameters | Ctrl+F11",
        "Edit Overall Settings | Ctrl+F12",
        "-",
        "Change COM port | Ctrl+F1",
        "&About | ",
        "-",
        "&Back up the sampler… | ",
        "Res&tore a backup… | ",
        "-",
        "&Quit | Ctrl+Q",
    };
    QCOMPARE(items, expected);
    QCOMPARE(Child<QAction>(*form, "MainMenuHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(Child<QAction>(*form, "MenuClear")->shortcut().isEmpty());

    // A key that two items claim would trigger neither.
    QSet<QString> seen;
    // Goes over the actions of the whole window, not just this menu, so F1 of Help is compared
    // with the menu's keys too. Actions without a key are passed over, as many of them share the
    // empty text.
    for (const QAction* action : form->findChildren<QAction*>()) {
      const QString key = action->shortcut().toString();
      if (!key.isEmpty()) {
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
      }
    }
  }

  // Beside its own Ctrl+F key, a command has the key other programs give the
  // same kind of command; no key belongs to two items.
  void secondShortcutsOfTheCommands() {
    auto form = answers_.MakeForm();
    const QStringList expected = {
        "MenuGetCatalog: Ctrl+F2; F5",
        "MenuPutSample: Ctrl+F3; Ctrl+O",
        "MenuGetSample: Ctrl+F4; Ctrl+S",
        "MenuQuit: Ctrl+Q",
    };
    QStringList items;
    for (const QString& line : expected) {
      // The expected lines also say which items to look at. "MenuGetCatalog: Ctrl+F2; F5" gives
      // the name before the colon, and the line is then built again from the action's real keys,
      // which listToString() joins with "; ".
      const QString name = line.section(':', 0, 0);
      items << name + ": " +
                   QKeySequence::listToString(
                       Child<QAction>(*form, name.toLatin1().constData())->shortcuts());
    }
    QCOMPARE(items, expected);
    QSet<QString> seen;
    for (const QAction* action : form->findChildren<QAction*>()) {
      // shortcuts() returns all keys of an action, where the test above sees just the first. A
      // clash between one item's second key and another's first shows up here.
      for (const QKeySequence& key : action->shortcuts()) {
        QVERIFY2(!seen.contains(key.toString()), qPrintable(key.toString()));
        seen.insert(key.toString());
      }
    }
  }

  // The keys are sent to the log pane, a text widget with key handling of its own, so this also
  // shows that the window's shortcuts win over it. Each key is proved by an effect its command
  // has: the catalog in the log, the filled list, the open dialog's setup.
  void secondShortcutsReachTheirCommands() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    QTest::keySequence(form->logPane(), QKeySequence(Qt::Key_F5));
    QCOMPARE(LogLines(*form), kDemoCatalog);
    // The list of samples, from which a click receives one.
    QTest::keySequence(form->logPane(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(Child<QListWidget>(*form, "ListBox1")->count(), 3);
    QVERIFY(LogLines(*form).contains("and save it to a .AKI or .WAV file***"));
    // openPaths is empty, so the dialog counts as cancelled. What matters is that it was asked,
    // and that cancelling it brings no message.
    QTest::keySequence(form->logPane(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QVERIFY(answers_.lastOpenSetup.has_value());
    QCOMPARE(answers_.lastOpenSetup->title, QString("Send .wav .aki .prg file(s) to S900/S950"));
    QVERIFY(answers_.messages.isEmpty());
  }

  // As the close button: the settings are saved and the window goes.
  void quitClosesTheWindow() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    // A rate other than the 38400 a fresh window has. Finding it in the store after Quit proves
    // that closing saved this window's state.
    form->machine().SetBaud(19200);
    Trigger(*form, "MenuQuit");
    QVERIFY(!form->isVisible());
    QCOMPARE(TempSettings::Store().value("Baud").toInt(), 19200);

    // The window is gone after the first half, so a second one is needed to show that the key does
    // what the menu item does.
    auto again = MakeForm();
    ShowAndActivate(*again);
    QTest::keySequence(again->logPane(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QVERIFY(!again->isVisible());
  }

  // A dialog of its own, shown and left: it holds no command up and leaves
  // the log alone.
  void aboutShowsTheNameVersionPurposeAndLicence() {
    auto form = MakeForm();
    form->LogLine("a line of an earlier command");
    const int height = form->height();
    Trigger(*form, "MenuAbout");
    auto* about = Child<QDialog>(*form, "AboutDialog");
    QVERIFY(about->isVisible());
    QVERIFY(!about->isModal());
    QCOMPARE(about->windowTitle(), QString("About s9link"));
    QCOMPARE(Child<QLabel>(*about, "AboutName")->text(), QString("s9link"));
    QCOMPARE(Child<QLabel>(*about, "AboutVersion")->text(),
             "Version " + QString::fromLatin1(s9::Version()));
    // The version itself changes with the program, so the test pins down just its form: digits, a
    // dot and digits at the start.
    QVERIFY(QString::fromLatin1(s9::Version()).contains(QRegularExpression("^\\d+\\.\\d+")));
    QCOMPARE(Child<QLabel>(*about, "AboutLicense")->text(), QString("License: GPL-3.0-or-later"));
    QVERIFY(Child<QLabel>(*about, "AboutPurpose")
                ->text()
                .startsWith("Moves samples, programs and settings between your computer and an "
                            "Akai S900 or S950 sampler"));
    QCOMPARE(LogLines(*form), QStringList{"a line of an earlier command"});
    QCOMPARE(form->height(), height);

    // One at a time; Close ends it.
    Trigger(*form, "MenuAbout");
    QCOMPARE(form->findChildren<QDialog*>("AboutDialog").size(), 1);
    // The dialog deletes itself once it is closed, and only when the event loop gets to it. The
    // QPointer turns null at that moment, where `about` would go on pointing at freed memory, and
    // QTRY_VERIFY runs the loop while it waits.
    QPointer<QDialog> open = about;
    QTest::mouseClick(
        Child<QDialogButtonBox>(*about, "AboutButtons")->button(QDialogButtonBox::Close),
        Qt::LeftButton);
    QTRY_VERIFY(open.isNull());
    QVERIFY(answers_.messages.isEmpty());
  }

  // The texts are the beginnings of the answers a window gives when no editor factory has been
  // plugged in. Such a window shows that the key arrived without opening an editor.
  void shortcutKeysReachTheirCommands_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("Ctrl+F10 Program editor")
        << QKeySequence(Qt::CTRL | Qt::Key_F10) << "The program editor is not available yet.";
    QTest::newRow("Ctrl+F11 Sample editor") << QKeySequence(Qt::CTRL | Qt::Key_F11)
                                            << "The sample parameter editor is not available yet.";
    QTest::newRow("Ctrl+F12 Settings editor")
        << QKeySequence(Qt::CTRL | Qt::Key_F12)
        << "The overall settings editor is not available yet.";
  }

  // Exactly one message must come: none would mean the key was lost, and two that the command ran
  // twice.
  void shortcutKeysReachTheirCommands() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, message);
    auto form = MakeForm();
    ShowAndActivate(*form);
    QTest::keySequence(form->logPane(), key);
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY2(answers_.messages.front().startsWith(message), qPrintable(answers_.messages.front()));
  }

  void shortcutKeysForTheCatalogAndThePort() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    QTest::keySequence(form->logPane(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    QCOMPARE(LogLines(*form), kDemoCatalog);
    QTest::keySequence(form->logPane(), QKeySequence(Qt::CTRL | Qt::Key_F1));
    // The catalog asked the first time, as no port was chosen yet; Ctrl+F1 asks again although a
    // port is now in force.
    QCOMPARE(answers_.portQuestions, 2);
    QTest::keySequence(form->logPane(), QKeySequence(Qt::CTRL | Qt::Key_F7));
    // The right channel is on at a first start, so one press of the key turns it off.
    QVERIFY(!form->options().send.useRightChannel);
  }

  void shortcutKeysOpenTheFileDialogs() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    QTest::keySequence(form->logPane(), QKeySequence(Qt::CTRL | Qt::Key_F3));
    QVERIFY(answers_.lastOpenSetup.has_value());
    QCOMPARE(answers_.lastOpenSetup->title, QString("Send .wav .aki .prg file(s) to S900/S950"));
    // The sound files libsndfile reads come after all files, which the
    // dialog opens on.
    QCOMPARE(answers_.lastOpenSetup->filters.size(), 5);
    // The index counts from 0, so filterIndex 3 below means this entry.
    QCOMPARE(answers_.lastOpenSetup->filters[3], QString("All files (*.*)"));
    QVERIFY(answers_.lastOpenSetup->filters[4].startsWith("Sound files (*.wav *.aif *.aiff "));
    // Every sound file the send check takes, in the words the dialog has
    // always shown.
    QCOMPARE(answers_.lastOpenSetup->filters[4],
             QString("Sound files (*.wav *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus *.caf "
                     "*.w64 *.rf64 *.au *.snd *.mp3)"));
    QCOMPARE(answers_.lastOpenSetup->filterIndex, 3);
    QTest::keySequence(form->logPane(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    QVERIFY(answers_.lastSaveSetup.has_value());
    // The programs file is .prg in the title, the default extension and the filter.
    QCOMPARE(answers_.lastSaveSetup->title, QString("Save all programs to .prg file..."));
    QCOMPARE(answers_.lastSaveSetup->defaultSuffix, QString("prg"));
    QCOMPARE(answers_.lastSaveSetup->filters.front(), QString("Programs (*.prg)"));
    QCOMPARE(answers_.lastSaveSetup->proposedName, QString("akai_progs.prg"));
    QVERIFY2(answers_.messages.isEmpty(), "cancelling either dialog does nothing");
  }

  // Goes the whole way round: the sampler's two demo programs are received into a file, and the
  // same file is then sent back. The counts in the log must agree with the demo content, which has
  // "DEMO KIT" and "PAD".
  void programsGoToAFileAndBack() {
    QTemporaryDir dir;
    const QString prg = dir.filePath("akai_progs.prg");
    auto form = MakeForm();
    answers_.savePath = prg;
    Trigger(*form, "MenuGetPrograms");
    QCOMPARE(LogLines(*form).back(), QString("2 programs successfully saved!"));
    QVERIFY(QFileInfo(prg).size() > 12);

    answers_.openPaths = {prg};
    Trigger(*form, "MenuPutSample");
    QCOMPARE(LogLines(*form).back(), QString("2 programs successfully sent!"));
  }

  // Receives "SAW LOOP", sample 1, and sends the file back. The log must name index 1: the sample
  // takes the place of the one with its name, while an added one would have become number 3 after
  // the demo's 0 to 2.
  void sendingASampleFileFromTheDialog() {
    QTemporaryDir dir;
    const QString aki = dir.filePath("SAW LOOP.aki");
    auto form = MakeForm();
    answers_.savePath = aki;
    Trigger(*form, "MenuGetSample");
    ClickItem(Child<QListWidget>(*form, "ListBox1"), 1);
    QVERIFY(QFileInfo::exists(aki));
    answers_.openPaths = {aki};
    Trigger(*form, "MenuPutSample");
    QCOMPARE(LogLines(*form).back(), QString("sample written ok! (index=1)"));
  }

  // No factory is set, so without the guard the answer would be that the editor is not available
  // yet. Getting the busy answer instead shows that the guard is asked first.
  void editorLaunchersMeetTheBusyGuard() {
    auto form = MakeForm();
    s9::BusyScope busy(form->machine());
    Trigger(*form, "MenuMakeOrEditProgram");
    QCOMPARE(answers_.messages, QStringList{kBusy});
  }

  // F1: a window of its own, one at a time, that leaves the log and the
  // window's size alone; Escape in it closes it.
  void helpIsAWindowOfItsOwnAndLeavesTheLog() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    form->LogLine("a line of an earlier command");
    const QSize size = form->size();
    QTest::keySequence(form->logPane(), QKeySequence(Qt::Key_F1));
    // A QPointer, because closing the dialog may delete it; the check after Escape takes either a
    // deleted or a hidden dialog as closed and looks at the pointer before using it.
    QPointer<QDialog> help = Child<QDialog>(*form, "HelpDialog");
    QVERIFY(help->isVisible());
    QVERIFY(!help->isModal());
    QCOMPARE(help->windowTitle(), QString("s9link Help"));
    QCOMPARE(LogLines(*form), QStringList{"a line of an earlier command"});
    QCOMPARE(form->size(), size);
    QVERIFY(answers_.messages.isEmpty());

    const QStringList text = Child<QPlainTextEdit>(*help, "HelpText")->toPlainText().split('\n');
    QCOMPARE(text.front(),
             QString("Connect a quality USB to RS232 cable from your computer to the DB-25 "
                     "female connector on the Akai S950/S900 sampler."));
    QVERIFY(text.contains("(\"5760\" will show 55555 and set 57600 baud)."));
    QVERIFY(text.contains("WAV File uploader for the Akai S900/S950 digital sampler."));
    QVERIFY(text.contains("A single .prg file can hold multiple S900/S950 programs."));
    QCOMPARE(text.back(), QString("Happy sampling!"));
    // Only Windows calls its serial ports COM1, COM2...
    const QString portHint =
        "To test, select \"Get list of samples and programs\" from the menu. A box may appear "
        "asking for the com port. Select a port (usually %1) and click OK. You should see the "
        "samples and programs listed in this window.";
#ifdef Q_OS_WIN
    QVERIFY(text.contains(portHint.arg("COM1")));
#else
    QVERIFY(text.contains(portHint.arg("the serial port")));
#endif

    // Asking again while the window is open must not make a second one, which is counted by object
    // name.
    Trigger(*form, "MainMenuHelp");
    QCOMPARE(form->findChildren<QDialog*>("HelpDialog").size(), 1);
    QTest::keyClick(Child<QPlainTextEdit>(*help, "HelpText"), Qt::Key_Escape);
    QTRY_VERIFY(help.isNull() || !help->isVisible());
    QCOMPARE(LogLines(*form), QStringList{"a line of an earlier command"});
  }

  // --- Log pane -------------------------------------------------------------------

  void logLineAppendsLatin1Lines() {
    auto form = MakeForm();
    form->LogLine("Programs:");
    // A lone C9 byte is not valid UTF-8, so it is read as Latin-1, where it is É. The sampler's
    // names can hold such bytes; the next test shows that a text that is valid UTF-8 is read as
    // that.
    form->LogLine("0:\"CAF\xC9\"");
    QCOMPARE(form->logPane()->toPlainText(), QString::fromUtf8("Programs:\n0:\"CAFÉ\""));
  }

  void logLineBreaksTextAtItsLineEnds() {
    auto form = MakeForm();
    // The text starts with a line end, so it gives three lines, the first of them empty: "", "<---
    // first" and "second". No \r may remain in the pane.
    form->LogLine("\r\n<--- first\r\nsecond");
    form->LogLine("/tmp/\xC3\xA9t\xC3\xA9.wav");  // a UTF-8 path stays itself
    QCOMPARE(LogLines(*form),
             (QStringList{"", "<--- first", "second", QString::fromUtf8("/tmp/été.wav")}));
  }

  // Seventeen bytes are the smallest dump that needs a second line: A0 to AF fill the first, and
  // F7 stands alone on the second. Each byte is followed by a blank, also the last one of a line.
  void logHexDumpWritesSixteenBytesALine() {
    auto form = MakeForm();
    uint8_t bytes[17];
    for (int i = 0; i < 17; ++i) {
      bytes[i] = static_cast<uint8_t>(i == 16 ? 0xF7 : 0xA0 + i);
    }
    form->LogHexDump(bytes, sizeof bytes);
    QCOMPARE(LogLines(*form),
             (QStringList{"A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ", "F7 "}));
  }

  // --- Busy guard -------------------------------------------------------------------

  void busyCounterOutsideZeroAndOneIsRepaired_data() {
    // `counter` is the count before the command starts, `repairedTo` the count after it, and
    // `runs` tells whether the command was carried out. A count of 2 is cut to 1 and still means
    // busy, so the command is refused; -1 is raised to 0 and the command runs.
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("repairedTo");
    QTest::addColumn<bool>("runs");
    QTest::newRow("2") << 2 << 1 << false;
    QTest::newRow("-1") << -1 << 0 << true;
  }

  void busyCounterOutsideZeroAndOneIsRepaired() {
    QFETCH(int, counter);
    QFETCH(int, repairedTo);
    QFETCH(bool, runs);
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kInstant);
    // The counter moves only with busy scopes: a repair between two nested
    // ones leaves it at -1 once both have ended.
    std::vector<std::unique_ptr<s9::BusyScope>> scopes;
    if (counter < 0) {
      s9::BusyScope outer(form.machine());
      s9::BusyScope inner(form.machine());
      // The count is 2 at this point and the call repairs it to 1. The two scopes then end and
      // each takes one off, which leaves 0 and then -1, the value this row needs.
      form.machine().IsBusy();
    }
    for (int i = 0; i < counter; ++i) {
      // The scopes stay alive to the end of the test. They are declared after the window, so they
      // are destroyed before it and still find its machine.
      scopes.push_back(std::make_unique<s9::BusyScope>(form.machine()));
    }
    QCOMPARE(form.machine().BusyCount(), counter);
    // Building the window and preparing the count may have logged something, the repair for the -1
    // row among it. From here on the first line has to be the command's own repair.
    form.logged.clear();
    answers_.messages.clear();
    Trigger(form, "MenuGetCatalog");
    const QStringList& log = form.logged;
    QVERIFY(!log.isEmpty());
    QVERIFY2(log.front().startsWith("repairing busy-counter - "), qPrintable(log.front()));
    QVERIFY(log.front().endsWith(QString(" (%1)").arg(counter)));
    if (runs) {
      QVERIFY(answers_.messages.isEmpty());
      // The catalog command clears the pane, so the repair line could not be found there. `logged`
      // still has it in front, and the rest must be the catalog and nothing more.
      QCOMPARE(log.mid(1), kDemoCatalog);
    } else {
      QCOMPARE(answers_.messages, QStringList{kBusy});
      QCOMPARE(log.size(), 1);
      // A refused command must stop before it gets to the port, so the chooser has not been shown.
      QCOMPARE(answers_.portQuestions, 0);
    }
    // The command's own count has gone again; the repaired value remains.
    QCOMPARE(form.machine().BusyCount(), repairedTo);
  }

  // While a transfer runs the user clicks a name and presses a shortcut, again
  // and again. One busy answer comes, in a box that takes neither the
  // activation nor the keyboard from the window, and in the status bar; it
  // goes by itself when the transfer ends, and the shortcuts work at once.
  void theBusyAnswerLeavesTheKeyboardAloneAndGoesWithTheCommand() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.message = nullptr;  // the real boxes
    WatchedForm form(std::move(dialogs), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    Trigger(form, "MenuGetSample");
    auto* list = Child<QListWidget>(form, "ListBox1");
    auto* notice = Child<QLabel>(form, "BusyNotice");
    // Looks for boxes by their text. Other boxes of the window do not count, and a box that has
    // been closed but not yet deleted is already left out by OpenBoxes().
    const auto busyBoxes = [&form] {
      QList<QMessageBox*> busy;
      for (QMessageBox* box : OpenBoxes(form)) {
        if (box->text() == kBusy) {
          busy << box;
        }
      }
      return busy;
    };

    int packet = 0;
    // No count can be -1, so a transfer that ends before the sixth packet fails the check below
    // instead of passing by chance.
    qsizetype boxesMeanwhile = -1;
    QWidget* activeMeanwhile = nullptr;
    QString noticeMeanwhile;
    // The observer is called from within the transfer, as the sampler sends. It only stores what
    // it sees: a failing QCOMPARE in here would leave the lambda and not the test.
    form.port().virtualSampler().SetObserver([&](s9::MessageDirection direction,
                                                 std::span<const uint8_t> bytes) {
      if (direction != s9::MessageDirection::kToComputer || bytes.size() != s9::kDataPacketLength) {
        return;
      }
      ++packet;
      // Three packets with a click and a key each make six refused tries, which must still leave a
      // single box.
      if (packet >= 3 && packet <= 5) {
        ClickItem(list, 1);
        QTest::keySequence(form.logPane(), QKeySequence(Qt::CTRL | Qt::Key_F2));
        // The window system has its say about the new box.
        for (int pass = 0; pass < 5; ++pass) {
          QCoreApplication::processEvents();
        }
      }
      if (packet == 6) {
        boxesMeanwhile = busyBoxes().size();
        activeMeanwhile = QApplication::activeWindow();
        noticeMeanwhile = notice->isVisible() ? notice->text() : QString();
      }
    });
    // Returns when the whole receive is over, so the observer has run for all packets and the
    // lines below look at the time after the transfer.
    ClickItem(list, 0);

    QCOMPARE(LogLines(form).back(), "sample saved as: \"" + target + "\"");
    QCOMPARE(boxesMeanwhile, 1);
    QCOMPARE(activeMeanwhile, &form);
    QCOMPARE(noticeMeanwhile, QString(kBusy));
    QVERIFY(busyBoxes().isEmpty());
    QVERIFY(notice->isHidden());
    QCOMPARE(QApplication::activeWindow(), &form);
    QTest::keySequence(form.logPane(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    QCOMPARE(LogLines(form), kDemoCatalog);
    QCOMPARE(form.machine().BusyCount(), 0);
  }

  // --- Baud box ---------------------------------------------------------------------

  void baudBoxReconfiguresAtEveryChangeAndReadsLettersAs38400() {
    auto form = MakeForm();
    auto* box = Child<QComboBox>(*form, "ComboBoxBaudRate");
    const s9::SimulatedPort& line = form->port().virtualPort();
    // Typing over the whole text: an empty box would read as 38400 at once.
    box->lineEdit()->selectAll();
    // Taken after the text is selected, so that the difference counts just the typed characters.
    // Selecting does not change the text and configures nothing.
    const int before = line.ConfigureCount();
    QTest::keyClicks(box->lineEdit(), "9600");
    // 9, 96, 960 and 9600 baud in turn.
    QCOMPARE(line.ConfigureCount() - before, 4);
    QCOMPARE(form->machine().Baud(), 9600);
    // Hardware flow control is off at this rate; at 57600, in the next test, the same two flags
    // come out the other way round. The third field goes with the second and is set when the flow
    // control does not drive the line.
    QCOMPARE(form->port().Settings(), (s9::PortSettings{9600, false, true}));

    box->lineEdit()->selectAll();
    // Text that is no number must not leave the three places apart: the box, the machine and the
    // port all end at 38400.
    QTest::keyClicks(box->lineEdit(), "ab");
    QCOMPARE(box->currentText(), QString("38400"));
    QCOMPARE(form->machine().Baud(), 38400);
    QCOMPARE(form->port().Settings().baud, 38400);
  }

  // Starts with the focus in the box, so that finding it in the log pane afterwards proves that
  // the choice moved it. At 57600, above the limit of 50,000 baud, hardware flow control comes on
  // without the menu option.
  void pickingARateConfiguresItAndGivesTheLogTheFocus() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    auto* box = Child<QComboBox>(*form, "ComboBoxBaudRate");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);  // from 38400 to the next item
    QCOMPARE(form->machine().Baud(), 57600);
    QCOMPARE(form->port().Settings(), (s9::PortSettings{57600, true, false}));
    QVERIFY(form->logPane()->hasFocus());
  }

  void baudBoxMeetsTheBusyGuardAndKeepsShowingThePortsRate_data() {
    QTest::addColumn<bool>("picked");
    QTest::newRow("typed") << false;
    QTest::newRow("picked with the arrow key") << true;
  }

  void baudBoxMeetsTheBusyGuardAndKeepsShowingThePortsRate() {
    QFETCH(bool, picked);
    auto form = MakeForm();
    ShowAndActivate(*form);
    auto* box = Child<QComboBox>(*form, "ComboBoxBaudRate");
    // The port's number of configurations before the refused change. If it is the same afterwards,
    // the port was left alone and not merely set back to its old rate.
    const int configured = form->port().virtualPort().ConfigureCount();
    // An optional, so that the test can end the busy state halfway through with reset() and go on
    // with the same window.
    std::optional<s9::BusyScope> busy(std::in_place, form->machine());
    if (picked) {
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Down);
    } else {
      box->lineEdit()->setText("1200");
    }
    // The number of answers is left open, as one user action may change the box more than once.
    // There must be at least one, and none of them may be anything but the busy answer.
    QVERIFY(!answers_.messages.isEmpty());
    QCOMPARE(answers_.messages.count(kBusy), answers_.messages.size());
    QCOMPARE(form->machine().Baud(), 38400);
    QCOMPARE(form->port().virtualPort().ConfigureCount(), configured);
    // The box shows the rate the port runs at, not the one refused.
    QCOMPARE(box->currentText(), QString("38400"));

    // Once the command is done the arrow key steps on from the port's rate.
    busy.reset();
    // From 38400 the next item is 57600. Had the box kept the refused item as its current one, the
    // key would start from there and land on another rate.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(form->machine().Baud(), 57600);
    QCOMPARE(box->currentText(), QString("57600"));
  }

  // 49999 and 50000 stand on the two sides of the limit; the limit itself already belongs to the
  // fast rates.
  void flowControlItemReconfiguresOnlyBelow50000_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("reconfigured");
    QTest::newRow("9600") << 9600 << true;
    QTest::newRow("49999") << 49999 << true;
    QTest::newRow("50000") << 50000 << false;
    QTest::newRow("115200") << 115200 << false;
  }

  void flowControlItemReconfiguresOnlyBelow50000() {
    QFETCH(int, baud);
    QFETCH(bool, reconfigured);
    auto form = MakeForm();
    // ConfigurePort() returns 0 when it worked. Calling it directly lets the test use rates such
    // as 49999, and the count taken after it leaves this configuration out.
    QCOMPARE(form->machine().ConfigurePort(baud), 0);
    const int before = form->port().virtualPort().ConfigureCount();
    Trigger(*form, "MenuUseHWFlowControlBelow50000Baud");
    QVERIFY(form->options().forceHardwareFlowControl);
    // Below the limit the option changes the settings, so the port is configured once more. From
    // 50000 up the flow control is on already, and there is nothing to do.
    QCOMPARE(form->port().virtualPort().ConfigureCount() - before, reconfigured ? 1 : 0);
    // Either way the port now uses RTS/CTS with RTS left to the flow control.
    QCOMPARE(form->port().Settings(), (s9::PortSettings{baud, true, false}));
  }

  void sendRateAndMixingReachTheMachineAndAreStored() {
    {
      auto form = MakeForm();
      // A reference to the window's live options, so each check below sees the effect of the menu
      // item triggered just before it.
      const s9::UserOptions& o = form->options();
      // As recorded and one channel by default.
      QVERIFY(Child<QAction>(*form, "MenuSendRateAsRecorded")->isChecked());
      QCOMPARE(o.send.sendRate, 0);
      QVERIFY(!Child<QAction>(*form, "MenuMixStereoChannels")->isChecked() && !o.send.mixChannels);
      Trigger(*form, "MenuSendRate22050");
      QCOMPARE(o.send.sendRate, 22050);
      QVERIFY(!Child<QAction>(*form, "MenuSendRateAsRecorded")->isChecked());
      Trigger(*form, "MenuMixStereoChannels");
      QVERIFY(o.send.mixChannels);
      QVERIFY2(o.send.useRightChannel, "the right-channel option keeps its own state");
      // Closing writes the options to the store. Without it the next window would start from the
      // defaults, and the checks on it would fail.
      form->close();
    }
    QCOMPARE(TempSettings::Store().value("SendRate").toInt(), 22050);
    {
      auto form = MakeForm();
      QCOMPARE(form->options().send.sendRate, 22050);
      QVERIFY(form->options().send.mixChannels);
      QVERIFY(Child<QAction>(*form, "MenuSendRate22050")->isChecked());
      QVERIFY(Child<QAction>(*form, "MenuMixStereoChannels")->isChecked());
      Trigger(*form, "MenuSendRateAsRecorded");
      QCOMPARE(form->options().send.sendRate, 0);
    }
    // A stored rate the menu does not list gets an item; one the sampler
    // cannot take is dropped.
    TempSettings::Put("SendRate", 12000);
    {
      auto form = MakeForm();
      QCOMPARE(form->options().send.sendRate, 12000);
      QVERIFY(Child<QAction>(*form, "MenuSendRate12000")->isChecked());
    }
    TempSettings::Put("SendRate", 96000);
    auto form = MakeForm();
    QCOMPARE(form->options().send.sendRate, 0);
    QVERIFY(Child<QAction>(*form, "MenuSendRateAsRecorded")->isChecked());
  }

  // Which channel of a stereo file goes is one choice: the left one (neither
  // item checked), the right one, or both mixed. Checking one item unchecks
  // the other; the choice is stored as the two options always were, and a
  // store that has both set (from before) shows the mix, which is what it
  // sent.
  void channelItemsAreOneChoiceAndAreStored_data() {
    QTest::addColumn<QVariantList>("stored");  // UseRightChan, MixChannels; empty: first start
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("right");  // the items' check marks afterwards
    QTest::addColumn<bool>("mix");
    // Short names for the two items, so that the lists of clicks in the rows stay readable.
    const QString r = "MenuUseRightChanForStereoSamples";
    const QString x = "MenuMixStereoChannels";
    QTest::newRow("first start: right") << QVariantList{} << QStringList{} << true << false;
    QTest::newRow("right, then mix") << QVariantList{} << QStringList{x} << false << true;
    QTest::newRow("mix, then right") << QVariantList{} << QStringList{x, r} << true << false;
    QTest::newRow("right unchecked: left") << QVariantList{} << QStringList{r} << false << false;
    // A first start has the right channel on. The first click turns the mix on and the right
    // channel off; the second turns the mix off and does not bring the right channel back, so the
    // left one is used.
    QTest::newRow("mix unchecked: left") << QVariantList{} << QStringList{x, x} << false << false;
    QTest::newRow("left, mix, unchecked")
        << QVariantList{} << QStringList{r, x, x} << false << false;
    QTest::newRow("stored left") << QVariantList{0, 0} << QStringList{} << false << false;
    QTest::newRow("stored left, then right")
        << QVariantList{0, 0} << QStringList{r} << true << false;
    QTest::newRow("stored both: mix") << QVariantList{1, 1} << QStringList{} << false << true;
    QTest::newRow("stored both, then right")
        << QVariantList{1, 1} << QStringList{r} << true << false;
    // The mix hides the stored right-channel option. Unchecking the mix must give the left channel
    // and not let the hidden option come back.
    QTest::newRow("stored both, mix unchecked")
        << QVariantList{1, 1} << QStringList{x} << false << false;
  }

  void channelItemsAreOneChoiceAndAreStored() {
    QFETCH(QVariantList, stored);
    QFETCH(QStringList, clicks);
    QFETCH(bool, right);
    QFETCH(bool, mix);
    // An empty list leaves both keys out of the store, which is how a first start looks; storing
    // two zeros would mean the left channel instead.
    if (!stored.isEmpty()) {
      TempSettings::Put("UseRightChan", stored[0]);
      TempSettings::Put("MixChannels", stored[1]);
    }
    // Used on the window that got the clicks and on the one started after it. Both must show the
    // same marks and hold the same options.
    const auto shows = [&](TFormMain& form) {
      QCOMPARE(Child<QAction>(form, "MenuUseRightChanForStereoSamples")->isChecked(), right);
      QCOMPARE(Child<QAction>(form, "MenuMixStereoChannels")->isChecked(), mix);
      // What goes: mixed, else the right channel, else the left one.
      const s9::UserOptions& o = form.options();
      QCOMPARE(o.send.mixChannels, mix);
      // While both channels are mixed the right-channel option has no effect and may have either
      // value, so it is compared only when there is no mix. The check of the store below does the
      // same.
      if (!mix) {
        QCOMPARE(o.send.useRightChannel, right);
      }
    };
    {
      auto form = MakeForm();
      for (const QString& item : clicks) {
        Trigger(*form, qPrintable(item));
      }
      shows(*form);
      // A failed comparison in the lambda returns from the lambda alone. Without this the test
      // would go on to the second window and report failures that follow from the first.
      if (QTest::currentTestFailed()) {
        return;
      }
      form->close();
    }
    if (!mix) {
      QCOMPARE(TempSettings::Store().value("UseRightChan").toInt(), right ? 1 : 0);
    }
    QCOMPARE(TempSettings::Store().value("MixChannels").toInt(), mix ? 1 : 0);
    auto form = MakeForm();
    shows(*form);
  }

  // The option is followed through a window's life: off at first, on after a click, stored at the
  // close, on again in the next window, and off after another click. At each step the menu mark or
  // the machine's option is compared, so neither can change without the other.
  void sixteenBitWavOptionReachesTheMachineAndIsStored() {
    {
      auto form = MakeForm();
      QVERIFY(!Child<QAction>(*form, "MenuWrite16BitWavs")->isChecked());
      QVERIFY(!form->options().receive.write16BitWavs);  // the sampler's 12-bit file by default
      Trigger(*form, "MenuWrite16BitWavs");
      QVERIFY(form->options().receive.write16BitWavs);
      form->close();
    }
    QVERIFY(TempSettings::Store().value("Write16BitWavs").toBool());
    auto form = MakeForm();
    QVERIFY(form->options().receive.write16BitWavs);
    QVERIFY(Child<QAction>(*form, "MenuWrite16BitWavs")->isChecked());
    Trigger(*form, "MenuWrite16BitWavs");
    QVERIFY(!form->options().receive.write16BitWavs);
  }

  // --- Escape -------------------------------------------------------------------------

  void escapeSetsUserAbortWhicheverControlHasTheFocus_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("log pane") << "Memo1";
    QTest::newRow("baud box") << "ComboBoxBaudRate";
    QTest::newRow("list pane") << "ListBox1";
  }

  void escapeSetsUserAbortWhicheverControlHasTheFocus() {
    QFETCH(QString, control);
    auto form = MakeForm();
    QWidget* target = Child<QWidget>(*form, control.toLatin1().constData());
    // The keyboard focus of an editable combo box is in its line edit, so that is where a user's
    // key would arrive.
    if (auto* box = qobject_cast<QComboBox*>(target)) {
      target = box->lineEdit();
    }
    QVERIFY(!form->machine().StopRequested());
    // Nothing is running, and still the request is noted. aLoneProgramsFileIsSentAfterAnEscape
    // shows that such a leftover request does not stop the next command.
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(form->machine().StopRequested());
  }

  void escapeInABoxAListOrAnEditorLeavesTheTransferRunning_data() {
    QTest::addColumn<QString>("where");
    // Each text serves as the row's name and as its value, and the test chooses its branch by
    // comparing with it. A changed text has to be changed there as well.
    for (const char* where : {"busy answer", "message box", "About", "Help", "baud box's list",
                              "editor", "editor's list", "busy answer over an editor"}) {
      QTest::newRow(where) << QString(where);
    }
  }

  // Escape belongs to the window the user is in: pressed to close a box or a
  // drop-down list, or in an editor, while the main window receives a
  // sample, it closes the box or the list and the sample arrives whole.
  void escapeInABoxAListOrAnEditorLeavesTheTransferRunning() {
    QFETCH(QString, where);
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.message = nullptr;  // the real boxes
    WatchedForm form(std::move(dialogs), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    Trigger(form, "MenuGetSample");
    QPointer<s9gui::EditorWindow> editor;
    // What the key closes (nothing for an editor), and whether it did.
    QPointer<QWidget> closes;
    bool opened = false;
    bool closed = false;
    // By the third of the 74 packets the receive is well under way and far from its end, so an
    // Escape that reached the main window would be seen as an aborted receive.
    AtPacketToComputer(form, 3, [&] {
      // Where the key is pressed.
      QWidget* pressed = nullptr;
      if (where == "busy answer") {
        Trigger(form, "MenuGetCatalog");
        closes = form.findChild<QMessageBox*>("BusyAnswer");
        // It takes no focus: the key pressed to close it goes to the window.
        pressed = form.logPane();
      } else if (where == "message box") {
        form.ShowMessage("a message of the running command");
        closes = OpenBoxes(form).value(0);
      } else if (where == "About" || where == "Help") {
        Trigger(form, where == "About" ? "MenuAbout" : "MainMenuHelp");
        closes = Child<QDialog>(form, where == "About" ? "AboutDialog" : "HelpDialog");
      } else if (where == "baud box's list") {
        auto* baud = Child<QComboBox>(form, "ComboBoxBaudRate");
        baud->showPopup();
        // The list of a combo box is shown in a top-level window of its own. That window is what
        // Escape must close, while the key is pressed in the view inside it.
        closes = baud->view()->window();
        pressed = baud->view();
      } else {
        // An editor with the main window as its parent. It has a combo box of its own, so that
        // Escape can be tried on a control in the editor and on an open list there.
        editor = new s9gui::EditorWindow(form.editorContext(), &form);
        auto* list = new QComboBox(editor);
        list->addItems({"KICK", "SAW LOOP"});
        editor->show();
        editor->activateWindow();
        if (where == "editor's list") {
          list->showPopup();
          closes = list->view()->window();
          pressed = list->view();
        } else if (where == "busy answer over an editor") {
          Trigger(form, "MenuGetCatalog");
          closes = form.findChild<QMessageBox*>("BusyAnswer");
          pressed = list;
        } else {
          pressed = list;
        }
      }
      // Lets the new window be shown and take the activation before the key is pressed. A few
      // passes are made because handling one event can post another.
      for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::processEvents();
      }
      if (closes) {
        opened = closes->isVisible();
        closes->activateWindow();
      } else {
        opened = editor && editor->isVisible();
      }
      // For a box or dialog without a special place for the key, it goes where the window would
      // send it: to the widget with the focus in it, or to the window itself if none has it.
      if (pressed == nullptr) {
        pressed = closes->focusWidget() != nullptr ? closes->focusWidget() : closes.data();
      }
      QTest::keyClick(pressed, Qt::Key_Escape);
      QCoreApplication::processEvents();
      // With an editor there is nothing to close and the pointer is null from the start, so this
      // is true; in those rows `opened` and the whole sample are what counts.
      closed = closes.isNull() || !closes->isVisible();
    });
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);

    QVERIFY(opened);
    QVERIFY(closed);
    QVERIFY(!form.logged.contains("receive aborted by user!"));
    QCOMPARE(LogLines(form).back(), "sample saved as: \"" + target + "\"");
    // 4410 words at two bytes each are 8820 bytes, and the file has a header besides. A shorter
    // file would mean that the receive was cut off.
    QVERIFY(QFileInfo(target).size() > 4410 * 2);
    QVERIFY(Child<QLabel>(form, "BusyNotice")->isHidden());
    QCOMPARE(form.machine().BusyCount(), 0);
    delete editor;
  }

  // The Stop button beside the progress bar: on only while a command runs, and
  // it stops the command as Escape in the main window does.
  void theStopButtonStopsTheTransferAndIsOffWhenIdle() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    auto* stop = Child<QPushButton>(form, "ButtonStop");
    auto* bar = Child<QProgressBar>(form, "ProgressBar");
    QCOMPARE(stop->text(), QString("Stop"));
    QVERIFY(stop->isVisible());
    QVERIFY(!stop->isEnabled());
    Trigger(form, "MenuGetSample");
    // Filling the list was a command too. It has ended, so the button must be off again.
    QVERIFY(!stop->isEnabled());

    bool onMeanwhile = false;
    bool besideTheBar = false;
    AtPacketToComputer(form, 3, [&] {
      onMeanwhile = stop->isEnabled();
      // Both widgets must have the same parent, or their coordinates could not be compared. The
      // button starts at or after the bar's right edge, less than 20 pixels from it.
      besideTheBar = bar->isVisible() && stop->parentWidget() == bar->parentWidget() &&
                     stop->geometry().left() >= bar->geometry().right() &&
                     stop->geometry().left() - bar->geometry().right() < 20;
      // The click is handled while the receive is still on the stack. It can do no more than ask
      // for a stop, which the receive then follows.
      QTest::mouseClick(stop, Qt::LeftButton);
    });
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);

    QVERIFY(onMeanwhile);
    QVERIFY(besideTheBar);
    QVERIFY(form.logged.contains("receive aborted by user!"));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".tmp"));
    QVERIFY(!stop->isEnabled());
    QCOMPARE(form.machine().BusyCount(), 0);

    // The next command runs as usual.
    answers_.messages.clear();
    // The request to stop belonged to the first receive. If it were still in force, this second
    // one would end at once and save nothing.
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);
    QCOMPARE(LogLines(form).back(), "sample saved as: \"" + target + "\"");
  }

  // The busy answer's line in the status bar goes with its box, though the
  // command that was running runs on.
  void theBusyNoticeGoesWhenItsBoxIsClosed() {
    QTemporaryDir dir;
    answers_.savePath = dir.filePath("kick.wav");
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.message = nullptr;  // the real boxes
    WatchedForm form(std::move(dialogs), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    Trigger(form, "MenuGetSample");
    auto* notice = Child<QLabel>(form, "BusyNotice");
    // Finds the visible busy box by its object name and returns null if there is none. The cast on
    // the last return gives both returns the same type, which the lambda's deduced return type
    // needs.
    const auto busyBoxShown = [&form] {
      for (QMessageBox* box : OpenBoxes(form)) {
        if (box->objectName() == "BusyAnswer") {
          return box;
        }
      }
      return static_cast<QMessageBox*>(nullptr);
    };
    bool shownWithTheBox = false;
    bool goneWithTheBox = false;
    bool shownAgain = false;
    int packet = 0;
    form.port().virtualSampler().SetObserver([&](s9::MessageDirection direction,
                                                 std::span<const uint8_t> bytes) {
      if (direction != s9::MessageDirection::kToComputer || bytes.size() != s9::kDataPacketLength) {
        return;
      }
      ++packet;
      if (packet == 3) {
        Trigger(form, "MenuGetCatalog");
        QMessageBox* box = busyBoxShown();
        // A failure leaves just the observer. The flags below then stay false, and the checks
        // after the transfer fail too.
        QVERIFY(box != nullptr);
        shownWithTheBox = notice->isVisible() && notice->text() == kBusy;
        // Closes the box by its button in the middle of the transfer. The notice must be gone as
        // soon as the click has been handled, without waiting for the command to end.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        goneWithTheBox = notice->isHidden() && busyBoxShown() == nullptr;
      }
      // A later try is answered again, also before the closed box is
      // deleted.
      if (packet == 4) {
        Trigger(form, "MenuGetCatalog");
        shownAgain = busyBoxShown() != nullptr && notice->isVisible();
      }
    });
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);
    QVERIFY(shownWithTheBox);
    QVERIFY(goneWithTheBox);
    QVERIFY(shownAgain);
    QVERIFY(busyBoxShown() == nullptr);
    QVERIFY(notice->isHidden());
    QVERIFY(!form.logged.contains("receive aborted by user!"));
  }

  // --- Drops ------------------------------------------------------------------------

  void droppedFilesGoIntoTheFileListFoldersLeftOut() {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.wav");
    const QString b = dir.filePath("b.aki");
    const QString later = dir.filePath("c.prg");
    // Empty files will do: the list of pending files depends on what exists on the disk, and their
    // content is not looked at before they are sent.
    for (const QString& path : {a, b, later}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    auto form = MakeForm();

    // Of the four names two are left out, the folder and the file that does not exist. The other
    // two keep their order.
    Drop(form->logPane()->viewport(), {a, dir.filePath("folder"), dir.filePath("gone.wav"), b});
    // The drop only notes the files, and the sending comes later from the event loop. No loop has
    // run since, so the list is still whole and can be compared.
    QCOMPARE(form->pendingFiles(), Paths({a, b}));
    // A batch is pending: a second drop is not queued behind it.
    Drop(Child<QListWidget>(*form, "ListBox1")->viewport(), {later});
    QCOMPARE(form->pendingFiles(), Paths({a, b}));
  }

  void aDropOfOnlyAFolderAddsNothing() {
    QTemporaryDir dir;
    auto form = MakeForm();
    // The drop itself is accepted, which the helper checks, but the folder's contents are not
    // searched for files to send.
    Drop(form->logPane()->viewport(), {dir.path()});
    QVERIFY(form->pendingFiles().empty());
  }

  void aLoneProgramsFileIsSentAfterAnEscape_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("chosen in the dialog") << false;
    QTest::newRow("dropped") << true;
  }

  // A stop request belongs to the command that was running: an Escape pressed
  // while nothing ran stops nothing later, and a programs file sent alone is
  // a command like any other.
  void aLoneProgramsFileIsSentAfterAnEscape() {
    QFETCH(bool, dropped);
    QTemporaryDir dir;
    const QString prg = dir.filePath("mykit.prg");
    auto form = MakeForm();
    ShowAndActivate(*form);
    answers_.savePath = prg;
    Trigger(*form, "MenuGetPrograms");
    QVERIFY(QFileInfo(prg).size() > 12);

    // Pressed while nothing runs, this leaves a request to stop behind. The next command must
    // begin without it.
    QTest::keyClick(form->logPane(), Qt::Key_Escape);
    if (dropped) {
      Drop(form->logPane()->viewport(), {prg});
      // A dropped file is sent from the event loop after the drop has returned, so the test has to
      // wait for the log line. From the dialog the sending is over when Trigger() returns.
      QTRY_COMPARE(LogLines(*form).back(), QString("2 programs successfully sent!"));
    } else {
      answers_.openPaths = {prg};
      Trigger(*form, "MenuPutSample");
      QCOMPARE(LogLines(*form).back(), QString("2 programs successfully sent!"));
    }
    QCOMPARE(answers_.messages, QStringList());
    QCOMPARE(form->machine().BusyCount(), 0);
  }

  // --- Catalog and the port chooser -----------------------------------------------

  void catalogOfTheVirtualS950IsPrinted() {
    auto form = MakeForm();
    form->LogLine("an old line");
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(LogLines(*form), kDemoCatalog);
    QCOMPARE(form->machine().BusyCount(), 0);
    QCOMPARE(answers_.portQuestions, 1);
    // Nothing was chosen or stored before, so the chooser had no port to preselect.
    QCOMPARE(answers_.lastPreselected, std::nullopt);

    // The choice holds, also when a new rate or the flow-control option
    // reconfigure the port: the chosen port takes the new settings.
    Trigger(*form, "MenuGetCatalog");
    // The whole text is replaced at once, which configures the open port with the new rate and
    // must not bring up the chooser again.
    Child<QComboBox>(*form, "ComboBoxBaudRate")->lineEdit()->setText("19200");
    Trigger(*form, "MenuGetCatalog");
    Trigger(*form, "MenuUseHWFlowControlBelow50000Baud");
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(answers_.portQuestions, 1);
    QCOMPARE(form->port().Choice(), s9gui::PortChoice::Virtual());
    // 19200 is below 50,000 baud, so hardware flow control is on only because of the menu option
    // triggered before.
    QCOMPARE(form->port().virtualPort().LastSettings(), (s9::PortSettings{19200, true, false}));
    QCOMPARE(LogLines(*form), kDemoCatalog);

    // "Change COM port" forgets it and asks at once, the last choice preselected.
    Trigger(*form, "MenuChangeComPort");
    QCOMPARE(answers_.portQuestions, 2);
    QCOMPARE(answers_.lastPreselected, s9gui::PortChoice::Virtual());
    QVERIFY(answers_.messages.isEmpty());
  }

  void aCancelledChoiceOfPortEndsTheCommand() {
    auto form = MakeForm();
    // No value stands for Cancel in the chooser. No port was in force before, so there is none to
    // fall back on.
    answers_.portAnswer.reset();
    // The port's own words, in the log and in the box; no function names.
    const QString noPort = "No serial port was chosen.";
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(LogLines(*form), QStringList{noPort});
    QCOMPARE(answers_.messages, QStringList{"Can't get catalog!\n" + noPort});
    QCOMPARE(form->machine().BusyCount(), 0);

    answers_.messages.clear();
    // The list of samples comes from the catalog, so this command fails at the same step and with
    // the same words.
    Trigger(*form, "MenuGetSample");
    QCOMPARE(answers_.messages, QStringList{"Can't get catalog!\n" + noPort});
    QCOMPARE(form->machine().BusyCount(), 0);

    answers_.messages.clear();
    Trigger(*form, "MenuChangeComPort");
    // Here the choice of a port was the whole command. The box therefore has the port's words
    // alone, without the line about the catalog.
    QCOMPARE(LogLines(*form).back(), noPort);
    QCOMPARE(answers_.messages, QStringList{noPort});
  }

  void changeComPortAsksAtOnceAndMeetsTheBusyGuard() {
    auto form = MakeForm();
    Trigger(*form, "MenuChangeComPort");
    QCOMPARE(answers_.portQuestions, 1);
    QVERIFY(form->port().IsOpen());

    // A bare busy scope and no transfer: the command is refused like any other. A question would
    // have been recorded in the same list, so the single entry also shows that none was asked;
    // quitAndChangeComPortAskBeforeTheyStopATransfer covers the case of a running transfer.
    s9::BusyScope busy(form->machine());
    Trigger(*form, "MenuChangeComPort");
    QCOMPARE(answers_.messages, QStringList{kBusy});
    QVERIFY(!form->machine().StopRequested());
    QCOMPARE(answers_.portQuestions, 1);
  }

  // Cancel in "Select Port" changes nothing: the port in force stays, open,
  // and the next command uses it without asking.
  void theChoosersCancelKeepsThePort() {
    auto form = MakeForm();
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(answers_.portQuestions, 1);
    answers_.portAnswer.reset();
    Trigger(*form, "MenuChangeComPort");
    QCOMPARE(answers_.portQuestions, 2);
    QCOMPARE(answers_.lastPreselected, s9gui::PortChoice::Virtual());
    QCOMPARE(form->port().Choice(), s9gui::PortChoice::Virtual());
    QVERIFY(form->port().IsOpen());
    QVERIFY(answers_.messages.isEmpty());
    // The chooser would now answer Cancel. That the catalog still comes, and the count stays at 2,
    // shows that the old port is used without asking.
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(LogLines(*form), kDemoCatalog);
    QCOMPARE(answers_.portQuestions, 2);
  }

  void theListOfSamplesGoesWhenThePortChanges_data() {
    QTest::addColumn<bool>("otherPort");
    QTest::newRow("another port") << true;
    QTest::newRow("the same port again") << false;
  }

  // The names are the other sampler's: a click would receive whatever the
  // new one holds at that index.
  void theListOfSamplesGoesWhenThePortChanges() {
    QFETCH(bool, otherPort);
    // Declared before the window, because the window's port uses this sampler and must be gone
    // before it.
    FakeMidiLine line;
    auto form = MakeForm();
    // With this opener "hw:1,0,0" is no more than a name, and no sound device is needed.
    form->port().SetMidiOpener(line.Opener());
    Trigger(*form, "MenuGetSample");
    auto* list = Child<QListWidget>(*form, "ListBox1");
    QCOMPARE(list->count(), 3);
    if (otherPort) {
      answers_.portAnswer = s9gui::PortChoice::Midi("hw:1,0,0", 1);
    }
    Trigger(*form, "MenuChangeComPort");
    QVERIFY(answers_.messages.isEmpty());
    // Another port empties the list; choosing the same one again keeps the three names, which
    // still belong to the same sampler.
    QCOMPARE(list->count(), otherPort ? 0 : 3);
  }

  // --- MIDI lines ------------------------------------------------------------------

  void aMidiLineRunsAtMidisRateOnItsChannelAndIsKeptForTheNextRun() {
    FakeMidiLine line;
    // The channel is given as the user counts it, from 1. On the line it counts from 0, so channel
    // 5 must appear as byte 4 in each message the sampler hears, and it is stored as 5.
    const auto midi = s9gui::PortChoice::Midi("jack:s9link-sim", 5);
    {
      auto form = MakeForm();
      form->port().SetMidiOpener(line.Opener());
      auto* box = Child<QComboBox>(*form, "ComboBoxBaudRate");
      // Set while the port is still serial. This is the rate that must be in the store after the
      // MIDI line has been used, and in the box once a serial port comes back.
      box->lineEdit()->setText("19200");
      answers_.portAnswer = midi;
      Trigger(*form, "MenuGetCatalog");
      QCOMPARE(LogLines(*form), kDemoCatalog);
      QCOMPARE(line.opened, QStringList{"jack:s9link-sim"});
      QVERIFY(!line.channels.empty());
      QVERIFY(std::all_of(line.channels.begin(), line.channels.end(),
                          [](uint8_t c) { return c == 4; }));
      QCOMPARE(form->machine().ExclusiveChannel(), uint8_t{4});
      QCOMPARE(form->machine().Baud(), 31250);
      QCOMPARE(form->port().Baud(), 31250);
      // The rate of a MIDI line is fixed, so the box says so and is switched off.
      QCOMPARE(box->currentText(), QString("MIDI (31250 baud)"));
      QVERIFY(!box->isEnabled());

      // The flow-control option reconfigures the line at its own rate.
      Trigger(*form, "MenuUseHWFlowControlBelow50000Baud");
      QCOMPARE(form->machine().Baud(), 31250);
      QCOMPARE(box->currentText(), QString("MIDI (31250 baud)"));
      QVERIFY(answers_.messages.isEmpty());
      form->close();
    }
    // The serial rate is kept for a serial port, not MIDI's.
    QCOMPARE(TempSettings::Store().value("Port").toString(), QString("jack:s9link-sim"));
    QCOMPARE(TempSettings::Store().value("MidiChannel").toInt(), 5);
    QCOMPARE(TempSettings::Store().value("Baud").toInt(), 19200);

    // A second window on the same store: the line and its channel must come back from there before
    // any command runs.
    auto form = MakeForm();
    form->port().SetMidiOpener(line.Opener());
    auto* box = Child<QComboBox>(*form, "ComboBoxBaudRate");
    QCOMPARE(form->port().Choice(), midi);
    QCOMPARE(box->currentText(), QString("MIDI (31250 baud)"));
    QVERIFY(!box->isEnabled());
    // The first window's messages are in the list as well. Without clearing it, the check below
    // could pass on an old entry.
    line.channels.clear();
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(LogLines(*form), kDemoCatalog);
    QCOMPARE(answers_.portQuestions, 1);  // the restored line is not asked for
    QVERIFY(!line.channels.empty());
    QCOMPARE(line.channels.front(), uint8_t{4});

    // A serial port again: the box shows and takes its rate again.
    answers_.portAnswer = s9gui::PortChoice::Virtual();
    Trigger(*form, "MenuChangeComPort");
    QCOMPARE(answers_.lastPreselected, std::optional(midi));
    QCOMPARE(box->currentText(), QString("19200"));
    QVERIFY(box->isEnabled());
    QCOMPARE(form->machine().Baud(), 19200);
    // A serial port goes back to channel byte 0, and the channel of the MIDI line must not stay
    // behind in the machine.
    QCOMPARE(form->machine().ExclusiveChannel(), uint8_t{0});
    QVERIFY(!form->machine().MidiLine());
    line.channels.clear();
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(LogLines(*form), kDemoCatalog);
    // The catalog came from the built-in sampler: the one at the end of the MIDI line has heard
    // nothing since the list was cleared.
    QVERIFY(line.channels.empty());
    QCOMPARE(form->port().virtualPort().LastSettings().baud, 19200);
    QVERIFY(answers_.messages.isEmpty());
  }

  // A line that will not open says why, as a serial port does, and is asked
  // for again; a catalog that does not come over MIDI offers no other rates.
  void aMidiLineThatWillNotOpenIsReportedAndAskedForAgain() {
    auto form = MakeForm();
    const auto missing = s9gui::PortChoice::Midi("hw:99,0,0", 1);
    answers_.portAnswer = missing;
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY2(answers_.messages.front().startsWith("Can't get catalog!\n"),
             qPrintable(answers_.messages.front()));
    QVERIFY2(answers_.messages.front().contains("hw:99,0,0"),
             qPrintable(answers_.messages.front()));
    // A line that did not open is not kept as the choice, so the next command asks again. It is
    // still remembered for the chooser to preselect, which is checked further down.
    QCOMPARE(form->port().Choice(), std::nullopt);
    QCOMPARE(form->machine().BusyCount(), 0);

    FakeMidiLine line;
    form->port().SetMidiOpener(line.Opener());
    // The sampler answers nothing at all, so this line opens and then the catalog times out.
    line.sampler.AddFault(*s9::ParseFault("silence-after:0"));
    answers_.messages.clear();
    answers_.portAnswer = s9gui::PortChoice::Midi("jack:s9link-sim", 1);
    Trigger(*form, "MenuGetCatalog");
    QCOMPARE(answers_.portQuestions, 2);
    QCOMPARE(answers_.lastPreselected, std::optional(missing));
    // On a serial port a catalog timeout brings the offer of other rates first. The list has one
    // entry, so no such question was asked here.
    QCOMPARE(answers_.messages, QStringList{"Can't get catalog!\ntimeout receiving catalog!"});
  }

  // --- Receiving a sample ---------------------------------------------------------

  void receiveSampleFillsTheListPane() {
    auto form = MakeForm();
    Trigger(*form, "MenuGetSample");
    const auto* list = Child<QListWidget>(*form, "ListBox1");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(1)->text(), QString("SAW LOOP"));
    // Each item carries its sample's number, which a later click uses to tell the sampler which
    // sample to send.
    QCOMPARE(list->item(1)->data(Qt::UserRole).toInt(), 1);
    QCOMPARE(LogLines(*form), (QStringList{"", "<--- ***Click a sample at the left to receive",
                                           "and save it to a .AKI or .WAV file***"}));
    QCOMPARE(form->machine().BusyCount(), 0);
  }

  void clickingANameReceivesTheSampleWithProgress() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    auto* bar = Child<QProgressBar>(form, "ProgressBar");
    QStringList shown;
    // When the bar changed, on the line's (virtual) clock: a packet every
    // 33 ms, the bar at most every 100 ms, and always at the last packet.
    std::vector<int64_t> changedAt;
    int lastValue = -1;
    QString atEnd;
    // Called at every step of the receive, after the bar has been brought up to date. It keeps the
    // bar's text at the first packet, at the middle and at the end, and the line's time whenever
    // the value moved.
    form.onProgress = [&](std::size_t done, std::size_t total) {
      QVERIFY(!bar->isHidden());
      if (done == 1 || done == 37) {
        shown << bar->text();
      }
      if (bar->value() != lastValue) {
        lastValue = bar->value();
        changedAt.push_back(form.port().NowMs());
      }
      if (done == total) {
        atEnd = bar->text();
      }
    };
    ShowAndActivate(form);
    Trigger(form, "MenuGetSample");
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);

    QVERIFY(answers_.lastSaveSetup.has_value());
    const FileDialogSetup& setup = *answers_.lastSaveSetup;
    QCOMPARE(setup.title, QString("Save a sample as .wav or .aki file..."));
    QCOMPARE(setup.defaultSuffix, QString("wav"));
    QCOMPARE(setup.filters,
             (QStringList{"Akai files (*.aki)", "WAV files (*.wav)", "All files (*.*)"}));
    // Counted from 0, this is "All files", although the default suffix is wav.
    QCOMPARE(setup.filterIndex, 2);
    QCOMPARE(setup.proposedName, QString("KICK (12-bit mono)"));

    QCOMPARE(LogLines(form).back(), "sample saved as: \"" + target + "\"");
    QVERIFY(QFileInfo(target).size() > 4410 * 2);
    QVERIFY(!QFile::exists(target + ".tmp"));
    QCOMPARE(shown.size(), 2);
    // After one packet there is no estimate of the time left yet, so the text must end after the
    // count.
    QCOMPARE(shown[0], QString("1 of %1 packets").arg(kKickPackets));
    // 37 packets to go at about 33 ms each on a 38400-baud line.
    QVERIFY2(QRegularExpression("^37 of 74 packets, 0:0[12] left$").match(shown[1]).hasMatch(),
             qPrintable(shown[1]));
    QVERIFY2(atEnd.startsWith("74 of 74 packets"), qPrintable(atEnd));
    QVERIFY(changedAt.size() > 2);
    // The first entry has none before it, and the last one is left out because the final packet is
    // shown however soon it comes. At least three entries are asked for above, so at least one gap
    // is measured.
    for (std::size_t i = 1; i + 1 < changedAt.size(); ++i) {
      QVERIFY2(changedAt[i] - changedAt[i - 1] >= 100, qPrintable(QString::number(i)));
    }
    QVERIFY(bar->isHidden());
    QCOMPARE(form.machine().BusyCount(), 0);
  }

  void escapeDuringTheDumpStopsIt() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.aki");
    answers_.savePath = target;
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    Trigger(form, "MenuGetSample");
    // The user presses Escape while the third packet is on its way.
    int packets = 0;
    form.port().virtualSampler().SetObserver(
        [&](s9::MessageDirection direction, std::span<const uint8_t> bytes) {
          // The counter stands last in the condition, so that only data packets on their way to
          // the computer raise it; requests, ACKs and shorter messages stop the evaluation before
          // it.
          if (direction == s9::MessageDirection::kToComputer &&
              bytes.size() == s9::kDataPacketLength && ++packets == 3) {
            QTest::keyClick(form.logPane(), Qt::Key_Escape);
          }
        });
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);

    const QStringList log = LogLines(form);
    // The abort is logged once where it is noticed and then passed up as code -1, which the two
    // lines below repeat. The unfinished file goes as well, under its final name and under its
    // .tmp name.
    QVERIFY(log.contains("receive aborted by user!"));
    QVERIFY(log.contains("aborted sample-dump: -1"));
    QCOMPARE(log.back(), QString("not able to save sample! (code=-1)"));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".tmp"));
    QVERIFY(Child<QProgressBar>(form, "ProgressBar")->isHidden());
    QCOMPARE(form.machine().BusyCount(), 0);
  }

  // A sample of no words would give a file nothing could send back: the click
  // on its name says so in the log and the box, and leaves no file.
  void aSampleOfNoWordsIsNotSaved() {
    QTemporaryDir dir;
    const QString target = dir.filePath("empty.wav");
    answers_.savePath = target;
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kInstant);
    s9::SampParms parms;
    s9::CopyName("EMPTY", parms.name);
    parms.bitsPerWord = 12;
    parms.frequency = 22050;
    // The empty list stands for the words. The demo's samples are numbers 0 to 2, so the new one
    // becomes 3, and the refusal below must name that number.
    const int number = form.port().virtualSampler().AddSample(parms, {});
    QCOMPARE(number, 3);
    Trigger(form, "MenuGetSample");
    auto* list = Child<QListWidget>(form, "ListBox1");
    const QList<QListWidgetItem*> found = list->findItems("EMPTY", Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    form.logged.clear();
    // Found by its text and not by its number, so the test does not depend on where the list puts
    // the new name.
    ClickItem(list, list->row(found.front()));

    const QString refusal = "sample 3 \"EMPTY\" holds no words: nothing to save";
    QVERIFY(form.logged.contains(refusal));
    QCOMPARE(answers_.messages, QStringList{"The sample \"EMPTY\" was not saved.\n" + refusal});
    // No file of any name may remain, so not even a temporary one.
    QVERIFY(QDir(dir.path()).isEmpty());
    QCOMPARE(form.machine().BusyCount(), 0);
  }

  // `command` is a menu item, or "ListBox1" for a click on the first name. `function` is the
  // request at whose sending Escape is pressed, and `box` the text of the only message, with %1
  // for the file.
  void aStopIsReportedAsAStop_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("box");
    QTest::newRow("sample, at its header")
        << "ListBox1" << int{s9::kFuncRequestSampleHeader}
        << "The sample \"KICK\" was not saved.\nreceive aborted by user!";
    QTest::newRow("catalog") << "MenuGetCatalog" << int{s9::kFuncRequestCatalog}
                             << "Can't get catalog!\nreceive aborted by user!";
    QTest::newRow("programs") << "MenuGetPrograms" << int{s9::kFuncRequestProgram}
                              << "The programs were not saved to \"%1\".\nreceive aborted by user!";
  }

  // Escape as the request goes out (right after the save dialog's Enter, say):
  // the box says the command was stopped, never that the sampler timed out.
  void aStopIsReportedAsAStop() {
    QFETCH(QString, command);
    QFETCH(int, function);
    QFETCH(QString, box);
    QTemporaryDir dir;
    const QString target = dir.filePath(command == "MenuGetPrograms" ? "progs.prg" : "kick.wav");
    answers_.savePath = target;
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kInstant);
    if (command == "ListBox1") {
      Trigger(form, "MenuGetSample");
    }
    // The list has been filled by now, with a catalog request of its own. Its lines are dropped
    // here, and the observer is set afterwards, so that request is not counted either.
    form.logged.clear();
    AtRequestToSampler(form, static_cast<uint8_t>(function),
                       [&] { QTest::keyClick(form.logPane(), Qt::Key_Escape); });
    if (command == "ListBox1") {
      ClickItem(Child<QListWidget>(form, "ListBox1"), 0);
    } else {
      Trigger(form, command.toLatin1().constData());
    }

    // Rows without %1 are left as they are by replace(). One message is expected, so no second
    // box, such as an offer of other rates, may follow the stop.
    QCOMPARE(answers_.messages, QStringList{box.replace("%1", target)});
    QVERIFY(form.logged.contains("receive aborted by user!"));
    for (const QString& line : form.logged) {
      QVERIFY2(!line.contains("timeout"), qPrintable(line));
    }
    QVERIFY(!QFile::exists(target));
    QCOMPARE(form.machine().BusyCount(), 0);
  }

  void boxesShownDuringATransferDoNotHoldItUp() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    // The real message boxes, not the recording hook.
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.message = nullptr;
    WatchedForm form(std::move(dialogs), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    Trigger(form, "MenuGetSample");

    // Each box that waited for its user is closed by the guard in turn.
    bool hung = false;
    // A box that ran its own event loop would block the test for good, but its loop would also
    // deliver this timer. The handler then notes the fault and closes all boxes, so the test ends
    // with a failure and does not hang.
    QTimer guard;
    connect(&guard, &QTimer::timeout, &form, [&] {
      hung = true;
      for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
        box->done(QMessageBox::Ok);
      }
    });
    guard.start(kHangGuardMs);
    // While the sampler sends, the user tries another command and asks for
    // Help: both boxes open on top of the running receive.
    QStringList reportBeforeHelp;
    AtPacketToComputer(form, 3, [&] {
      Trigger(form, "MenuGetCatalog");
      // Kept before Help is opened. The final log must begin with the same lines, which shows that
      // neither command cleared or rewrote the running report.
      reportBeforeHelp = LogLines(form);
      Trigger(form, "MainMenuHelp");
    });
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);
    guard.stop();

    QVERIFY2(!hung, "a box held the transfer up until it was closed");
    QCOMPARE(LogLines(form).back(), "sample saved as: \"" + target + "\"");
    QVERIFY(QFileInfo(target).size() > 4410 * 2);
    // The busy answer went with the receive; Help stays until it is read, and
    // the log holds the receive's whole report.
    QVERIFY(OpenBoxes(form).isEmpty());
    QPointer<QDialog> help = Child<QDialog>(form, "HelpDialog");
    QVERIFY(help->isVisible() && !help->isModal());
    QCOMPARE(LogLines(form).mid(0, reportBeforeHelp.size()), reportBeforeHelp);
    help->close();
    QTRY_VERIFY(help.isNull());
  }

  // After Yes to "Stop it and quit?".
  void closingDuringATransferStopsItAndQuitsAfterwards() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    // The recording hook answers at once, so the question and its Yes both fall within
    // form.close().
    answers_.answerYes = true;
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    // Changes one option from its default, so that the store can show afterwards that this close
    // saved the settings.
    Trigger(form, "MenuMax12BitsPerSample");
    Trigger(form, "MenuGetSample");
    form.logged.clear();
    const s9::VirtualSampler& sampler = form.port().virtualSampler();

    // The close comes while the sampler sends; the window stays until the
    // receive has stopped and its handler has returned, then closes, and the
    // main loop ends.
    bool stayedUnderTheHandler = false;
    // -1 means that the close has not come yet. The observer sets it to 0, and onProgress counts
    // from there; it must still be 0 at the end, as the stopped receive may not report another
    // packet.
    int packetsAfterClose = -1;
    AtPacketToComputer(form, 3, [&] {
      form.close();
      stayedUnderTheHandler = form.isVisible();
      packetsAfterClose = 0;
    });
    form.onProgress = [&](std::size_t, std::size_t) {
      if (packetsAfterClose >= 0) {
        ++packetsAfterClose;
      }
    };
    // The click has to happen inside exec(), because the window's later closing is what must end
    // that loop. The timer of 0 ms runs it as soon as the loop has started.
    QTimer::singleShot(0, &form, [&] { ClickItem(Child<QListWidget>(form, "ListBox1"), 0); });
    QTimer guard;
    guard.setSingleShot(true);
    // If the window never closes, exec() would not return. The guard ends it with 1, which the
    // comparison with 0 then reports.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(kHangGuardMs);
    QCOMPARE(QApplication::exec(), 0);
    guard.stop();

    QVERIFY(stayedUnderTheHandler);
    QVERIFY(form.isHidden());
    QCOMPARE(packetsAfterClose, 0);
    QVERIFY(form.logged.contains("receive aborted by user!"));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".tmp"));
    // The sampler heard the end of the dump, and nothing was left unsent.
    QVERIFY(!sampler.DumpInProgress());
    QCOMPARE(form.port().virtualPort().OutQueueUsed(), std::size_t{0});
    // No box flashed up for the stopped receive; the settings were saved.
    QCOMPARE(answers_.messages, QStringList{"A transfer is running. Stop it and quit?"});
    QCOMPARE(TempSettings::Store().value("SendAs12Bits").toInt(), 1);
    QCOMPARE(TempSettings::Store().value("Port").toString(), QString("Virtual S950 (built-in)"));
  }

  void quitAndChangeComPortAskBeforeTheyStopATransfer_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("yes");
    // Three commands with two answers each make six rows.
    for (const char* command : {"Quit", "close button", "Change COM port"}) {
      QTest::newRow(qPrintable(QString(command) + ", No")) << QString(command) << false;
      QTest::newRow(qPrintable(QString(command) + ", Yes")) << QString(command) << true;
    }
  }

  // The real question, asked while the sampler sends: it holds nothing up,
  // Enter answers No, and No leaves the transfer running to its end. Yes
  // stops it; then the window closes, or "Select Port" comes.
  void quitAndChangeComPortAskBeforeTheyStopATransfer() {
    QFETCH(QString, command);
    QFETCH(bool, yes);
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.yesNo = nullptr;  // the real question box
    WatchedForm form(std::move(dialogs), s9gui::VirtualLine::kPacedVirtualTime);
    ShowAndActivate(form);
    Trigger(form, "MenuGetSample");
    form.logged.clear();
    QCOMPARE(answers_.portQuestions, 1);

    // A QPointer, since the box may be deleted once it has been answered. Its text and default
    // button are therefore copied while it is open.
    QPointer<QMessageBox> question;
    QString asked;
    bool defaultNo = false;
    int packet = 0;
    form.port().virtualSampler().SetObserver([&](s9::MessageDirection direction,
                                                 std::span<const uint8_t> bytes) {
      if (direction != s9::MessageDirection::kToComputer || bytes.size() != s9::kDataPacketLength) {
        return;
      }
      ++packet;
      if (packet == 3) {
        if (command == "Quit") {
          QTest::keySequence(form.logPane(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        } else if (command == "close button") {
          form.close();
        } else {
          QTest::keySequence(form.logPane(), QKeySequence(Qt::CTRL | Qt::Key_F1));
        }
        for (QMessageBox* box : OpenBoxes(form)) {
          // The question is told from plain messages by its Yes button.
          if (box->button(QMessageBox::Yes) != nullptr) {
            question = box;
          }
        }
        if (question) {
          asked = question->text();
          defaultNo = question->defaultButton() == question->button(QMessageBox::No);
        }
      }
      // Three packets after the question was asked. The sampler would not get this far if the open
      // box held the transfer up.
      if (packet == 6 && question) {
        question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
      }
    });
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);

    QVERIFY(!question.isNull() || !asked.isEmpty());
    QCOMPARE(asked, command == "Change COM port"
                        ? QString("A transfer is running. Stop it and change the port?")
                        : QString("A transfer is running. Stop it and quit?"));
    QVERIFY(defaultNo);
    if (!yes) {
      QVERIFY(answers_.messages.isEmpty());
      QVERIFY(!form.logged.contains("receive aborted by user!"));
      QCOMPARE(LogLines(form).back(), "sample saved as: \"" + target + "\"");
      // Gives a close that was put off to the event loop the chance to happen. The window must
      // still be there afterwards.
      QTest::qWait(0);
      QVERIFY(form.isVisible());
      QCOMPARE(answers_.portQuestions, 1);
      return;
    }
    QVERIFY(form.logged.contains("receive aborted by user!"));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".tmp"));
    if (command == "Change COM port") {
      // The stop is reported as any stop is.
      QCOMPARE(answers_.messages,
               QStringList{"The sample \"KICK\" was not saved.\nreceive aborted by user!"});
      // The chooser does not come during the stopped receive but after it, from the event loop, so
      // the count may need a moment to reach 2.
      QTRY_COMPARE(answers_.portQuestions, 2);
      QVERIFY(form.isVisible());
    } else {
      // No box flashes up for a window that goes.
      QVERIFY(answers_.messages.isEmpty());
      QTRY_VERIFY(form.isHidden());
    }
  }

  void aConfirmedFileIsReplacedOnlyByAWholeReceive_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");
    // The catalog request is the sampler's first message; a sample's header
    // request, function 5, the dump request and the ACKs follow.
    QTest::newRow("sample") << "victim.wav"
                            << ""
                            << "";
    // The sampler answers seven messages: the catalog, header, function 5 and dump requests are 1
    // to 4, and three ACKs are 5 to 7. The eighth gets no answer, so block 4 is the first that
    // does not come.
    QTest::newRow("sample, sampler silent after 3 packets")
        << "victim.wav"
        << "silence-after:7"
        << "The sample \"KICK\" was not saved.\nreceive timeout at block 4... expected 122 "
           "bytes, got 0";
    QTest::newRow("programs") << "victim.prg"
                              << ""
                              << "";
    // The catalog request and the request for the first program are answered; the third message,
    // for the second program, is not. One program has then arrived, and still the old file must
    // stay.
    QTest::newRow("programs, sampler silent at the 2nd program")
        << "victim.prg"
        << "silence-after:2"
        << "The programs were not saved to \"%1\".\nreceive timeout!";
  }

  void aConfirmedFileIsReplacedOnlyByAWholeReceive() {
    QFETCH(QString, name);
    QFETCH(QString, fault);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString target = dir.filePath(name);
    const QByteArray old = "what the user had";
    {
      QFile file(target);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
    // The save dialog has asked "victim... already exists. Do you want to
    // replace it?" and the user said yes.
    answers_.savePath = target;
    auto form = MakeForm();
    if (!fault.isEmpty()) {
      // The window itself sends nothing to the sampler before the command, so the fault's count
      // starts with the catalog request.
      AddFault(*form, fault.toLatin1().constData());
    }
    if (name.endsWith(".prg")) {
      Trigger(*form, "MenuGetPrograms");
    } else {
      Trigger(*form, "MenuGetSample");
      ClickItem(Child<QListWidget>(*form, "ListBox1"), 0);
    }

    QVERIFY(!QFile::exists(target + ".tmp"));
    if (failure.isEmpty()) {
      QVERIFY(answers_.messages.isEmpty());
      const QByteArray now = Contents(target);
      QVERIFY(now.size() > 12);
      // The check for "RIFF" concerns the .wav row; every content starts with the empty text, so
      // for the programs file it is the size and the difference from the old content that count.
      QVERIFY(now.startsWith(name.endsWith(".wav") ? "RIFF" : "") && now != old);
    } else {
      QCOMPARE(answers_.messages, QStringList{failure.replace("%1", target)});
      // The receive writes to a .tmp file and the confirmed one is replaced at the end. After a
      // failure it must therefore hold the old bytes, and the .tmp file must be gone.
      QCOMPARE(Contents(target), old);
    }
  }

  void failuresAreShownInABox_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("catalog") << "MenuGetCatalog"
                             << "silence-after:0"
                             << "Can't get catalog!\ntimeout receiving catalog!";
    QTest::newRow("list of samples") << "MenuGetSample"
                                     << "silence-after:0"
                                     << "Can't get catalog!\ntimeout receiving catalog!";
    QTest::newRow("send, every packet refused") << "MenuPutSample"
                                                << "nak-packet:0:0"
                                                << "Could not send \"%1\": ";
  }

  void failuresAreShownInABox() {
    QFETCH(QString, command);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString aki = dir.filePath("KICK.aki");
    answers_.savePath = aki;
    auto form = MakeForm();
    // Sending needs a real sample file, so one is received first, while the sampler is still in
    // order. The fault is added after that.
    if (command == "MenuPutSample") {
      Trigger(*form, "MenuGetSample");
      ClickItem(Child<QListWidget>(*form, "ListBox1"), 0);
      QVERIFY(QFileInfo::exists(aki));
      answers_.openPaths = {aki};
    }
    AddFault(*form, fault.toLatin1().constData());
    Trigger(*form, command.toLatin1().constData());
    // The catalog's offer to try the other rates, declined, is no failure box.
    answers_.messages.removeAll(kRateOffer);
    // One failure gives one box, and the command must have given up its busy count by then.
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY2(answers_.messages.front().startsWith(message.replace("%1", aki)),
             qPrintable(answers_.messages.front()));
    QCOMPARE(form->machine().BusyCount(), 0);
  }

  void enterOrSpaceOnANameReceivesTheSample_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The Enter key of the number pad is a key of its own in Qt and comes with the keypad
    // modifier, so it has a row beside Return.
    QTest::newRow("Return") << int{Qt::Key_Return} << int{Qt::NoModifier};
    QTest::newRow("Enter") << int{Qt::Key_Enter} << int{Qt::KeypadModifier};
    QTest::newRow("Space") << int{Qt::Key_Space} << int{Qt::NoModifier};
  }

  // As a click on the name does.
  void enterOrSpaceOnANameReceivesTheSample() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QTemporaryDir dir;
    const QString target = dir.filePath("saw.wav");
    answers_.savePath = target;
    auto form = MakeForm();
    ShowAndActivate(*form);
    Trigger(*form, "MenuGetSample");
    auto* list = Child<QListWidget>(*form, "ListBox1");
    list->setFocus();
    list->setCurrentRow(0);
    // Moving through the list with the arrow keys must not start a receive, which would make the
    // list useless from the keyboard. The empty setup two lines on shows that no save dialog was
    // opened.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(!answers_.lastSaveSetup.has_value());
    QTest::keyClick(list, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(answers_.lastSaveSetup.has_value());
    QCOMPARE(answers_.lastSaveSetup->proposedName, QString("SAW LOOP (12-bit mono)"));
    QCOMPARE(LogLines(*form).back(), "sample saved as: \"" + target + "\"");
    // Looks for more than 16000 bytes, two for each of 8000 words, so that a cut-off file would
    // not pass.
    QVERIFY(QFileInfo(target).size() > 8000 * 2);
    QVERIFY(answers_.messages.isEmpty());
  }

  void aSixteenBitWavIsProposedAndLoggedAsSuch_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved");
    QTest::newRow("WAV") << "kick.wav"
                         << " (16-bit WAV)";
    QTest::newRow(".aki, which keeps the sampler's words") << "kick.aki"
                                                           << "";
  }

  void aSixteenBitWavIsProposedAndLoggedAsSuch() {
    QFETCH(QString, name);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    const QString target = dir.filePath(name);
    answers_.savePath = target;
    auto form = MakeForm();
    Trigger(*form, "MenuWrite16BitWavs");
    Trigger(*form, "MenuGetSample");
    ClickItem(Child<QListWidget>(*form, "ListBox1"), 0);
    // The proposed name follows the option, as the kind of file is not known until the user has
    // picked a name. The log line follows the file that was really written, so for .aki it has no
    // such note.
    QCOMPARE(answers_.lastSaveSetup->proposedName, QString("KICK (16-bit mono)"));
    QCOMPARE(LogLines(*form).back(), "sample saved as: \"" + target + "\"" + saved);
    if (name.endsWith(".wav")) {
      // 16 bits per sample in the format chunk.
      QCOMPARE(Contents(target).mid(34, 2), QByteArray("\x10\x00", 2));
    }
  }

  void aCancelledSaveDialogReceivesNothing() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    Trigger(*form, "MenuGetSample");
    const QStringList before = LogLines(*form);
    // Filling the list has sent a catalog request. It is cleared away, so that any byte found
    // below can only come from the click.
    form->port().virtualPort().ClearSentBytes();
    ClickItem(Child<QListWidget>(*form, "ListBox1"), 2);
    QCOMPARE(answers_.lastSaveSetup->proposedName, QString("PAD ALT (12-bit mono)"));
    QCOMPARE(LogLines(*form), before);
    QVERIFY(form->port().virtualPort().SentBytes().empty());
    QCOMPARE(form->machine().BusyCount(), 0);
  }

  void aClickWhileBusyIsRefused() {
    auto form = MakeForm();
    ShowAndActivate(*form);
    Trigger(*form, "MenuGetSample");
    s9::BusyScope busy(form->machine());
    ClickItem(Child<QListWidget>(*form, "ListBox1"), 0);
    QCOMPARE(answers_.messages, QStringList{kBusy});
    // The guard is asked before the save dialog, so the user does not choose a name for a sample
    // that cannot be received now.
    QVERIFY(!answers_.lastSaveSetup.has_value());
    // The count of 1 is this test's own scope. The refused click has taken back what it added.
    QCOMPARE(form->machine().BusyCount(), 1);
  }

  // Several files in one go: the log holds each one's report, not only the
  // last one's, and it was cleared once, as the batch began.
  void aBatchKeepsTheReportOfEveryFile() {
    QTemporaryDir dir;
    const QString kick = dir.filePath("KICK.aki");
    const QString saw = dir.filePath("SAW LOOP.aki");
    const QString prg = dir.filePath("progs.prg");
    auto form = MakeForm();
    Trigger(*form, "MenuGetSample");
    answers_.savePath = kick;
    ClickItem(Child<QListWidget>(*form, "ListBox1"), 0);
    answers_.savePath = saw;
    ClickItem(Child<QListWidget>(*form, "ListBox1"), 1);
    answers_.savePath = prg;
    Trigger(*form, "MenuGetPrograms");
    // Stands in for the report of an earlier command, which the batch must clear away as it
    // begins.
    form->LogLine("a line from before the batch");

    answers_.openPaths = {kick, saw, prg};
    Trigger(*form, "MenuPutSample");
    const QStringList log = LogLines(*form);
    QVERIFY(!log.contains("a line from before the batch"));
    // Each sample's send would clear the log if it ran alone. Finding both reports shows that the
    // second one left the first in place.
    QCOMPARE(log.filter(QRegularExpression("^sample written ok!")).size(), 2);
    QCOMPARE(log.back(), QString("2 programs successfully sent!"));
    QVERIFY(answers_.messages.isEmpty());
  }

  void aStoppedBatchKeepsTheReportOfTheFilesSentBeforeIt() {
    QTemporaryDir dir;
    const QString kick = dir.filePath("KICK.aki");
    const QString bad = dir.filePath("bad.wav");
    {
      QFile file(bad);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a sound") > 0);
    }
    auto form = MakeForm();
    Trigger(*form, "MenuGetSample");
    answers_.savePath = kick;
    ClickItem(Child<QListWidget>(*form, "ListBox1"), 0);

    // The bad file stands between two good ones. The first is sent, the second stops the batch,
    // and the third is not tried, so exactly one sample is reported as written.
    answers_.openPaths = {kick, bad, kick};
    Trigger(*form, "MenuPutSample");
    const QStringList log = LogLines(*form);
    QCOMPARE(log.filter(QRegularExpression("^sample written ok!")).size(), 1);
    QVERIFY(log.contains("files not sent:"));
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY2(answers_.messages.front().startsWith("Could not send \"" + bad + "\""),
             qPrintable(answers_.messages.front()));
  }

  // A failed command's box has the critical icon, a stopped one's and a
  // warning of the core's the warning icon; a plain message stays a message.
  void errorBoxesHaveTheirIcon_data() {
    // "stop" is no menu item but marks the row in which the catalog is started and then stopped
    // with Escape.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("icon");
    QTest::newRow("catalog failed") << "MenuGetCatalog" << int{QMessageBox::Critical};
    QTest::newRow("catalog stopped by the user") << "stop" << int{QMessageBox::Warning};
    QTest::newRow("the sampler refused the file") << "MenuPutSample" << int{QMessageBox::Warning};
    QTest::newRow("no editor yet") << "MenuMakeOrEditProgram" << int{QMessageBox::Information};
  }

  void errorBoxesHaveTheirIcon() {
    QFETCH(QString, command);
    QFETCH(int, icon);
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.wav");
    {
      QFile file(bad);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a sound") > 0);
    }
    // Set for all rows, though just the one that opens the file dialog makes use of it.
    answers_.openPaths = {bad};
    PromptHooks dialogs = answers_.Dialogs();
    dialogs.message = nullptr;  // the real boxes
    TFormMain form(std::move(dialogs), s9gui::VirtualLine::kInstant);
    if (command == "stop") {
      AtRequestToSampler(form, s9::kFuncRequestCatalog,
                         [&] { QTest::keyClick(form.logPane(), Qt::Key_Escape); });
      Trigger(form, "MenuGetCatalog");
    } else {
      AddFault(form, "silence-after:0");
      Trigger(form, command.toLatin1().constData());
    }
    QList<QMessageBox*> boxes;
    for (QMessageBox* box : OpenBoxes(form)) {
      // The offer to try the other rates is a question, declined.
      if (box->button(QMessageBox::Yes) == nullptr) {
        boxes << box;
      }
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(int{boxes.front()->icon()}, icon);
    for (QMessageBox* box : OpenBoxes(form)) {
      box->close();
    }
  }

  // --- Backup, restore and the sampler's rate -------------------------------------

  void backUpRestoreIntoAnEmptySamplerAndBackUpTheSame() {
    QTemporaryDir dir;
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kInstant);
    // What the status bar says of the whole while an item's packets go.
    QStringList status;
    // Called at each packet, so the same label is seen many times. It is added when it differs
    // from the last one kept, which gives one entry for each item shown.
    form.onProgress = [&](std::size_t, std::size_t) {
      const auto* label = form.findChild<QLabel*>("BackupItemLabel");
      if (label != nullptr && !label->isHidden() &&
          (status.isEmpty() || status.back() != label->text())) {
        status << label->text();
      }
    };
    answers_.folderAnswer = dir.filePath("first");
    Trigger(form, "MenuBackUpSampler");
    QCOMPARE(answers_.messages, QStringList());
    QVERIFY2(LogLines(form).back().startsWith("backup complete: 3 samples, 2 programs"),
             qPrintable(LogLines(form).back()));
    QCOMPARE(status.size(), 4);  // the settings have no packets
    QVERIFY2(status[1].startsWith("Backing up 2 of 5: sample 1 \"SAW LOOP\", about "),
             qPrintable(status[1]));
    QVERIFY(Child<QLabel>(form, "BackupItemLabel")->isHidden());

    // Puts an empty sampler in the place of the old one. Everything found in it after the restore
    // must have come from the backup's files.
    form.port().virtualSampler() = s9::VirtualSampler();
    answers_.answerYes = true;
    Trigger(form, "MenuRestoreBackup");
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY2(answers_.messages[0].contains("(3 samples, 2 programs and the overall settings)"),
             qPrintable(answers_.messages[0]));
    // One log for the whole restore, though each sample's send clears it.
    const QStringList log = LogLines(form);
    QVERIFY2(log.front().startsWith("the backup of "), qPrintable(log.front()));
    QCOMPARE(log.back(), QString("restore complete: 3 samples, 2 programs and the overall "
                                 "settings sent; the sampler's catalog lists every name."));
    QCOMPARE(form.machine().BusyCount(), 0);

    answers_.folderAnswer = dir.filePath("second");
    Trigger(form, "MenuBackUpSampler");
    // The one message is still the restore's question: a backup into a folder that does not exist
    // yet asks nothing.
    QCOMPARE(answers_.messages.size(), 1);
    const QStringList files = QDir(dir.filePath("first")).entryList(QDir::Files);
    QCOMPARE(files.size(), 6);
    QCOMPARE(QDir(dir.filePath("second")).entryList(QDir::Files), files);
    for (const QString& name : files) {
      QByteArray first = Contents(dir.filePath("first/" + name));
      QByteArray second = Contents(dir.filePath("second/" + name));
      // The manifest has a line with the time of the backup, which differs between the two. It is
      // taken out of both, and the rest must agree byte for byte, as the other files do.
      if (name == "manifest.txt") {
        static const QRegularExpression date("^date .*$", QRegularExpression::MultilineOption);
        first = QString::fromUtf8(first).remove(date).toUtf8();
        second = QString::fromUtf8(second).remove(date).toUtf8();
      }
      QVERIFY2(first == second, qPrintable(name));
    }
  }

  void theRestoreQuestionSaysWhichProgramsAreOverwrittenAndWhichStay() {
    QTemporaryDir dir;
    auto form = MakeForm();
    answers_.folderAnswer = dir.filePath("b");
    Trigger(*form, "MenuBackUpSampler");
    QCOMPARE(answers_.messages, QStringList());
    // Meanwhile the sampler has a third program, for which the backup holds none.
    s9::ProgramHeader header;
    s9::HeaderLoadDefaults(header, 1);
    s9::CopyName("THIRD", header.name);
    s9::Keygroup keygroup;
    s9::KeygroupLoadDefaults(keygroup);
    // The demo content has programs 0 and 1, so number 2 is the next one free. It makes a program
    // that the restore must name in its question and leave alone.
    QVERIFY(form->port().virtualSampler().SetProgram(2, header, {keygroup}));

    answers_.answerYes = true;
    Trigger(*form, "MenuRestoreBackup");
    QCOMPARE(answers_.messages.size(), 1);
    const QString& question = answers_.messages[0];
    QVERIFY2(question.contains(
                 "\nEach of the backup's 3 samples arrives as a sample of its own: 3 replace "
                 "the sampler's sample 0 \"KICK\", sample 1 \"SAW LOOP\" and sample 2 \"PAD "
                 "ALT\" (the same names).\n"),
             qPrintable(question));
    QVERIFY2(question.contains("\nThe backup's 2 programs are sent as programs 0 and 1, over the "
                               "sampler's program 0 \"DEMO KIT\" and program 1 \"PAD\".\nThe "
                               "sampler keeps program 2 \"THIRD\" as it is.\n"),
             qPrintable(question));
    QVERIFY2(question.endsWith("\nThe overall settings are sent; the sampler keeps its baud rate."),
             qPrintable(question));
    const QStringList log = LogLines(*form);
    // The last line reports the restore as complete, so the line about what was kept is the one
    // before it.
    QCOMPARE(log[log.size() - 2], QString("kept as they were: program 2 \"THIRD\"."));
    // The question and the log could both be right while the program was lost, so the sampler
    // itself is asked.
    QVERIFY(form->port().virtualSampler().FindProgramMessage(2) != nullptr);
  }

  void escapeStopsABackupAndTheManifestSaysItIsIncomplete() {
    QTemporaryDir dir;
    auto form = MakeForm();
    ShowAndActivate(*form);
    // KICK takes 74 packets, so packet 77 is the third one of the next sample. KICK's file is
    // finished by then and stays, while the sample cut off by Escape leaves none.
    AtPacketToComputer(*form, kKickPackets + 3,
                       [&] { QTest::keyClick(form->logPane(), Qt::Key_Escape); });
    answers_.folderAnswer = dir.filePath("cut");
    Trigger(*form, "MenuBackUpSampler");
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY2(answers_.messages[0].startsWith("The backup was stopped."),
             qPrintable(answers_.messages[0]));
    QCOMPARE(QDir(dir.filePath("cut")).entryList(QDir::Files),
             (QStringList{"00 KICK.aki", "manifest.txt"}));
    QVERIFY(Contents(dir.filePath("cut/manifest.txt")).contains("\nstate incomplete\n"));
    QCOMPARE(form->machine().BusyCount(), 0);
  }

  // A new backup over an earlier one, stopped: the earlier one stays whole,
  // and the box says so.
  void aStoppedBackupOverAnEarlierOneLeavesItWhole() {
    QTemporaryDir dir;
    auto form = MakeForm();
    ShowAndActivate(*form);
    answers_.folderAnswer = dir.filePath("b");
    Trigger(*form, "MenuBackUpSampler");
    QCOMPARE(answers_.messages, QStringList());
    const QByteArray manifest = Contents(dir.filePath("b/manifest.txt"));
    const QStringList files = QDir(dir.filePath("b")).entryList(QDir::Files);

    answers_.answerYes = true;
    // Set after the first backup, so the count starts at 0 again and the stop falls in the second
    // sample of the new backup.
    AtPacketToComputer(*form, kKickPackets + 3,
                       [&] { QTest::keyClick(form->logPane(), Qt::Key_Escape); });
    Trigger(*form, "MenuBackUpSampler");
    // The first message is the question whether to replace the earlier backup, answered Yes, and
    // the second the report of the stop.
    QCOMPARE(answers_.messages.size(), 2);
    QVERIFY2(
        answers_.messages[0].endsWith("already holds a backup. Replace it with a new one? (The "
                                      "earlier backup stays as it is until the new one is "
                                      "whole.)"),
        qPrintable(answers_.messages[0]));
    QVERIFY2(answers_.messages[1].startsWith("The backup was stopped."),
             qPrintable(answers_.messages[1]));
    QVERIFY2(answers_.messages[1].contains("The earlier backup in \"" + dir.filePath("b") +
                                           "\" is as it was, and restores as before."),
             qPrintable(answers_.messages[1]));
    QCOMPARE(Contents(dir.filePath("b/manifest.txt")), manifest);
    QCOMPARE(QDir(dir.filePath("b")).entryList(QDir::Files), files);
    // The new backup is built in a folder of its own beside the old one. It stays there after the
    // stop, marked as incomplete, while the old folder keeps its files and its manifest.
    QVERIFY(Contents(dir.filePath("b.new-backup/manifest.txt")).contains("\nstate incomplete\n"));
    QCOMPARE(form->machine().BusyCount(), 0);
  }

  void aBackupFolderIsReplacedOnlyWhenTheUserAgrees() {
    QTemporaryDir dir;
    auto form = MakeForm();
    answers_.folderAnswer = dir.path();
    QFile other(dir.filePath("letter.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // Whatever was sent so far is forgotten, so that the empty list below proves that the question
    // came before anything went to the sampler.
    form->port().virtualPort().ClearSentBytes();
    Trigger(*form, "MenuBackUpSampler");
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY2(answers_.messages[0].endsWith(
                 "holds other files. Put the backup among them (files of the same name are "
                 "replaced)?"),
             qPrintable(answers_.messages[0]));
    // The question was answered No, which is the default of answers_. Neither the line nor the
    // folder may have been touched.
    QVERIFY(form->port().virtualPort().SentBytes().empty());
    QVERIFY(!QFile::exists(dir.filePath("manifest.txt")));

    // A cancelled folder dialog does nothing at all.
    answers_.folderAnswer.reset();
    Trigger(*form, "MenuRestoreBackup");
    QCOMPARE(answers_.messages.size(), 1);
    QVERIFY(form->port().virtualPort().SentBytes().empty());
  }

  // Nothing is asked while a command waits on the line: the folder dialog
  // and the questions run a loop of their own, and the transfer below would
  // stand still until they were answered.
  void backUpAndRestoreAreRefusedWhileACommandRuns() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kick.wav");
    answers_.savePath = target;
    answers_.folderAnswer = dir.filePath("backup");
    WatchedForm form(answers_.Dialogs(), s9gui::VirtualLine::kPacedVirtualTime);
    Trigger(form, "MenuGetSample");
    // Both commands are tried from within the running receive, where a dialog waiting for its
    // answer would stop the transfer.
    AtPacketToComputer(form, 3, [&] {
      Trigger(form, "MenuBackUpSampler");
      Trigger(form, "MenuRestoreBackup");
    });
    ClickItem(Child<QListWidget>(form, "ListBox1"), 0);

    QCOMPARE(answers_.folderQuestions, 0);
    // One refusal for each command, and no folder dialog was shown before it.
    QCOMPARE(answers_.messages, (QStringList{kBusy, kBusy}));
    QCOMPARE(LogLines(form).back(), "sample saved as: \"" + target + "\"");
    QVERIFY(!QFileInfo::exists(dir.filePath("backup")));
  }

  void aCatalogTimeoutOffersTheOtherRates_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("samplerThere");
    QTest::addColumn<QString>("box");
    QTest::newRow("declined") << false << true << "Can't get catalog!";
    QTest::newRow("found") << true << true << "";
    // A yes to the offer while the sampler stays silent. The box lists the rates in the order they
    // were tried, with the rate in force first.
    QTest::newRow("nothing answers")
        << true << false
        << "Can't get catalog!\nthe sampler did not answer at 38400, 19200, 9600, 57600, 115200, "
           "4800, 2400, 1200, 600 and 300 baud.";
  }

  void aCatalogTimeoutOffersTheOtherRates() {
    QFETCH(bool, yes);
    QFETCH(bool, samplerThere);
    QFETCH(QString, box);
    auto form = MakeForm();
    // The sampler's front panel says 9600 baud while the computer runs at
    // 38400; the virtual S950 stays at its rate, and the search finds it.
    form->port().Open();
    form->port().virtualSampler().SetBaud(9600);
    // The sampler is then silent at each rate, also at the one it is set to, so the search runs
    // through the whole list.
    if (!samplerThere) {
      AddFault(*form, "silence-after:0");
    }
    answers_.answerYes = yes;
    Trigger(*form, "MenuGetCatalog");
    QVERIFY(answers_.messages.size() >= 1);
    QCOMPARE(answers_.messages[0], QString(kRateOffer));
    if (box.isEmpty()) {
      QCOMPARE(answers_.messages.size(), 1);
      QVERIFY(LogLines(*form).contains("the sampler answers at 9600 baud."));
      // The catalog has seven lines, so these are the last seven of the log, after the lines about
      // the search.
      QCOMPARE(LogLines(*form).mid(LogLines(*form).size() - 7), kDemoCatalog);
    } else {
      QCOMPARE(answers_.messages.size(), 2);
      QVERIFY2(answers_.messages[1].startsWith(box), qPrintable(answers_.messages[1]));
    }
    // A rate that was found is kept and shown in the box. After a refused offer or a search
    // without result, the box must be back at 38400.
    QCOMPARE(Child<QComboBox>(*form, "ComboBoxBaudRate")->currentText(),
             QString(box.isEmpty() ? "9600" : "38400"));
    QCOMPARE(form->machine().BusyCount(), 0);
  }
};

// Supplies main(), which creates the QApplication the widgets need and runs the test slots. The
// generated file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
