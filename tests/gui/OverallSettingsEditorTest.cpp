// SPDX-License-Identifier: GPL-3.0-or-later
// The overall settings editor, opened through the main window's "Edit Overall
// Settings" on the built-in virtual S950: what it shows and hints, every field
// edited and sent back inside the message received, the checks that refuse a
// bad entry before anything is sent, a machine that does not answer, a new
// baud rate that moves both ends of the line and the main window's baud box
// (over a MIDI line only the sampler's), the question before edits are
// dropped, and a change of port taking the old sampler's program list away.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <algorithm>
#include <array>

#include "GuiHarness.h"
#include "core/codec/S9utils.h"
#include "core/settings/OverallSettings.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "gui/settings/OverallSettingsForm.h"

namespace {

using Message = std::array<uint8_t, s9::kOverallSettingsLength>;
using s9gui::TFormOverallSettings;

// An overall settings message.
constexpr uint8_t kSettingsFunction = 0x08;

// The second of the two messages a failed first reading leaves behind. The test compares it whole,
// so the wording and the three dots at its end have to match the editor's text.
const char kDefaultsLoaded[] =
    "Defaults loaded. You need to press \"Refresh\" once the machine is connected...";

}  // namespace

class OverallSettingsEditorTest : public QObject {
  Q_OBJECT

 private:
  // Declared before form_ and so destroyed after it. The main window stores values such as "Baud"
  // when it closes, and the temporary store has to be there for that.
  std::unique_ptr<TempSettings> settings_;
  // Gathers the text of dialogs and questions in messages, in the order they come. A question is
  // answered No until a test sets answerYes, which the closing test relies on.
  DialogAnswers answers_;
  // Owns the port and, through it, the virtual sampler, so a reference from Sampler() must not be
  // kept beyond the reset in cleanup().
  std::unique_ptr<TFormMain> form_;

  // The editor as the menu opens it, once its first reading is done. The
  // program list that opens then is closed again unless asked for.
  QPointer<TFormOverallSettings> Open(bool keepListOpen = false) {
    // The result is a QPointer because the window deletes itself on closing. The pointer then
    // turns null, which is how the tests see that the editor has gone.
    QPointer<TFormOverallSettings> editor = OpenFromMenu<TFormOverallSettings>(
        *form_, s9gui::EditorKind::kOverallSettings, s9gui::OverallSettingsEditorFactory(),
        "MenuEditOverallSettings");
    // The settings are read from the event loop once the window is up.
    auto* send = Child<QPushButton>(*editor, "ButtonSend");
    // Reading ends in one of two ways: "Send" comes on, or a message says what went wrong. Waiting
    // for the button alone would run into the timeout with a silent machine and abort the whole
    // test program. qFatal is used as QVERIFY returns without a value, which this function cannot
    // do.
    if (!QTest::qWaitFor([&] { return send->isEnabled() || !answers_.messages.isEmpty(); })) {
      qFatal("the editor neither read the settings nor said why not");
    }
    auto* names = Child<QComboBox>(*editor, "ComboBoxProgNames");
    // An open drop-down list is a popup that takes keyboard and mouse input, so tests that type
    // and click start with it closed.
    if (!keepListOpen && names->view()->isVisible()) {
      names->hidePopup();
    }
    return editor;
  }

  template <typename T>
  T* Control(TFormOverallSettings& editor, const char* name) {
    return Child<T>(editor, name);
  }

  // Looks straight into the machine's memory, without an exchange over the line, so reading it
  // here does not add to the messages counted.
  s9::VirtualSampler& Sampler() { return form_->port().virtualSampler(); }

 private slots:
  // Qt Test calls this before each test function and before each row of a data-driven one. If the
  // check on the settings fails, that test is not run. The settings and the version in them are in
  // place before the main window is made.
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    TempSettings::Put("Version", "Version 2.4");
    // All tests run on one object of this class, so an answerYes or a message left from the test
    // before would otherwise carry over.
    answers_ = DialogAnswers();
    form_ = answers_.MakeForm();
  }

  // Runs after a failed test too. The main window has to go here, because the next init() replaces
  // settings_ first and would take the store away beneath a living window.
  void cleanup() { form_.reset(); }

  void opensAWindowOfItsOwnShowingTheSamplersSettings() {
    // The list is left open for the check at the end of this test; Open() would otherwise have
    // closed it.
    QPointer<TFormOverallSettings> editor = Open(/*keepListOpen=*/true);
    QCOMPARE(editor->windowTitle(), QString("Overall Settings"));
    QVERIFY(editor->isWindow());
    QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
    // Open() also returns when a message appears, so this rules out that way of ending before the
    // fields are compared.
    QCOMPARE(answers_.messages, QStringList());

    auto* names = Control<QComboBox>(*editor, "ComboBoxProgNames");
    QCOMPARE(names->count(), 2);
    QCOMPARE(names->itemText(0), QString("DEMO KIT"));
    QCOMPARE(names->itemText(1), QString("PAD"));
    QCOMPARE(names->currentText(), QString("DEMO KIT"));
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxBaudRate")->currentText(), QString("38400"));
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxMidiExTx")->currentText(), QString("1"));
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxBaseMidiChan")->currentText(), QString("1"));
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxRxSimChan")->currentText(), QString("1"));
    QCOMPARE(Control<QLineEdit>(*editor, "EditRxSimKey")->text(), QString("60"));
    QCOMPARE(Control<QLineEdit>(*editor, "EditRxSimVel")->text(), QString("64"));
    QCOMPARE(Control<QLineEdit>(*editor, "EditPitchWheelRange")->text(), QString("7"));
    QVERIFY(Control<QCheckBox>(*editor, "CheckBoxOmni")->isChecked());
    QVERIFY(!Control<QCheckBox>(*editor, "CheckBoxLoudnessOnMidi7")->isChecked());
    QVERIFY(Control<QRadioButton>(*editor, "RadioRs232")->isChecked());
    // The mode is shown but cannot be changed: the RS232 button is checked, while the disabled
    // group box around it disables its buttons too.
    QVERIFY(!Control<QGroupBox>(*editor, "RadioGroupMidiRs232")->isEnabled());
    QVERIFY(Control<QPushButton>(*editor, "ButtonSend")->isEnabled());
    // With programs in the list, the list opens for the user to pick one.
    QVERIFY(names->view()->isVisible());
    names->hidePopup();
  }

  // The name shows one letter a byte, so that what is shown gives the same
  // bytes back, also when those bytes happen to read as UTF-8.
  void theProgramNameShowsOneLetterAByte() {
    s9::OverallSettings held = Sampler().Settings();
    s9::CopyName("\xC3\xA9T\xC3\xA9", held.programName);
    Sampler().SetSettings(held);
    QPointer<TFormOverallSettings> editor = Open();
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxProgNames")->currentText(),
             QString::fromLatin1("\xC3\xA9T\xC3\xA9"));
  }

  void everyControlHasItsHint_data() {
    // The texts are compared with their line breaks, so a hint wrapped differently fails as well
    // as one worded differently.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    QTest::newRow("program") << "ComboBoxProgNames"
                             << "Selects the current program";
    QTest::newRow("baud rate")
        << "ComboBoxBaudRate"
        << "Sets a new baud-rate at both the machine and in this program\nwhen you click "
           "\"Send\". If you change this and communication\nstops working, you must reset the "
           "baud rate manually at both the\nmachine and in the main window of this program!";
    QTest::newRow("mode") << "RadioGroupMidiRs232"
                          << "This is fixed at RS232 for this app!";
    QTest::newRow("base channel") << "ComboBoxBaseMidiChan"
                                  << "This is the base channel a keygroup midi offset is added to";
    QTest::newRow("simulator channel") << "ComboBoxRxSimChan"
                                       << "Midi simulator receive channel";
    QTest::newRow("pitch wheel") << "EditPitchWheelRange"
                                 << "Range is up/down by the number of semitones entered (0-12)";
    QTest::newRow("controller 7") << "CheckBoxLoudnessOnMidi7"
                                  << "Enable volume control via Midi controller 7 messages";
    QTest::newRow("program change") << "CheckBoxMidiProgChange"
                                    << "Allow midi program (patch-change)";
  }
  void everyControlHasItsHint() {
    QFETCH(QString, control);
    QFETCH(QString, hint);
    QPointer<TFormOverallSettings> editor = Open();
    // Looked up as a plain QWidget, since the rows name combo boxes, line edits, check boxes and a
    // group box, and a tool tip belongs to the base class.
    auto* widget = editor->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->toolTip(), hint);
  }

  void editedSettingsGoBackInTheMessageReceived() {
    const Message before = Sampler().SettingsMessage();
    QPointer<TFormOverallSettings> editor = Open();
    Control<QComboBox>(*editor, "ComboBoxProgNames")->setEditText("PAD");
    Control<QComboBox>(*editor, "ComboBoxMidiExTx")->setCurrentText("16");
    Control<QComboBox>(*editor, "ComboBoxBaseMidiChan")->setCurrentText("4");
    Control<QComboBox>(*editor, "ComboBoxRxSimChan")->setCurrentText("16");
    auto* key = Control<QLineEdit>(*editor, "EditRxSimKey");
    key->selectAll();
    QTest::keyClicks(key, "36");
    Control<QLineEdit>(*editor, "EditRxSimVel")->setText("127");
    Control<QLineEdit>(*editor, "EditPitchWheelRange")->setText("2");
    Control<QCheckBox>(*editor, "CheckBoxOmni")->setChecked(false);
    Control<QCheckBox>(*editor, "CheckBoxLoudnessOnMidi7")->setChecked(true);
    Control<QCheckBox>(*editor, "CheckBoxMidiProgChange")->setChecked(true);
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonSend"), Qt::LeftButton);

    QCOMPARE(answers_.messages, QStringList());
    QCOMPARE(MessagesSent(*form_, kSettingsFunction), 1);
    // Said in the log and in the window's status bar.
    QCOMPARE(Control<QLabel>(*editor, "LabelStatus")->text(),
             QString("Settings sent to the sampler"));
    QCOMPARE(LogLines(*form_).back(), QString("Settings sent to the sampler"));
    const s9::OverallSettings held = Sampler().Settings();
    QCOMPARE(QString::fromStdString(std::string(s9::NameText(held.programName))), QString("PAD"));
    QCOMPARE(int{held.exclusiveChannel}, 15);
    QCOMPARE(int{held.baseChannel}, 3);
    QCOMPARE(int{held.simChannel}, 16);
    QCOMPARE(int{held.simKey}, 36);
    QCOMPARE(int{held.simVelocity}, 127);
    QCOMPARE(int{held.pitchWheelRange}, 2);
    QVERIFY(!held.omni);
    QVERIFY(held.loudnessOnController7);
    QVERIFY(held.rs232Mode);
    QCOMPARE(held.baudRate, 38400u);
    // The demo machine holds values in the bytes nobody interprets.
    const Message after = Sampler().SettingsMessage();
    for (const std::size_t i : {27, 29, 41, 59, 67, 83}) {
      QVERIFY(before[i] != 0);
      QCOMPARE(int{after[i]}, int{before[i]});
    }
    QCOMPARE(form_->machine().Baud(), 38400);
  }

  void closingAsksOnlyWhenTheSettingsDifferFromWhatWasReadOrSent() {
    // Unchanged (a leading zero is no edit): it closes without asking.
    QPointer<TFormOverallSettings> editor = Open();
    // "07" differs from "7" as text but is the same number, so this closes without a question only
    // if the values are compared and not the characters.
    Control<QLineEdit>(*editor, "EditPitchWheelRange")->setText("07");
    Control<QPushButton>(*editor, "ButtonClose")->click();
    // A window with WA_DeleteOnClose is deleted later, from the event loop. QTRY_VERIFY keeps the
    // loop running until the pointer turns null, where a plain QVERIFY would look too early.
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(answers_.messages, QStringList());

    editor = Open();
    Control<QLineEdit>(*editor, "EditRxSimKey")->setText("61");
    Control<QPushButton>(*editor, "ButtonClose")->click();
    QCOMPARE(answers_.messages, QStringList{"Discard changes?"});
    // Lets the event loop run once, so that a deletion already queued would happen now. Only then
    // does a pointer that is not null prove that No kept the window.
    QTest::qWait(0);
    QVERIFY(!editor.isNull() && editor->isVisible());

    // Sent, the edits are what the sampler holds.
    answers_.messages.clear();
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonSend"), Qt::LeftButton);
    QCOMPARE(int{Sampler().Settings().simKey}, 61);
    Control<QPushButton>(*editor, "ButtonClose")->click();
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(answers_.messages, QStringList());

    // Yes lets the edits go.
    editor = Open();
    // Toggling gives a difference whichever state was read, and so does not depend on the
    // machine's setting.
    Control<QCheckBox>(*editor, "CheckBoxOmni")->toggle();
    answers_.answerYes = true;
    Control<QPushButton>(*editor, "ButtonClose")->click();
    QCOMPARE(answers_.messages, QStringList{"Discard changes?"});
    QTRY_VERIFY(editor.isNull());
    // The count covers all three editors of this test. The one message is the sent key 61; the
    // dropped Omni edit added none.
    QCOMPARE(MessagesSent(*form_, kSettingsFunction), 1);
  }

  void badEntryIsRefusedWithItsMessageAndNothingIsSent_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    QTest::newRow("key 128") << "EditRxSimKey"
                             << "128"
                             << "Invalid entry. Reception simulator key is 0-127!";
    QTest::newRow("pitch wheel 13") << "EditPitchWheelRange"
                                    << "13"
                                    << "Invalid entry. Pitch wheel range is 0-12!";
    QTest::newRow("no name") << "ComboBoxProgNames"
                             << "   "
                             << "Name must be 1-10 ASCII characters!";
    QTest::newRow("a letter with no byte") << "ComboBoxProgNames" << QString::fromUtf8("\u03A9 PAD")
                                           << "Name must be 1-10 ASCII characters!";
    QTest::newRow("channel 0") << "ComboBoxMidiExTx"
                               << "0"
                               << "Invalid entry. Midi number is 1-16!";
    QTest::newRow("rate as text") << "ComboBoxBaudRate"
                                  << "fast"
                                  << "Invalid entry. Baud rate is 300-115200!";
  }
  void badEntryIsRefusedWithItsMessageAndNothingIsSent() {
    QFETCH(QString, control);
    QFETCH(QString, entry);
    QFETCH(QString, message);
    const Message before = Sampler().SettingsMessage();
    QPointer<TFormOverallSettings> editor = Open();
    QWidget* widget = editor->findChild<QWidget*>(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(entry);
      // Enter in a field sends, as "Send" is the default button.
      QTest::keyClick(edit, Qt::Key_Return);
    } else {
      auto* box = qobject_cast<QComboBox*>(widget);
      box->setEditText(entry);
      QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
    QCOMPARE(answers_.messages.join("|"), message);
    QWidget* focus = editor->focusWidget();
    QVERIFY(focus == widget || (focus != nullptr && focus->parent() == widget));
    QCOMPARE(MessagesSent(*form_, kSettingsFunction), 0);
    QCOMPARE(Sampler().SettingsMessage(), before);
    QCOMPARE(Control<QLabel>(*editor, "LabelStatus")->text(), QString());
  }

  void machineOffShowsTheDefaultsUntilARefreshSucceeds() {
    // Added before the editor opens, because it starts reading as soon as its window is up.
    Sampler().AddFault({s9::FaultKind::kSilenceAfter, 0, 0});
    QPointer<TFormOverallSettings> editor = Open();
    QCOMPARE(answers_.messages, (QStringList{"Timeout receiving catalog!", kDefaultsLoaded}));
    auto* send = Control<QPushButton>(*editor, "ButtonSend");
    QVERIFY(!send->isEnabled());
    // The name is what tells the defaults from a real reading. Key 60, pitch wheel range 7 and
    // 38400 baud are also what the demo machine holds, so those fields look the same either way.
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxProgNames")->currentText(),
             QString("DEFAULT PR"));
    QCOMPARE(Control<QLineEdit>(*editor, "EditRxSimKey")->text(), QString("60"));
    QCOMPARE(Control<QLineEdit>(*editor, "EditPitchWheelRange")->text(), QString("7"));
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxBaudRate")->currentText(), QString("38400"));
    // Enter does not send defaults in place of what the machine holds.
    QTest::keyClick(Control<QLineEdit>(*editor, "EditRxSimKey"), Qt::Key_Return);
    QCOMPARE(MessagesSent(*form_, kSettingsFunction), 0);

    // Switched on: "Refresh" reads the machine and allows sending.
    Sampler().ClearFaults();
    // Cleared so that the empty list below speaks for "Refresh" alone and not for the failed first
    // reading.
    answers_.messages.clear();
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonRefresh"), Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    QVERIFY(send->isEnabled());
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxProgNames")->currentText(), QString("DEMO KIT"));
  }

  // Once another port is in force the program list is another sampler's: it
  // goes, the name stays, and the status bar says whose settings are shown.
  void aChangeOfPortTakesTheOldSamplersProgramsAway() {
    FakeMidiLine line;
    form_->port().SetMidiOpener(line.Opener());
    QPointer<TFormOverallSettings> editor = Open();
    auto* names = Control<QComboBox>(*editor, "ComboBoxProgNames");
    QCOMPARE(names->count(), 2);
    answers_.portAnswer = s9gui::PortChoice::Midi("hw:1,0,0", 1);
    Child<QAction>(*form_, "MenuChangeComPort")->trigger();
    QCOMPARE(names->count(), 0);
    QCOMPARE(names->currentText(), QString("DEMO KIT"));
    QCOMPARE(Control<QLabel>(*editor, "LabelStatus")->text(),
             QString("Another port is in use: these are the settings read before; \"Refresh\" "
                     "reads its sampler's"));
    QVERIFY(answers_.messages.isEmpty());
    // No edit was made.
    editor->close();
    QTRY_VERIFY(editor.isNull());
    QVERIFY(answers_.messages.isEmpty());
  }

  void newRateMovesTheSamplerThePortAndTheBaudBox_data() {
    QTest::addColumn<QString>("rate");
    QTest::newRow("57600") << "57600";
    QTest::newRow("31250, not in the list") << "31250";
  }
  void newRateMovesTheSamplerThePortAndTheBaudBox() {
    QFETCH(QString, rate);
    QPointer<TFormOverallSettings> editor = Open();
    Control<QComboBox>(*editor, "ComboBoxBaudRate")->setEditText(rate);
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonSend"), Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    QCOMPARE(Sampler().Baud(), rate.toUInt());
    QCOMPARE(form_->machine().Baud(), rate.toInt());
    QCOMPARE(form_->port().Settings().baud, rate.toInt());
    QCOMPARE(Child<QComboBox>(*form_, "ComboBoxBaudRate")->currentText(), rate);

    // The link works at the new rate.
    Child<QAction>(*form_, "MenuGetCatalog")->trigger();
    QVERIFY(LogLines(*form_).contains("0:\"KICK\""));
    QCOMPARE(answers_.messages, QStringList());

    // The main window keeps the rate with its settings.
    editor->close();
    form_->close();
    QCOMPARE(TempSettings::Store().value("Baud").toInt(), rate.toInt());
  }

  // Over a MIDI line the rate is the sampler's RS-232 port's: it is sent, the
  // line and the main window's baud box stay at MIDI's rate, and the log says so.
  void overAMidiLineANewRateIsTheSamplersAlone() {
    FakeMidiLine line;
    form_->port().SetMidiOpener(line.Opener());
    answers_.portAnswer = s9gui::PortChoice::Midi("jack:s9link-sim", 1);
    QPointer<TFormOverallSettings> editor = Open();
    auto* rate = Control<QComboBox>(*editor, "ComboBoxBaudRate");
    QCOMPARE(rate->toolTip(),
             QString("Sets the sampler's RS-232 baud rate when you click \"Send\".\nThe MIDI line "
                     "this program uses stays at 31250 baud."));
    rate->setEditText("57600");
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonSend"), Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    QCOMPARE(s9::MessageBaud(line.sampler.SettingsMessage()), 57600);
    QCOMPARE(form_->machine().Baud(), 31250);
    QCOMPARE(form_->port().Baud(), 31250);
    QCOMPARE(Child<QComboBox>(*form_, "ComboBoxBaudRate")->currentText(),
             QString("MIDI (31250 baud)"));
    const QString said =
        "The sampler's RS-232 rate is set to 57600 baud; the MIDI line stays at 31250 baud.";
    QCOMPARE(LogLines(*form_).count(said), 1);

    // Sent again at the rate it has, there is nothing to say.
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonSend"), Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    QCOMPARE(LogLines(*form_).count(said), 1);

    // The main window keeps the serial rate it had, not MIDI's.
    editor->close();
    form_->close();
    QCOMPARE(TempSettings::Store().value("Baud").toInt(), 38400);
    form_.reset();
  }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(OverallSettingsEditorTest)
#include "OverallSettingsEditorTest.moc"
