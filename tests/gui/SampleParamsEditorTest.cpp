// SPDX-License-Identifier: GPL-3.0-or-later
// The sample parameter editor, opened through the main window's "Edit Sample
// Parameters" on the built-in virtual S950: what it shows when it opens, the
// track bars and up-downs moving in step under the coupling rules, a marker
// dragged in the waveform, points typed into their boxes, a send that the
// sampler then holds (a one-shot sample without a loop too), a refused field,
// a .aki file edited in place, what "Play" says without sound, the
// question before edits are dropped, and a change of port taking the old
// sampler's samples from the list.
#include <QAbstractItemView>
#include <QAction>
#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include "GuiHarness.h"
#include "core/codec/LittleEndian.h"
#include "core/codec/S9utils.h"
#include "core/formats/AkiFile.h"
#include "core/sound/Waveform.h"
#include "gui/sample/SampParmsForm.h"
#include "gui/sample/WaveformView.h"

namespace {

using s9gui::TFormEditSampParms;
constexpr int kKick = 0;
constexpr int kSawLoop = 1;
// A sample header message.
constexpr uint8_t kSampleHeaderFunction = 0x0A;

}  // namespace

class SampleParamsEditorTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempSettings> settings_;
  DialogAnswers answers_;
  bool yes_ = false;
  QStringList questions_;
  std::unique_ptr<TFormMain> form_;

  // The editor as the menu opens it, once it has loaded the first sample.
  QPointer<TFormEditSampParms> Open() {
    QPointer<TFormEditSampParms> editor = OpenFromMenu<TFormEditSampParms>(
        *form_, s9gui::EditorKind::kSampleParameters, s9gui::SampleParamsEditorFactory(),
        "MenuEditSampleParameters");
    auto* send = Child<QPushButton>(*editor, "ButtonSendOrSave");
    if (!QTest::qWaitFor([&] { return send->isEnabled() || !answers_.messages.isEmpty(); })) {
      qFatal("the editor neither loaded a sample nor said why not");
    }
    Child<QComboBox>(*editor, "ComboBoxSampNames")->hidePopup();
    return editor;
  }

  // Picks a sample in the list as the user does, and waits for it to load.
  void Select(TFormEditSampParms& editor, int item) {
    auto* names = Child<QComboBox>(editor, "ComboBoxSampNames");
    names->setCurrentIndex(item);
    emit names->activated(item);
    QTRY_COMPARE(Child<QLabel>(editor, "LabelSampleLength")->text(),
                 QString("Sample Length: %1").arg(Sampler().FindSample(item)->parms.length));
  }

  void ShowWaveform(TFormEditSampParms& editor) {
    auto* show = Child<QPushButton>(editor, "ButtonShowWaveform");
    QVERIFY(show->isEnabled());
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(!show->isEnabled());  // the words are kept: no second dump
  }

  template <typename T>
  T* Control(TFormEditSampParms& editor, const char* name) {
    return Child<T>(editor, name);
  }

  s9::VirtualSampler& Sampler() { return form_->port().virtualSampler(); }

  // Half a second after a send the sample is loaded again, and the list of
  // samples drops down.
  void WaitForReload(TFormEditSampParms& editor) {
    auto* names = Child<QComboBox>(editor, "ComboBoxSampNames");
    QTRY_VERIFY(names->view()->isVisible());
    names->hidePopup();
  }

  // The sample as the sampler holds it: named `name`, and otherwise `given`.
  void ExpectHeld(int number, const char* name, const s9::SampParms& given) {
    s9::SampParms held = Sampler().FindSample(number)->parms;
    QCOMPARE(QString::fromLatin1(s9::NameText(held.name)), QString(name));
    held.name = given.name;  // the sampler keeps the padding's blanks behind the name
    QCOMPARE(held, given);
  }

  // A .aki file of the sampler's SAW LOOP, in 12 bits; its bytes.
  std::vector<uint8_t> WriteAki(const QString& path) {
    s9::SampParms parms = Sampler().FindSample(kSawLoop)->parms;
    parms.bitsPerWord = 12;
    std::vector<uint8_t> bytes(s9::kAkiHeaderLength);
    s9::PutLE32(s9::AkiMagic, bytes.data());
    s9::SampParmsToBytes(parms, std::span(bytes).subspan<4, s9::kSampParmsSize>());
    for (const int16_t word : Sampler().FindSample(kSawLoop)->words) {
      bytes.push_back(static_cast<uint8_t>(word));
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(word) >> 8));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      qFatal("cannot write %s", qPrintable(path));
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return bytes;
  }

  // Track bar and up-down values of the three points.
  QList<int> Points(TFormEditSampParms& editor) {
    QList<int> values;
    for (const char* name :
         {"TBStart", "UpDownStart", "TBEnd", "UpDownEnd", "TBLoop", "UpDownLoop"}) {
      auto* widget = editor.findChild<QWidget*>(name);
      if (auto* bar = qobject_cast<QSlider*>(widget)) {
        values << bar->value();
      } else {
        values << qobject_cast<QSpinBox*>(widget)->value();
      }
    }
    return values;
  }

 private slots:
  void init() {
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->IsValid());
    TempSettings::Put("Version", "Version 2.4");
    answers_ = DialogAnswers();
    yes_ = false;
    questions_.clear();
    PromptHooks hooks = answers_.Dialogs();
    hooks.yesNo = [this](const QString&, const QString& text) {
      questions_ << text;
      return yes_;
    };
    form_ = std::make_unique<TFormMain>(hooks, s9gui::VirtualLine::kInstant);
  }

  void cleanup() { form_.reset(); }

  void opensAWindowOfItsOwnWithTheFirstSampleLoaded() {
    QPointer<TFormEditSampParms> editor = Open();
    QCOMPARE(editor->windowTitle(), QString("Edit Sample Parameters"));
    QVERIFY(editor->isWindow());
    QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(answers_.messages, QStringList());

    auto* names = Control<QComboBox>(*editor, "ComboBoxSampNames");
    QCOMPARE(names->count(), 3);
    QCOMPARE(names->itemText(1), QString("SAW LOOP"));
    QCOMPARE(names->currentText(), QString("KICK"));
    QCOMPARE(Control<QPushButton>(*editor, "ButtonSendOrSave")->text(), QString("Send To Machine"));
    QVERIFY(Child<QAction>(*editor, "MenuSave")->isEnabled());
    QCOMPARE(Child<QAction>(*editor, "MenuSave")->shortcut(), QKeySequence("Ctrl+F3"));
    QCOMPARE(Child<QAction>(*editor, "MenuLoadFromAkiFile")->shortcut(), QKeySequence("Ctrl+F2"));
    // The keys other programs use for saving and opening, beside the window's own.
    QCOMPARE(Child<QAction>(*editor, "MenuSave")->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+F3"), QKeySequence("Ctrl+S")}));
    QCOMPARE(Child<QAction>(*editor, "MenuLoadFromAkiFile")->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+F2"), QKeySequence("Ctrl+O")}));
    QCOMPARE(Control<QLineEdit>(*editor, "EditNominalPitch")->text(), QString("+3C"));
    QCOMPARE(Control<QLineEdit>(*editor, "EditFinePitch")->text(), QString("0"));
    QCOMPARE(Control<QLineEdit>(*editor, "EditLoudness")->text(), QString("0"));
    QVERIFY(Control<QRadioButton>(*editor, "RadioOneShot")->isChecked());
    QVERIFY(Control<QRadioButton>(*editor, "RadioNormal")->isChecked());
    QCOMPARE(Control<QLabel>(*editor, "LabelSampleRate")->text(), QString("Sample Rate: 22050 Hz"));
    QCOMPARE(Control<QLabel>(*editor, "LabelSampleLength")->text(), QString("Sample Length: 4410"));
    // 45351 ns a word, end point 4409.
    QCOMPARE(Control<QLabel>(*editor, "LabelSampleTime")->text(), QString("Time (mS): 199.952559"));
    QCOMPARE(Control<QLabel>(*editor, "LabelEndTime")->text(), QString("199.952559"));
    QCOMPARE(Points(*editor), (QList<int>{0, 0, 4409, 4409, 4409, 4409}));
    QCOMPARE(Control<QLabel>(*editor, "LabelLoopLength")->text(), QString("0"));
    // The main window's log lists the record in full.
    const QStringList log = LogLines(*form_);
    QVERIFY(log.contains("sample name: \"KICK\""));
    QVERIFY(log.contains("Undefined Parameters: [saved in .aki file]"));
  }

  // The record's listing starts the main window's log afresh, but the names in
  // its list pane stay: they are what the user clicks next to receive a sample.
  void loadedRecordEmptiesTheLogButNotTheListPane() {
    Child<QAction>(*form_, "MenuGetSample")->trigger();
    auto* list = Child<QListWidget>(*form_, "ListBox1");
    const int listed = list->count();
    QVERIFY(listed > 0);
    const QString hint = LogLines(*form_).back();

    QPointer<TFormEditSampParms> editor = Open();
    QCOMPARE(list->count(), listed);
    const QStringList log = LogLines(*form_);
    // A pane just emptied has no line to put the record's opening blank line
    // after, so the record starts at the top.
    QCOMPARE(log.mid(0, 2), (QStringList{"Sample Parameters:", "sample name: \"KICK\""}));
    QVERIFY(!log.contains(hint));
  }

  void trackBarsAndUpDownsMoveInStep() {
    QPointer<TFormEditSampParms> editor = Open();
    Select(*editor, kSawLoop);  // 8000 words, loop point 4799
    QCOMPARE(Points(*editor), (QList<int>{0, 0, 7999, 7999, 4799, 4799}));

    // The end dragged below the loop point takes the loop point along.
    Control<QSlider>(*editor, "TBEnd")->setValue(3000);
    QCOMPARE(Points(*editor), (QList<int>{0, 0, 3000, 3000, 3000, 3000}));
    // An up-down step moves its track bar.
    Control<QSpinBox>(*editor, "UpDownLoop")->stepBy(-1);
    QCOMPARE(Points(*editor), (QList<int>{0, 0, 3000, 3000, 2999, 2999}));
    QCOMPARE(Control<QLabel>(*editor, "LabelLoopLength")->text(), QString("1"));
    QCOMPARE(Control<QLabel>(*editor, "LabelLoopTime")->text(), QString("0.03125"));
    // The start pushed above the end pushes the end and the loop point.
    Control<QSpinBox>(*editor, "UpDownStart")->setValue(5000);
    QCOMPARE(Points(*editor), (QList<int>{5000, 5000, 5000, 5000, 5000, 5000}));
    QCOMPARE(Control<QLabel>(*editor, "LabelStartTime")->text(), QString("156.25"));
  }

  void typedPointsAreTakenOnEnterOrLeavingTheBox() {
    QPointer<TFormEditSampParms> editor = Open();
    Select(*editor, kSawLoop);  // 8000 words, loop point 4799
    QApplication::setActiveWindow(editor);
    QVERIFY(QTest::qWaitForWindowActive(editor));
    auto* end = Control<QSpinBox>(*editor, "UpDownEnd");
    end->setFocus();
    QTest::keyClick(end, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(end, "3000");
    // Not at each digit: the other points are not dragged to 3, 30 and 300.
    QCOMPARE(Points(*editor), (QList<int>{0, 0, 7999, 7999, 4799, 4799}));
    QTest::keyClick(end, Qt::Key_Return);
    // The end typed below the loop point takes the loop point along.
    QCOMPARE(Points(*editor), (QList<int>{0, 0, 3000, 3000, 3000, 3000}));

    // Backspace, and leaving the box.
    auto* loop = Control<QSpinBox>(*editor, "UpDownLoop");
    loop->setFocus();
    QTest::keyClick(loop, Qt::Key_End);
    QTest::keyClick(loop, Qt::Key_Backspace);
    QCOMPARE(loop->text(), QString("300"));
    Control<QLineEdit>(*editor, "EditLoudness")->setFocus();
    QCOMPARE(Points(*editor), (QList<int>{0, 0, 3000, 3000, 300, 300}));
    QCOMPARE(Control<QLabel>(*editor, "LabelLoopLength")->text(), QString("2700"));

    // A start typed above the end pushes the end and the loop point.
    auto* start = Control<QSpinBox>(*editor, "UpDownStart");
    start->setFocus();
    QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(start, "3500");
    QTest::keyClick(start, Qt::Key_Enter);
    QCOMPARE(Points(*editor), (QList<int>{3500, 3500, 3500, 3500, 3500, 3500}));

    // A number typed and sent at once (Ctrl+F3 moves no focus) is the one sent.
    start->setFocus();
    QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(start, "100");
    loop->setFocus();
    QTest::keyClick(loop, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(loop, "2500");
    QTest::keyClick(loop, Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(answers_.messages, QStringList());
    const s9::SampParms held = Sampler().FindSample(kSawLoop)->parms;
    QCOMPARE(held.start, 100u);
    QCOMPARE(held.end, 3500u);
    QCOMPARE(held.loopLength, 1000u);
  }

  void markerDraggedInTheWaveformMovesItsTrackBar() {
    QPointer<TFormEditSampParms> editor = Open();
    Select(*editor, kSawLoop);
    ShowWaveform(*editor);
    auto* view = editor->findChild<s9gui::WaveformView*>();
    QVERIFY(view != nullptr);
    QVERIFY(!view->Summary().empty() || view->grab().width() > 0);

    const int y = view->height() / 2;
    const int endX = view->XOfWord(7999);
    const int toX = view->width() / 4;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(endX, y));
    QTest::mouseMove(view, QPoint(toX, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(toX, y));
    const int word =
        static_cast<int>(std::llround(view->FirstWord() + toX * view->WordsPerPixel()));
    QCOMPARE(Control<QSlider>(*editor, "TBEnd")->value(), word);
    QCOMPARE(Control<QSpinBox>(*editor, "UpDownEnd")->value(), word);
    // The loop point was beyond it, so it came along.
    QCOMPARE(Control<QSlider>(*editor, "TBLoop")->value(), word);

    // Snapped, the loop point lands where the wave crosses zero.
    Control<QCheckBox>(*editor, "CheckBoxSnapToZero")->setChecked(true);
    Control<QSlider>(*editor, "TBEnd")->setValue(7999);
    const int loopX = view->XOfWord(Control<QSlider>(*editor, "TBLoop")->value());
    const int dropX = view->width() / 2 + 3;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(loopX, y));
    QTest::mouseMove(view, QPoint(dropX, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(dropX, y));
    const int loop = Control<QSlider>(*editor, "TBLoop")->value();
    const std::vector<int16_t>& words = Sampler().FindSample(kSawLoop)->words;
    QVERIFY(loop > 0 && (words[loop - 1] < 0) != (words[loop] < 0));
  }

  void sendChangesTheSampleAndShowsWhatTheSamplerThenHolds() {
    QPointer<TFormEditSampParms> editor = Open();
    Select(*editor, kSawLoop);
    const s9::SampParms before = Sampler().FindSample(kSawLoop)->parms;
    Control<QComboBox>(*editor, "ComboBoxSampNames")->setEditText("SAW 2  ");
    Control<QLineEdit>(*editor, "EditNominalPitch")->setText("+3C");
    Control<QLineEdit>(*editor, "EditFinePitch")->setText("-15");
    Control<QLineEdit>(*editor, "EditLoudness")->setText("12");
    Control<QRadioButton>(*editor, "RadioAlternating")->setChecked(true);
    Control<QRadioButton>(*editor, "RadioReversed")->setChecked(true);
    Control<QSlider>(*editor, "TBLoop")->setValue(6000);
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonSendOrSave"), Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 1);

    const s9::SampParms held = Sampler().FindSample(kSawLoop)->parms;
    QCOMPARE(QString::fromLatin1(s9::NameText(held.name)), QString("SAW 2"));
    QCOMPARE(int{held.pitch}, 59 * 16 + 1);
    QCOMPARE(held.loudnessOffset, 12);
    QCOMPARE(held.loopLength, 1999u);
    QCOMPARE(held.loopingMode, s9::kLoopAlternating);
    QCOMPARE(int{held.flags}, int{s9::kFlagReverse});
    QCOMPARE(held.undefinedDD_27, before.undefinedDD_27);
    QCOMPARE(held.reservedDW_87, before.reservedDW_87);

    // Half a second later the sample is loaded again as the sampler holds it.
    auto* names = Control<QComboBox>(*editor, "ComboBoxSampNames");
    QCOMPARE(names->itemText(1), QString("SAW 2"));
    QTRY_COMPARE(Control<QLineEdit>(*editor, "EditNominalPitch")->text(), QString("+2B"));
    names->hidePopup();
    QCOMPARE(Control<QLineEdit>(*editor, "EditFinePitch")->text(), QString("1"));
    QCOMPARE(names->currentText(), QString("SAW 2"));
    QVERIFY(Control<QPushButton>(*editor, "ButtonSendOrSave")->isEnabled());
  }

  // The sampler holds KICK as a one-shot sample without a loop (0 words).
  void oneShotWithoutLoopIsSentBackAndRenamed() {
    QPointer<TFormEditSampParms> editor = Open();
    const s9::SampParms given = Sampler().FindSample(kKick)->parms;
    QCOMPARE(given.loopLength, 0u);
    auto* send = Control<QPushButton>(*editor, "ButtonSendOrSave");
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 1);
    ExpectHeld(kKick, "KICK", given);
    QVERIFY(!QTest::currentTestFailed());

    WaitForReload(*editor);
    Control<QComboBox>(*editor, "ComboBoxSampNames")->setEditText("KICK3");
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    ExpectHeld(kKick, "KICK3", given);
    QVERIFY(!QTest::currentTestFailed());

    // Made looping, the loop of no words is refused.
    WaitForReload(*editor);
    Control<QRadioButton>(*editor, "RadioLooping")->setChecked(true);
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList{"Loop length must be 5 to 4409!"});
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 2);
  }

  void closingAsksOnlyWhenTheFieldsDifferFromWhatWasLoadedOrSent() {
    // Unchanged: it closes without asking.
    QPointer<TFormEditSampParms> editor = Open();
    Control<QLineEdit>(*editor, "EditNominalPitch")->setText("60");  // +3C, as shown
    editor->close();
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(questions_, QStringList());

    editor = Open();
    Control<QLineEdit>(*editor, "EditLoudness")->setText("9");
    editor->close();
    QCOMPARE(questions_, QStringList{"Discard changes?"});
    QTest::qWait(0);
    QVERIFY(!editor.isNull() && editor->isVisible());

    // Sent, the edits are what the sampler holds.
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonSendOrSave"), Qt::LeftButton);
    QCOMPARE(Sampler().FindSample(kKick)->parms.loudnessOffset, 9);
    questions_.clear();
    editor->close();
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(questions_, QStringList());

    // A point typed counts, entered or not; Yes lets it go.
    editor = Open();
    Control<QLineEdit>(*editor, "EditEnd")->setText("4000");
    yes_ = true;
    editor->close();
    QCOMPARE(questions_, QStringList{"Discard changes?"});
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 1);
  }

  // Another sample replacing the one being edited asks first, as closing the
  // window does; No keeps the edits, the name typed and the sample chosen.
  void anotherSampleAsksBeforeTheEditsGo_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("loadedName");
    QTest::newRow("a sample chosen in the list") << "list"
                                                 << "SAW LOOP";
    QTest::newRow("Refresh Samples List") << "refresh"
                                          << "KICK";
    QTest::newRow("Load from .aki file (Ctrl+F2)") << "file"
                                                   << "SAW LOOP";
  }

  void anotherSampleAsksBeforeTheEditsGo() {
    QFETCH(QString, way);
    QFETCH(QString, loadedName);
    QTemporaryDir dir;
    const QString path = dir.filePath("saw.aki");
    WriteAki(path);
    answers_.openPaths = QStringList{path};
    QPointer<TFormEditSampParms> editor = Open();
    auto* names = Control<QComboBox>(*editor, "ComboBoxSampNames");
    auto* loudness = Control<QLineEdit>(*editor, "EditLoudness");
    QApplication::setActiveWindow(editor);
    names->lineEdit()->selectAll();
    QTest::keyClicks(names->lineEdit(), "BIG KICK");
    loudness->setText("9");
    const auto load = [&] {
      if (way == "list") {
        names->setCurrentIndex(kSawLoop);
        emit names->activated(kSawLoop);
      } else if (way == "refresh") {
        QTest::mouseClick(Control<QPushButton>(*editor, "ButtonRefreshSamplesList"),
                          Qt::LeftButton);
      } else {
        Child<QAction>(*editor, "MenuLoadFromAkiFile")->trigger();
      }
    };

    load();
    QCOMPARE(questions_, QStringList{"Discard changes?"});
    QTest::qWait(700);  // nothing is loaded meanwhile
    names->hidePopup();
    QCOMPARE(loudness->text(), QString("9"));
    QCOMPARE(names->currentText(), QString("BIG KICK"));
    QCOMPARE(names->currentIndex(), kKick);
    QCOMPARE(Control<QLabel>(*editor, "LabelSampleLength")->text(), QString("Sample Length: 4410"));
    // A send after No sends the edits to the sample shown.
    QCOMPARE(Control<QPushButton>(*editor, "ButtonSendOrSave")->text(), QString("Send To Machine"));

    questions_.clear();
    yes_ = true;
    load();
    QCOMPARE(questions_, QStringList{"Discard changes?"});
    QTRY_COMPARE(loudness->text(), QString("0"));
    QTRY_COMPARE(names->currentText(), loadedName);
    names->hidePopup();
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 0);
  }

  // The status bar tells what the last send did, and nothing after another
  // sample was chosen.
  // The list holds the sampler's samples by their numbers, and the sample
  // shown is one of them. Once another port is in force they are another
  // sampler's: the list goes, the sample shown can no longer be sent nor its
  // waveform received (the number would reach the new sampler's sample), and
  // the words received from the old sampler are not shown for the new one's
  // sample of that number. The fields stay, edits and all.
  void aChangeOfPortTakesTheOldSamplersSamplesAway() {
    FakeMidiLine line;
    // The new sampler's first sample: as long as the old one's, another sound.
    s9::VirtualSampler::Sample bass = *line.sampler.FindSample(kKick);
    s9::CopyName("BASS", bass.parms.name);
    for (int16_t& word : bass.words) {
      word = static_cast<int16_t>(word / 2);
    }
    QVERIFY(line.sampler.SetSample(kKick, bass.parms, bass.words));
    int heard = 0;
    line.sampler.SetObserver([&](s9::MessageDirection direction, std::span<const uint8_t>) {
      heard += direction == s9::MessageDirection::kFromComputer ? 1 : 0;
    });
    form_->port().SetMidiOpener(line.Opener());
    QPointer<TFormEditSampParms> editor = Open();
    ShowWaveform(*editor);
    auto* names = Control<QComboBox>(*editor, "ComboBoxSampNames");
    auto* send = Control<QPushButton>(*editor, "ButtonSendOrSave");
    auto* show = Control<QPushButton>(*editor, "ButtonShowWaveform");
    auto* loudness = Control<QLineEdit>(*editor, "EditLoudness");
    QCOMPARE(names->count(), 3);
    loudness->setText("9");

    answers_.portAnswer = s9gui::PortChoice::Midi("hw:1,0,0", 1);
    Child<QAction>(*form_, "MenuChangeComPort")->trigger();
    QCOMPARE(names->count(), 0);
    QCOMPARE(names->currentText(), QString("KICK"));
    QCOMPARE(loudness->text(), QString("9"));
    QVERIFY(!send->isEnabled());
    QVERIFY(!Child<QAction>(*editor, "MenuSave")->isEnabled());
    QVERIFY(!show->isEnabled());
    QCOMPARE(Control<QLabel>(*editor, "LabelStatus")->text(),
             QString("Another port is in use: \"Refresh Samples List\" lists its sampler's "
                     "samples."));
    QTest::keyClick(loudness, Qt::Key_Return);  // Enter sends nothing either
    QTest::qWait(700);                          // and nothing is loaded
    QCOMPARE(heard, 0);
    QVERIFY(answers_.messages.isEmpty());

    // Refreshed, once the edit may go: the new sampler's samples, its first
    // loaded, and its words are still to be received.
    yes_ = true;
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonRefreshSamplesList"), Qt::LeftButton);
    QCOMPARE(questions_, QStringList{"Discard changes?"});
    QCOMPARE(names->itemText(kKick), QString("BASS"));
    QTRY_COMPARE(loudness->text(), QString("0"));
    names->hidePopup();
    QCOMPARE(names->currentText(), QString("BASS"));
    QVERIFY(send->isEnabled());
    ShowWaveform(*editor);
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 0);
  }

  void theStatusSaysWhatTheLastSendDid() {
    QPointer<TFormEditSampParms> editor = Open();
    auto* status = Control<QLabel>(*editor, "LabelStatus");
    auto* send = Control<QPushButton>(*editor, "ButtonSendOrSave");
    auto* loudness = Control<QLineEdit>(*editor, "EditLoudness");
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(status->text(), QString("Sent to the machine."));
    WaitForReload(*editor);
    QCOMPARE(status->text(), QString("Sent to the machine."));

    loudness->setText("abc");
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList{"Loudness is +/- 50!"});
    QCOMPARE(status->text(), QString("Not sent: Loudness is +/- 50!"));

    loudness->setText("3");
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(status->text(), QString("Sent to the machine."));
    WaitForReload(*editor);
    Select(*editor, kSawLoop);
    QCOMPARE(status->text(), QString());
    QCOMPARE(questions_, QStringList());
  }

  void refusedFieldKeepsTheEditsAndSendsNothing() {
    QPointer<TFormEditSampParms> editor = Open();
    auto* loudness = Control<QLineEdit>(*editor, "EditLoudness");
    Control<QLineEdit>(*editor, "EditFinePitch")->setText("7");
    loudness->setText("abc");
    QTest::keyClick(loudness, Qt::Key_Return);  // Enter sends
    QCOMPARE(answers_.messages, QStringList{"Loudness is +/- 50!"});
    QCOMPARE(editor->focusWidget(), loudness);
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 0);
    QTest::qWait(700);  // no reload replaces what the user typed
    QCOMPARE(Control<QLineEdit>(*editor, "EditFinePitch")->text(), QString("7"));
    QVERIFY(Control<QPushButton>(*editor, "ButtonSendOrSave")->isEnabled());
  }

  void typedNameOfAnotherSampleIsANewNameNotAChoice() {
    QPointer<TFormEditSampParms> editor = Open();
    auto* names = Control<QComboBox>(*editor, "ComboBoxSampNames");
    QApplication::setActiveWindow(editor);
    names->lineEdit()->setFocus();
    names->lineEdit()->selectAll();
    QSignalSpy finished(names->lineEdit(), &QLineEdit::editingFinished);
    QTest::keyClicks(names->lineEdit(), "PAD ALT");
    Control<QLineEdit>(*editor, "EditLoudness")->setFocus();
    QCOMPARE(finished.count(), 1);
    QTest::qWait(50);
    QCOMPARE(names->currentText(), QString("PAD ALT"));
    QCOMPARE(Control<QLabel>(*editor, "LabelSampleLength")->text(), QString("Sample Length: 4410"));
  }

  void aFileThatIsNoAkiSaysWhatIsWrongWithIt() {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.aki");
    QFile text(path);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("these are my notes, not a sample\n");
    text.close();

    QPointer<TFormEditSampParms> editor = Open();
    answers_.openPaths = QStringList{path};
    Child<QAction>(*editor, "MenuLoadFromAkiFile")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !answers_.messages.isEmpty(); }));
    QCOMPARE(answers_.messages.back(), QString("Problem loading file (code=-4)"));
    QCOMPARE(LogLines(*form_).back(), "Problem loading \"" + path + "\": it is not a .aki file.");
    QCOMPARE(Control<QLabel>(*editor, "LabelStatus")->text(),
             QString("Not loaded: it is not a .aki file"));
  }

  void akiFileIsEditedInPlaceWithItsWaveform() {
    QTemporaryDir dir;
    const QString path = dir.filePath("saw.aki");
    const std::vector<uint8_t> bytes = WriteAki(path);
    QFile file(path);

    QPointer<TFormEditSampParms> editor = Open();
    answers_.openPaths = QStringList{path};
    Child<QAction>(*editor, "MenuLoadFromAkiFile")->trigger();
    QCOMPARE(answers_.lastOpenSetup->title,
             QString("Load sample parameters from .aki file for editing"));
    QCOMPARE(answers_.lastOpenSetup->filters,
             (QStringList{"Sample parameters file (*.aki)", "All files (*.*)"}));
    auto* save = Control<QPushButton>(*editor, "ButtonSendOrSave");
    QCOMPARE(save->text(), QString("Save To File"));
    QCOMPARE(Control<QComboBox>(*editor, "ComboBoxSampNames")->currentText(), QString("SAW LOOP"));
    // The file's words are shown at once: nothing to receive.
    QVERIFY(!Control<QPushButton>(*editor, "ButtonShowWaveform")->isEnabled());

    Control<QLineEdit>(*editor, "EditLoudness")->setText("-20");
    QTest::mouseClick(save, Qt::LeftButton);  // answered No
    QCOMPARE(questions_, QStringList{"Update sample parameters for file?\n(" + path + ")"});
    yes_ = true;
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(answers_.messages, QStringList());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    QCOMPARE(after.size(), static_cast<qsizetype>(bytes.size()));
    QCOMPARE(after.mid(s9::kAkiHeaderLength),
             QByteArray(reinterpret_cast<const char*>(bytes.data()) + s9::kAkiHeaderLength,
                        static_cast<qsizetype>(bytes.size() - s9::kAkiHeaderLength)));
    s9::SampParms stored;
    s9::SampParmsFromBytes(
        std::span<const uint8_t, s9::kSampParmsSize>(
            reinterpret_cast<const uint8_t*>(after.constData()) + 4, s9::kSampParmsSize),
        stored);
    QCOMPARE(stored.loudnessOffset, -20);
    QCOMPARE(stored.bitsPerWord, uint16_t{12});
    QCOMPARE(MessagesSent(*form_, kSampleHeaderFunction), 0);
  }

  void playSaysWhyWhenItCannotPlay() {
    QPointer<TFormEditSampParms> editor = Open();
    auto* play = Control<QPushButton>(*editor, "ButtonPlay");
    // Said beside the button, not only in its tooltip.
    auto* reason = Control<QLabel>(*editor, "LabelPlayReason");
    const bool soundOutput = !QMediaDevices::defaultAudioOutput().isNull();
    QVERIFY(!play->isEnabled());
    QVERIFY(!play->toolTip().isEmpty());
    QCOMPARE(reason->text(), play->toolTip());
    QVERIFY(reason->isVisible());
    if (soundOutput) {
      QCOMPARE(reason->text(), QString("Press \"Show waveform\" first: playing needs the "
                                       "sample's words."));
    }
    ShowWaveform(*editor);
    QCOMPARE(play->isEnabled(), soundOutput);
    if (!soundOutput) {
      QVERIFY(play->toolTip().startsWith("No sound output was found"));
      QCOMPARE(reason->text(), play->toolTip());
    } else {
      QCOMPARE(reason->text(), QString());
    }
  }

  void helpTellsHowToAuditionTheLoop() {
    QPointer<TFormEditSampParms> editor = Open();
    Child<QAction>(*editor, "MenuHelp")->trigger();
    QCOMPARE(answers_.messages.size(), 1);
    const QString help = answers_.messages.first();
    QVERIFY(help.startsWith("Sample parameters editor for the Akai S900/S950 digital sampler."));
    QVERIFY(help.contains("press \"Play\""));
    QVERIFY(!help.contains("There is no playback"));
    QVERIFY(help.endsWith("since there is no \"Undo\"."));
  }

  void closedWhileReceivingTheWaveformStopsTheDumpFirst() {
    QPointer<TFormEditSampParms> editor = Open();
    AtPacketToComputer(*form_, 3, [&] { editor->close(); });
    QTest::mouseClick(Control<QPushButton>(*editor, "ButtonShowWaveform"), Qt::LeftButton);
    QTRY_VERIFY(editor.isNull());
    QVERIFY(!Sampler().DumpInProgress());
    QCOMPARE(form_->machine().BusyCount(), 0);
  }
};

QTEST_MAIN(SampleParamsEditorTest)
#include "SampleParamsEditorTest.moc"
