// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sample/SampParmsForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <exception>
#include <string>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/link/SerialPort.h"
#include "gui/Prompts.h"
#include "gui/TextConversions.h"
#include "gui/Texts.h"
#include "gui/sample/AuditionPlayer.h"
#include "gui/sample/WaveformView.h"

namespace s9gui {

namespace {

constexpr int kSelectDelayMs = 500;

// Takes each byte for the character of the same number and stops at the first zero byte. It serves
// the object names and also the pitch and loudness texts that come from the core.
QString Text(const char* latin1) {
  return QString::fromLatin1(latin1);
}

// The group box is the parent, and Qt makes radio buttons exclude each other among siblings. This
// is why "Wave Form" and "Replay Mode" can each have a button checked at the same time.
QRadioButton* Radio(QGroupBox* group, const char* name, const QString& caption) {
  auto* radio = new QRadioButton(caption, group);
  radio->setObjectName(Text(name));
  return radio;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& caption = {}) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(Text(name));
  return label;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(Text(name));
  return edit;
}

// Qt's track bars and up-downs hold an int, while points arrive here as 64-bit values. A plain
// cast would wrap 3000000000 to -1294967296 and throw the marker to the left end; clamped, it
// becomes 2147483647 and stays at the right.
int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// These arrays exist before any translator is installed, so they are only marked here and go
// through Tr at the moment they are shown.
const char kCaption[] = QT_TRANSLATE_NOOP("s9link", "Edit Sample Parameters");
const char kListEmpty[] = QT_TRANSLATE_NOOP("s9link", "<list empty>");
const char kNoSamples[] = QT_TRANSLATE_NOOP("s9link", "<No Samples!>");
const char kSendToMachine[] = QT_TRANSLATE_NOOP("s9link", "Send To Machine");
const char kSaveToFile[] = QT_TRANSLATE_NOOP("s9link", "Save To File");

const char kHelp[] = QT_TRANSLATE_NOOP(
    "s9link",
    "Sample parameters editor for the Akai S900/S950 digital sampler.\n\nSample parameters are "
    "saved in the header of each .aki sample file. Here, you can edit a .aki file's parameters. "
    "Or you can edit the parameters of a sample that is already on the machine.\n\n (NOTE: If you "
    "edit the .aki file you will still need to drag-drop it to upload to the sampler; likewise, "
    "if you live-edit the paramaters for a sample on the machine, you will still need to save "
    "the sample to a .aki file on your computer.)\n\nThe sampling frequency and quantization "
    "(bits per sample) are fixed and can't be edited here. You should do your digital sound "
    "editing using a program such as Audacity, then upload the wav to the S950, then use this "
    "editor to change loop-points, Etc., then save the sample and its parameters to a .aki file. "
    "Thereafter, you can drag-drop all of your .aki files and a .prg file, as a group, onto the "
    "main window to upload everything to the S950.\n\nTo hear the loop, press \"Play\": the "
    "sample plays from its start point to its end point and then round its loop (forwards, or "
    "back and forth when alternating) until you press \"Stop\". For a sample on the machine, "
    "press \"Show waveform\" first: it receives the sample's words (Escape stops it). Drag the "
    "S, L and E markers in the waveform (tick \"Snap to zero crossing\" to land them where the "
    "wave crosses zero; the mouse wheel zooms) and watch the splice view beside it: a jump "
    "where the two halves meet is a click you will hear. Play again after each change, then "
    "send or save.\n\nI should mention that if you set the pitch to +3C with a fine pitch of "
    "-15, it will read back as +2B with a fine pitch of +1, same thing!\n\nBackup your .aki file "
    "before editing its parameters since there is no \"Undo\".");

const char kNoWordsYet[] =
    QT_TRANSLATE_NOOP("s9link", "Press \"Show waveform\" to receive the sample's words");
const char kNothingLoaded[] = QT_TRANSLATE_NOOP("s9link", "No sample loaded");
const char kHintShowWaveform[] = QT_TRANSLATE_NOOP(
    "s9link", "Receives the sample's words from the sampler (a sample dump; Escape stops it).");
const char kHintPlayNeedsWords[] =
    QT_TRANSLATE_NOOP("s9link", "Press \"Show waveform\" first: playing needs the sample's words.");
const char kHintPlayNeedsRate[] =
    QT_TRANSLATE_NOOP("s9link", "The sample's rate is 0 Hz: it cannot be played.");
const char kHintPlay[] = QT_TRANSLATE_NOOP(
    "s9link", "Plays from the start point to the end point, then round the loop until \"Stop\".");

}  // namespace

// The base class is built before editor_, which is why frontend() can already be used to
// initialise it.
TFormEditSampParms::TFormEditSampParms(const EditorContext& context, QWidget* parent)
    : EditorWindow(context, parent), editor_(context.machine, frontend()) {
  setObjectName(QStringLiteral("TFormEditSampParms"));
  setWindowTitle(Tr(kCaption));
  // The order of these steps matters. CreateControls connects to the player's signal, CreateMenu
  // fills the menu bar made by CreateControls, and FormCreate uses all three: it disables MenuSave
  // and asks the player whether there is a sound output.
  player_ = new AuditionPlayer(this);
  CreateControls();
  CreateMenu();
  FormCreate();
}

TFormEditSampParms::~TFormEditSampParms() {
  // The child controls are deleted by the base class's destructor, after this class's own members
  // are gone. With the handlers off, a track bar or up-down can no longer call into the
  // half-destroyed window.
  DetachChangeHandlers();
}

QString TFormEditSampParms::HelpText() {
  return Tr(kHelp);
}

// --- Controls -----------------------------------------------------------------------------

void TFormEditSampParms::CreateControls() {
  auto* panel = new QVBoxLayout(this);
  menuBar_ = new QMenuBar(this);
  panel->setMenuBar(menuBar_);

  LabelSampleName = NamedLabel(this, "LabelSampleName", tr("Sample Name (10 ASCII Chars)"));
  ComboBoxSampNames = new QComboBox(this);
  ComboBoxSampNames->setObjectName(QStringLiteral("ComboBoxSampNames"));
  ComboBoxSampNames->setEditable(true);
  // Typing a name and pressing Enter must not add it to the list.
  ComboBoxSampNames->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxSampNames->setMinimumContentsLength(12);
  // A combo box takes a typed text that matches an item for a choice of that
  // item when the text loses the focus. Here the text is the new name of the
  // sample shown: typing the name of another sample must not load that one
  // over the edits. Only a choice from the list loads a sample.
  QObject::disconnect(ComboBoxSampNames->lineEdit(), &QLineEdit::editingFinished, ComboBoxSampNames,
                      nullptr);
  ButtonRefreshSamplesList = new QPushButton(tr("Refresh Samples List"), this);
  ButtonRefreshSamplesList->setObjectName(QStringLiteral("ButtonRefreshSamplesList"));

  RadioGroupWaveForm = new QGroupBox(tr("Wave Form"), this);
  RadioGroupWaveForm->setObjectName(QStringLiteral("RadioGroupWaveForm"));
  RadioNormal = Radio(RadioGroupWaveForm, "RadioNormal", tr("Normal"));
  RadioReversed = Radio(RadioGroupWaveForm, "RadioReversed", tr("Reversed"));
  auto* waveForms = new QVBoxLayout(RadioGroupWaveForm);
  waveForms->addWidget(RadioNormal);
  waveForms->addWidget(RadioReversed);

  RadioGroupReplayMode = new QGroupBox(tr("Replay Mode"), this);
  RadioGroupReplayMode->setObjectName(QStringLiteral("RadioGroupReplayMode"));
  auto* modes = new QVBoxLayout(RadioGroupReplayMode);
  // RadioModes[i] belongs to s9::kLoopModes[i]; ParmsToGui and CheckedLoopingMode both translate
  // between button and mode byte by this shared index. The labels are not translated, so the
  // object names built from them are the same in every language.
  for (std::size_t i = 0; i < RadioModes.size(); ++i) {
    // "One Shot" is the button RadioOneShot.
    const QString label = FromBytes(s9::kLoopModes[i].label);
    auto* radio = new QRadioButton(label, RadioGroupReplayMode);
    radio->setObjectName(QStringLiteral("Radio") + QString(label).remove(QLatin1Char(' ')));
    modes->addWidget(radio);
    RadioModes[i] = radio;
  }

  EditNominalPitch = Edit(this, "EditNominalPitch");
  EditFinePitch = Edit(this, "EditFinePitch");
  EditLoudness = Edit(this, "EditLoudness");
  LabelSampleRate = NamedLabel(this, "LabelSampleRate", tr("Frequency: ?????? Hz"));
  LabelSampleLength = NamedLabel(this, "LabelSampleLength", tr("Length (in points): ??????"));
  LabelSampleTime = NamedLabel(this, "LabelSampleTime", tr("Time (ms): ??????"));

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(ComboBoxSampNames, 1);
  nameRow->addWidget(ButtonRefreshSamplesList);
  auto* fields = new QFormLayout;
  fields->addRow(LabelSampleName, nameRow);
  fields->addRow(tr("Nominal Pitch [-2C (0) to +8G (127) b=flat, #=sharp]"), EditNominalPitch);
  fields->addRow(tr("Fine Pitch [-15 to +15 in 1/16 semitone steps]"), EditFinePitch);
  fields->addRow(tr("Loudness Offset [- 50 to +50]"), EditLoudness);
  auto* facts = new QVBoxLayout;
  facts->addWidget(LabelSampleRate);
  facts->addWidget(LabelSampleLength);
  facts->addWidget(LabelSampleTime);
  facts->addStretch();
  auto* top = new QHBoxLayout;
  top->addLayout(fields, 1);
  top->addWidget(RadioGroupWaveForm);
  top->addWidget(RadioGroupReplayMode);
  top->addLayout(facts);
  panel->addLayout(top);

  // The three points: a track bar and an up-down each.
  const auto slider = [&](const char* name) {
    auto* bar = new QSlider(Qt::Horizontal, this);
    bar->setObjectName(Text(name));
    bar->setTickPosition(QSlider::NoTicks);
    // An empty range marks "no sample yet": PositionChange ignores changes while the Start bar's
    // maximum is 0. ParmsToGui sets the real range.
    bar->setRange(0, 0);
    return bar;
  };
  const auto upDown = [&](const char* name, const char* editName) {
    auto* box = new QSpinBox(this);
    box->setObjectName(Text(name));
    box->setRange(0, 0);
    box->setMinimumWidth(100);
    // A point can be typed as well as stepped: it is taken on Enter or when
    // the box loses the focus, not at each digit, so that typing 4000 does
    // not drag the other points to 4, 40 and 400 on the way.
    box->setKeyboardTracking(false);
    box->findChild<QLineEdit*>()->setObjectName(Text(editName));
    return box;
  };
  TBStart = slider("TBStart");
  TBEnd = slider("TBEnd");
  TBLoop = slider("TBLoop");
  UpDownStart = upDown("UpDownStart", "EditStart");
  UpDownEnd = upDown("UpDownEnd", "EditEnd");
  UpDownLoop = upDown("UpDownLoop", "EditLoop");
  LabelStartTime = NamedLabel(this, "LabelStartTime");
  LabelEndTime = NamedLabel(this, "LabelEndTime");
  LabelLoopTime = NamedLabel(this, "LabelLoopTime");
  auto* points = new QGridLayout;
  // The captions are only marked in this table and translated by tr in the loop below, since
  // QT_TR_NOOP leaves the string as it is.
  const struct {
    const char* caption;
    QSlider* bar;
    QSpinBox* box;
    const char* timeCaption;
    QLabel* time;
  } rows[] = {
      {QT_TR_NOOP("Start"), TBStart, UpDownStart, QT_TR_NOOP("Start Time (ms):"), LabelStartTime},
      {QT_TR_NOOP("End"), TBEnd, UpDownEnd, QT_TR_NOOP("End Time (ms):"), LabelEndTime},
      {QT_TR_NOOP("Loop"), TBLoop, UpDownLoop, QT_TR_NOOP("Loop Time (ms):"), LabelLoopTime}};
  for (int r = 0; r < 3; ++r) {
    points->addWidget(new QLabel(tr(rows[r].caption), this), r, 0);
    points->addWidget(rows[r].bar, r, 1);
    points->addWidget(rows[r].box, r, 2);
    points->addWidget(new QLabel(tr(rows[r].timeCaption), this), r, 3);
    rows[r].time->setMinimumWidth(110);
    points->addWidget(rows[r].time, r, 4);
  }
  points->setColumnStretch(1, 1);
  panel->addLayout(points);
  LabelInfo = NamedLabel(this, "LabelInfo",
                         tr("Loop Length (measured from the end point back to the loop-point): "));
  LabelLoopLength = NamedLabel(this, "LabelLoopLength");
  LabelLoopLength->setMinimumWidth(110);
  auto* loopRow = new QHBoxLayout;
  loopRow->addWidget(LabelInfo);
  loopRow->addWidget(LabelLoopLength);
  loopRow->addStretch();
  panel->addLayout(loopRow);

  // The waveform, the splice and the audition.
  Waveform = new WaveformView(this);
  Splice = new SpliceView(this);
  ButtonShowWaveform = new QPushButton(tr("Show waveform"), this);
  ButtonShowWaveform->setObjectName(QStringLiteral("ButtonShowWaveform"));
  ButtonShowWaveform->setToolTip(Tr(kHintShowWaveform));
  CheckBoxSnapToZero = new QCheckBox(tr("Snap to zero crossing"), this);
  CheckBoxSnapToZero->setObjectName(QStringLiteral("CheckBoxSnapToZero"));
  ButtonPlay = new QPushButton(tr("Play"), this);
  ButtonPlay->setObjectName(QStringLiteral("ButtonPlay"));
  ButtonStop = new QPushButton(tr("Stop"), this);
  ButtonStop->setObjectName(QStringLiteral("ButtonStop"));
  ButtonStop->setEnabled(false);
  auto* pictures = new QHBoxLayout;
  pictures->addWidget(Waveform, 3);
  pictures->addWidget(Splice, 1);
  panel->addLayout(pictures, 1);
  // Why "Play" cannot be used, beside it for as long as it cannot.
  LabelPlayReason = NamedLabel(this, "LabelPlayReason");
  LabelPlayReason->setWordWrap(true);
  LabelPlayReason->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The window's size is fixed once from its size hint, so a long reason must not widen it: the
  // label's width is left out of the hint, the text wraps, and room for two lines is kept even
  // while it is empty.
  LabelPlayReason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  LabelPlayReason->setMinimumHeight(2 * LabelPlayReason->fontMetrics().lineSpacing() + 2);
  auto* waveButtons = new QHBoxLayout;
  waveButtons->addWidget(ButtonShowWaveform);
  waveButtons->addWidget(CheckBoxSnapToZero);
  waveButtons->addWidget(LabelPlayReason, 1);
  waveButtons->addWidget(ButtonPlay);
  waveButtons->addWidget(ButtonStop);
  panel->addLayout(waveButtons);

  ButtonClose = new QPushButton(tr("Close"), this);
  ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  ButtonSendOrSave = new QPushButton(tr("(send or save)"), this);
  ButtonSendOrSave->setObjectName(QStringLiteral("ButtonSendOrSave"));
  ButtonSendOrSave->setDefault(true);
  ButtonSendOrSave->setAutoDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonSendOrSave);
  buttons->addWidget(ButtonClose);
  panel->addLayout(buttons);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar"));
  status->setSizeGripEnabled(false);
  LabelStatus = NamedLabel(this, "LabelStatus");
  status->addWidget(LabelStatus, 1);
  panel->addWidget(status);

  TimerTriggerOnSelect.setSingleShot(true);
  // Half a second passes between filling the list and loading its selected sample. Starting the
  // timer again within that time restarts the wait, so two quick refreshes lead to one load.
  // SamplerChanged and LoadFromAkiFile stop the timer to cancel a pending load.
  TimerTriggerOnSelect.setInterval(kSelectDelayMs);
  connect(&TimerTriggerOnSelect, &QTimer::timeout, this,
          &TFormEditSampParms::TimerTriggerOnSelectEvent);
  connect(ButtonClose, &QPushButton::clicked, this, &TFormEditSampParms::ButtonCloseClick);
  connect(ButtonRefreshSamplesList, &QPushButton::clicked, this,
          &TFormEditSampParms::RefreshSamplesListClicked);
  // Qt sends activated for a choice made by the user and not for setCurrentIndex. Filling the list
  // in code therefore never asks about unsaved edits; that load comes from the timer.
  connect(ComboBoxSampNames, &QComboBox::activated, this, &TFormEditSampParms::SampleChosen);
  // The name as the user sees it: a sample chosen from the list replaces the
  // text before anyone hears of the choice.
  connect(ComboBoxSampNames->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { nameShown_ = text; });
  connect(ButtonSendOrSave, &QPushButton::clicked, this, &TFormEditSampParms::MenuSaveClick);
  for (QLineEdit* edit : {EditNominalPitch, EditFinePitch, EditLoudness}) {
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (ButtonSendOrSave->isEnabled()) {
        ButtonSendOrSave->click();
      }
    });
  }
  connect(ButtonShowWaveform, &QPushButton::clicked, this,
          &TFormEditSampParms::ButtonShowWaveformClick);
  connect(CheckBoxSnapToZero, &QCheckBox::toggled, this,
          [this](bool on) { Waveform->SetSnapToZeroCrossing(on); });
  connect(ButtonPlay, &QPushButton::clicked, this, &TFormEditSampParms::ButtonPlayClick);
  connect(ButtonStop, &QPushButton::clicked, this, &TFormEditSampParms::ButtonStopClick);
  connect(Waveform, &WaveformView::markerDragged, this, &TFormEditSampParms::WaveformMarkerDragged);
  // The button follows the player's signal rather than the clicks, because a one-shot sound also
  // ends by itself. Stopping clears the status bar, so a message that must survive has to be set
  // after the call that may stop the sound.
  connect(player_, &AuditionPlayer::playingChanged, this, [this](bool playing) {
    ButtonStop->setEnabled(playing);
    SetStatus(playing ? tr("Playing...") : QString());
  });
}

void TFormEditSampParms::CreateMenu() {
  QMenu* options = menuBar_->addMenu(tr("Options"));
  options->setObjectName(QStringLiteral("MenuOptions"));
  MenuLoadFromAkiFile = options->addAction(tr("Load from .aki file"));
  MenuLoadFromAkiFile->setObjectName(QStringLiteral("MenuLoadFromAkiFile"));
  // The window's own keys first, then the ones other programs use.
  MenuLoadFromAkiFile->setShortcuts({Qt::CTRL | Qt::Key_F2, Qt::CTRL | Qt::Key_O});
  connect(MenuLoadFromAkiFile, &QAction::triggered, this,
          &TFormEditSampParms::MenuLoadFromAkiFileClick);
  MenuSave = options->addAction(tr("Save"));
  MenuSave->setObjectName(QStringLiteral("MenuSave"));
  MenuSave->setShortcuts({Qt::CTRL | Qt::Key_F3, Qt::CTRL | Qt::Key_S});
  connect(MenuSave, &QAction::triggered, this, &TFormEditSampParms::MenuSaveClick);
  // "Help" on the menu bar shows the help at once.
  MenuHelp = menuBar_->addAction(tr("Help"));
  MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
  MenuHelp->setShortcut(QKeySequence(Qt::Key_F1));
  connect(MenuHelp, &QAction::triggered, this, &TFormEditSampParms::HelpClick);
}

// Starts with nothing loaded: mode kNothing and index -1 keep sending, saving and "Show waveform"
// disabled until ParmsToGui has shown a record. The controls and the menu must exist by now.
void TFormEditSampParms::FormCreate() {
  editor_.selectedIndex = -1;
  editor_.mode = s9::SampParmsMode::kNothing;
  SetSaveEnabled(false);
  ButtonSendOrSave->setText(Tr(kSendToMachine));
  editor_.sampleList.reset();
  ComboBoxSampNames->setEditText(Tr(kListEmpty));
  UpdateWaveform();

  // A fixed dialog border, centred on the main window.
  adjustSize();
  // Taken once, after the labels have their first texts. Later texts cannot enlarge the window,
  // which is why the time labels were given minimum widths.
  setFixedSize(sizeHint());
  if (QWidget* main = parentWidget()) {
    // Subtracting the window's own centre turns the wanted centre into a top left corner. A main
    // window at (100, 100) of 800 by 600 has its centre at (499, 399); for an editor of 600 by
    // 500, whose centre is (299, 249), the result is (200, 150).
    move(main->geometry().center() - rect().center());
  }
  AttachChangeHandlers();
  // The catalog is read once the window is up, so that it shows at once and
  // stays responsive (and can be closed) while the machine is asked.
  QTimer::singleShot(0, this, &TFormEditSampParms::ButtonRefreshSamplesListClick);
}

// --- Handlers -------------------------------------------------------------------------------

void TFormEditSampParms::ButtonCloseClick() {
  close();
}

void TFormEditSampParms::RefreshSamplesListClicked() {
  // The refresh loads the first sample of the new list.
  AskDiscardThen([this] { ButtonRefreshSamplesListClick(); }, nullptr);
}

void TFormEditSampParms::SampleChosen() {
  // Kept: the sample shown stays the one chosen in the list.
  AskDiscardThen(
      [this] {
        SetStatus(QString());
        ComboBoxSampNamesSelect();
      },
      [this] {
        // By the time the choice is reported, the box already shows the other sample. The index
        // must be restored first, since setCurrentIndex writes the item's list name into the edit
        // line and would overwrite the typed name if it came second.
        ComboBoxSampNames->setCurrentIndex(shownItem_);
        SetNameText(nameShown_);
      });
}

// Takes the name from nameShown_ and not from the box: right after a choice in the list the box
// holds the chosen sample's name, and comparing that would report an edit the user never made.
// Numbers still being typed are taken first, so they count as edits too.
s9::SampParmsFields TFormEditSampParms::ShownFields() {
  TakeTypedPositions();
  s9::SampParmsFields f = FieldsFromGui();
  f.name = NameToBytes(nameShown_);
  return f;
}

void TFormEditSampParms::SetNameText(const QString& text) {
  ComboBoxSampNames->setEditText(text);
  // setEditText does not send textEdited, so the copy has to be updated here. Setting the box's
  // text directly would leave nameShown_ behind, and HasUnsavedChanges would compare the wrong
  // name.
  nameShown_ = text;
}

void TFormEditSampParms::ButtonRefreshSamplesListClick() {
  SetStatus(QString());
  RunCommand("RefreshSampleList()", [this] {
    const int code = editor_.RefreshSampleList();
    // The code -1 ends a step without another box, here and in the other methods of this class;
    // codes below it are shown with their number.
    if (code < -1) {
      ShowCodeMessage(tr("Error: unable to allocate m_slSampleData/ProgramData! "), code);
    }
    RefreshSamplesInComboBox(0);
  });
}

// Fills the box from the list the core already holds, without asking the sampler. Returns -2 with
// the box untouched when there is no list, -1 when an exception was caught and already shown, else
// 0. An empty list or a position outside it also gives 0: with three samples, position 2 selects
// the last one and schedules its load, while position 3 shows "<No Samples!>" and loads nothing.
int TFormEditSampParms::RefreshSamplesInComboBox(int position) {
  // Until the scheduled load has finished, no sample counts as selected, so a send in between
  // finds -1 and does nothing.
  editor_.selectedIndex = -1;
  if (!editor_.sampleList) {
    return -2;
  }
  try {
    ComboBoxSampNames->clear();
    for (const s9::NamedIndex& sample : *editor_.sampleList) {
      // The sampler's number for the sample travels with the item. ComboBoxSampNamesSelect reads
      // it back from there instead of relying on the row.
      ComboBoxSampNames->addItem(NameFromBytes(sample.name), sample.index);
    }
    if (ComboBoxSampNames->count() > 0 && position >= 0 && position < ComboBoxSampNames->count()) {
      ComboBoxSampNames->setCurrentIndex(position);
      TimerTriggerOnSelect.start();
    } else {
      ComboBoxSampNames->setEditText(Tr(kNoSamples));
    }
    return 0;
  } catch (const std::exception&) {
    ShowFailure(tr("Unexpected error, RefreshSamplesInComboBox(), please tell author!"));
    return -1;
  }
}

// The list is opened to show the user what was found, provided it has entries, is not open yet and
// the window is visible. The selected sample is loaded in either case; with an empty list the
// current index is -1 and the load returns at once.
void TFormEditSampParms::TimerTriggerOnSelectEvent() {
  TimerTriggerOnSelect.stop();
  if (ComboBoxSampNames->count() > 0 && !ComboBoxSampNames->view()->isVisible() && isVisible()) {
    ComboBoxSampNames->showPopup();
  }
  ComboBoxSampNamesSelect();
}

void TFormEditSampParms::ComboBoxSampNamesSelect() {
  const int item = ComboBoxSampNames->currentIndex();
  if (item < 0) {
    return;
  }
  const int index = ComboBoxSampNames->itemData(item).toInt();
  // The body captures index by reference, so it has to run before this method returns.
  RunCommand("LoadProgramFromMachine()", [&] {
    const int code = LoadProgramFromMachine(index);
    if (code < -1) {
      ShowCodeMessage(tr("Error in LoadProgramFromMachine(), "), code);
    }
  });
}

// Returns 0 when the sample is shown, -1 when loading or showing it failed, and -2 for an
// unexpected exception. The selection and "Save" are withdrawn before the sampler is asked, so a
// load that breaks off leaves nothing that could be sent under the wrong number.
int TFormEditSampParms::LoadProgramFromMachine(int index) {
  try {
    editor_.selectedIndex = -1;
    SetSaveEnabled(false);
    if (editor_.LoadFromMachine(index) != 0) {
      return -1;
    }
    const int code = ParmsToGui(s9::SampParmsMode::kMachine);
    if (code != 0) {
      ShowCodeMessage(tr("Could not convert parameters to Gui! "), code);
      return -1;
    }
    // Must be set before UpdateWaveform, which uses it to look up whether this sample's words were
    // received and whether "Show waveform" can be pressed.
    editor_.selectedIndex = index;
    UpdateWaveform();
    return 0;
  } catch (const s9::PortError&) {
    throw;  // the runner reports the port's own words
  } catch (const std::exception&) {
    return -2;
  }
}

// Shows editor_.rec in the controls and makes it the baseline for later edits. The mode is
// kNothing while the controls are being filled, so an exception halfway gives -100 and leaves the
// window with nothing to save; the change handlers come back on both ways out. The caller still
// has to update the waveform, and for a sample of the machine the selected index.
int TFormEditSampParms::ParmsToGui(s9::SampParmsMode mode) {
  DetachChangeHandlers();
  int result = 0;
  try {
    editor_.mode = s9::SampParmsMode::kNothing;
    SetSaveEnabled(false);
    ButtonSendOrSave->setText(
        Tr(mode == s9::SampParmsMode::kMachine ? kSendToMachine : kSaveToFile));
    const s9::SampParms& rec = editor_.rec;
    const s9::SampParmsFields f = s9::SampParmsToFields(rec);
    SetNameText(NameFromBytes(f.name));
    // The row to go back to when the user picks another sample but then keeps the edits.
    shownItem_ = ComboBoxSampNames->currentIndex();
    EditNominalPitch->setText(Text(f.nominalPitch.c_str()));
    EditFinePitch->setText(Text(f.finePitch.c_str()));
    EditLoudness->setText(Text(f.loudness.c_str()));
    // No radio button at all for a replay mode the editor does not know.
    for (std::size_t i = 0; i < RadioModes.size(); ++i) {
      // Qt refuses to uncheck the checked button of an auto-exclusive group. Each button leaves
      // the group while it is set, so that the old choice can be cleared even when no new one
      // follows.
      RadioModes[i]->setAutoExclusive(false);
      RadioModes[i]->setChecked(f.loopingMode == s9::kLoopModes[i].byte);
      RadioModes[i]->setAutoExclusive(true);
    }
    // Both calls are needed. Going from reversed to normal, unchecking "Reversed" is refused
    // because it is the group's checked button; checking "Normal" then clears it.
    RadioReversed->setChecked(f.reversed);
    RadioNormal->setChecked(!f.reversed);

    // The main window's log shows the record in full.
    log().ClearLog();
    s9::PrintSampParms(rec, /*extended=*/true, log());

    frequency_ = rec.frequency;
    length_ = rec.length;
    LabelSampleRate->setText(tr("Sample Rate: %1 Hz").arg(rec.frequency));
    LabelSampleLength->setText(tr("Sample Length: %1").arg(rec.length));
    LabelSampleTime->setText(
        tr("Time (mS): %1")
            .arg(FromBytes(s9::TimeText(s9::PeriodFromFrequency(rec.frequency), rec.end))));

    // Points count words from 0, so a sample of 1000 words runs from 0 to 999. The ranges must be
    // set before the positions: with the previous sample's range of 0 to 499 still in place, a
    // point at 800 would be cut to 499.
    const int last = ClampToInt(length_ - 1);
    for (QSlider* bar : {TBStart, TBEnd, TBLoop}) {
      bar->setRange(0, last);
    }
    for (QSpinBox* box : {UpDownStart, UpDownEnd, UpDownLoop}) {
      box->setRange(0, last);
    }
    ShowPositions(f.positions);

    editor_.mode = mode;
    SetSaveEnabled(true);
    UpdateTimeLabels();
    // The baseline is read back from the controls rather than taken from f. Anything the controls
    // changed, such as a point cut to the range, would otherwise look like an edit by the user.
    editor_.MarkUnmodified(FieldsFromGui());
  } catch (const std::exception&) {
    result = -100;
  }
  AttachChangeHandlers();
  return result;
}

// Collects the texts as typed, without checking them. The points come from the track bars, so a
// number still being typed into an up-down is missing unless TakeTypedPositions ran first.
s9::SampParmsFields TFormEditSampParms::FieldsFromGui() const {
  s9::SampParmsFields f;
  f.name = NameToBytes(ComboBoxSampNames->currentText());
  f.nominalPitch = EditNominalPitch->text().toStdString();
  f.finePitch = EditFinePitch->text().toStdString();
  f.loudness = EditLoudness->text().toStdString();
  f.positions = Positions();
  f.loopingMode = CheckedLoopingMode();
  f.reversed = RadioReversed->isChecked();
  return f;
}

char TFormEditSampParms::CheckedLoopingMode() const {
  for (std::size_t i = 0; i < RadioModes.size(); ++i) {
    if (RadioModes[i]->isChecked()) {
      return s9::kLoopModes[i].byte;
    }
  }
  // No button is checked when the record has a replay mode outside s9::kLoopModes.
  return 0;
}

// With keyboard tracking off, a typed number waits for Enter or a loss of focus, and a shortcut
// such as Ctrl+S brings neither. interpretText takes the number now and sends valueChanged, so
// PositionChange carries it to the track bars, where Positions reads it. The handlers must be
// attached for this to work.
void TFormEditSampParms::TakeTypedPositions() {
  // A number typed into a box and neither entered nor left yet.
  for (QSpinBox* box : {UpDownStart, UpDownEnd, UpDownLoop}) {
    box->interpretText();
  }
}

void TFormEditSampParms::SamplerChanged() {
  // The samples listed are the old sampler's, and so is the one shown: a pick,
  // a send or "Show waveform" would reach whatever the new one holds under
  // that number. The fields stay as they are, edits and all, and a .aki
  // file loaded stays loaded.
  TimerTriggerOnSelect.stop();
  // Saved before clear() empties the edit line. With nothing loaded the box holds a notice such as
  // "<list empty>", which nameShown_ does not know; otherwise nameShown_ has the name of the
  // sample being edited.
  const QString shown =
      editor_.mode == s9::SampParmsMode::kNothing ? ComboBoxSampNames->currentText() : nameShown_;
  ComboBoxSampNames->hidePopup();
  ComboBoxSampNames->clear();
  ComboBoxSampNames->setEditText(shown);
  editor_.sampleList.reset();
  editor_.selectedIndex = -1;
  shownItem_ = -1;
  // The entries are sample numbers of the old sampler. If number 3 stayed in the set, number 3 of
  // the new sampler would count as already received.
  wordsReceived_.clear();
  if (editor_.mode == s9::SampParmsMode::kMachine) {
    SetSaveEnabled(false);
  }
  UpdateWaveform();
  // Set last, because UpdateWaveform may stop a playing sound, and that clears the status bar.
  SetStatus(tr("Another port is in use: \"Refresh Samples List\" lists its sampler's samples."));
}

bool TFormEditSampParms::HasUnsavedChanges() {
  return editor_.IsModified(ShownFields());
}

// Reads the controls and has them checked against the loaded record. Returns 0 when all fields are
// accepted, -1 when one was refused and the user has been told, and -100 on an exception, which
// the caller reports. The name is put back into the box after the check, so the user sees the form
// it has as bytes.
int TFormEditSampParms::ParmsFromGui() {
  try {
    TakeTypedPositions();
    s9::SampParmsFields f = FieldsFromGui();
    const auto error = s9::CheckSampParmsFields(f, editor_.rec);
    SetNameText(NameFromBytes(f.name));
    if (error) {
      SetStatus(
          (editor_.mode == s9::SampParmsMode::kAkiFile ? tr("Not saved: %1") : tr("Not sent: %1"))
              .arg(FromBytes(error->message)));
      ShowError(FromBytes(error->message));
      ControlOf(error->field)->setFocus();
      return -1;
    }
    return 0;
  } catch (const std::exception&) {
    return -100;
  }
}

// For the three points the up-down is returned rather than the track bar, since a refused number
// can be retyped there. The switch has no default, so a compiler can warn about a field added
// later; the last return covers values outside the enumeration.
QWidget* TFormEditSampParms::ControlOf(s9::SampParmsField field) const {
  using F = s9::SampParmsField;
  switch (field) {
    case F::kName:
      return ComboBoxSampNames;
    case F::kNominalPitch:
      return EditNominalPitch;
    case F::kFinePitch:
      return EditFinePitch;
    case F::kLoudness:
      return EditLoudness;
    case F::kEnd:
      return UpDownEnd;
    case F::kStart:
      return UpDownStart;
    case F::kLoop:
      return UpDownLoop;
  }
  return ComboBoxSampNames;
}

// Saves into the file or sends to the sampler, depending on where the sample came from; with
// nothing loaded it does no more than clear the status. The work runs as a command of this window.
void TFormEditSampParms::MenuSaveClick() {
  RunCommand("MenuSaveClick()", [this] {
    // What the last send or save did is not what this one does.
    SetStatus(QString());
    if (editor_.mode == s9::SampParmsMode::kAkiFile) {
      int code = editor_.PrepareSaveToFile();
      if (code == 0) {
        // The fields are checked once the user has confirmed and the file can
        // take them, and before anything is written.
        const int check = ParmsFromGui();
        if (check != 0) {
          // A prepared save has to end in either a commit or a drop. After the drop, code becomes
          // -1, which skips both the failure box and the "Saved" message below, since the refusal
          // was already shown.
          editor_.DropPreparedSave();
          if (check != -1) {
            ShowCodeMessage(tr("Error in ParmsFromGui(), "), check);
          }
          code = -1;
        } else {
          code = editor_.CommitSaveToFile();
        }
      }
      if (code < -1) {
        ShowFailure(tr("Unable to save file: \"%1\" SaveSampParmsToFile(), ")
                        .arg(FromPath(editor_.akiPath)) +
                    FromBytes(s9::CodeText("", code)));
      } else if (code == 0) {
        // The baseline moves only once the file is written, so after a failed save the edits still
        // count as unsaved.
        editor_.MarkUnmodified(FieldsFromGui());
        SetStatus(tr("Saved into %1").arg(FromPath(editor_.akiPath)));
      }
    } else if (editor_.mode == s9::SampParmsMode::kMachine) {
      const int index = editor_.selectedIndex;
      // The index is -1 after a failed load and while a reload is waiting for the timer; nothing
      // is sent then.
      if (index < 0 || index >= ComboBoxSampNames->count()) {
        return;
      }
      const int code = SendParmsToMachine(index);
      if (code == -2) {
        // A field was refused and nothing was sent: the edits stay for the
        // user to mend, rather than be replaced by the sample reloaded.
        SetSaveEnabled(true);
        return;
      }
      if (code < 0) {
        if (code != -1) {
          ShowCodeMessage(tr("Error in SendParmsToMachine(), "), code);
        }
        // Selects the first sample again and loads it after the delay, so what the controls show
        // is replaced by what the sampler holds.
        const int refresh = RefreshSamplesInComboBox(0);
        if (refresh < -1) {
          ShowCodeMessage(tr("unable to refresh samples in ComboBox! "), refresh);
        }
      }
    }
  });
}

// Returns 0 when the sample was sent and the list shown again, and -2 when a field was refused
// before sending. "Save" is switched off at the start and on again at the successful end, so every
// failure leaves it off unless the caller decides otherwise.
int TFormEditSampParms::SendParmsToMachine(int index) {
  SetSaveEnabled(false);
  // Nothing is sent unless every field is accepted.
  const int check = ParmsFromGui();
  if (check == -1) {
    return -2;
  }
  if (check != 0) {
    ShowCodeMessage(tr("Error in ParmsFromGui(), "), check);
    return -1;
  }
  // A result of 0 or more is the row to select in the list afterwards; a negative one is an error
  // code and is passed on.
  const int position = editor_.SendParmsToMachine(index);
  if (position < 0) {
    return position;
  }
  // The sampler holds what the controls show (and shows it again when the
  // sample is loaded anew).
  editor_.MarkUnmodified(FieldsFromGui());
  const int code = RefreshSamplesInComboBox(position);
  if (code == 0) {
    // RefreshSamplesInComboBox also returns 0 for an empty list, so the count tells the two cases
    // apart.
    if (ComboBoxSampNames->count() > 0) {
      SetSaveEnabled(true);
      SetStatus(tr("Sent to the machine."));
      return 0;
    }
    ShowError(tr("no samples on machine!"));
    return -8;
  }
  if (code != -1) {
    ShowCodeMessage(tr("unable to refresh samples in ComboBox! "), code);
  }
  return -7;
}

void TFormEditSampParms::MenuLoadFromAkiFileClick() {
  FileDialogSetup setup;
  setup.title = tr("Load sample parameters from .aki file for editing");
  setup.defaultSuffix = QStringLiteral("aki");
  setup.filters = QStringList{tr("Sample parameters file (*.aki)"), tr("All files (*.*)")};
  setup.filterIndex = 0;
  // The dialog runs no loop of its own, so a transfer of another window
  // waiting meanwhile goes on; a file needs no line, so none is taken.
  prompts().OpenFileLater(this, setup, [this](const std::optional<QString>& chosen) {
    if (!chosen) {
      return;  // cancelled
    }
    if (CommandRunning()) {
      // This window's command (a sample loading) would show its record over
      // the file's.
      ShowMessage(QString::fromLatin1(kBusyAnswer));
      return;
    }
    const QString path = *chosen;
    AskDiscardThen(
        [this, path] {
          const int code = LoadFromAkiFile(ToPath(path));
          if (code < -1) {
            // The box keeps its code; the log and the status bar say what is
            // wrong with the file.
            const std::string problem = s9::AkiReadProblemText(code);
            log().LogLine("Problem loading \"" + ToPath(path).string() + "\": " + problem + ".");
            SetStatus(tr("Not loaded: %1").arg(QString::fromStdString(problem)));
            ShowCodeMessage(tr("Problem loading file "), code);
          } else if (code == 0) {
            SetStatus(tr("Loaded %1").arg(path));
          }
        },
        nullptr);
  });
}

// Returns 0, the reader's own code, or -6 when the record could not be shown. "Save" goes off
// first and comes back through ParmsToGui, so a file that fails to load cannot be saved.
int TFormEditSampParms::LoadFromAkiFile(const std::filesystem::path& path) {
  // A sample of the machine about to load would replace the file's record.
  TimerTriggerOnSelect.stop();
  SetSaveEnabled(false);
  const int code = editor_.ReadAkiFile(path);
  if (code != 0) {
    return code;
  }
  if (ParmsToGui(s9::SampParmsMode::kAkiFile) != 0) {
    return -6;
  }
  // Set only after the record was read and shown, so the path and the record on screen belong
  // together. The words are read before UpdateWaveform, which draws and enables "Play" according
  // to what is there.
  editor_.akiPath = path;
  editor_.ReadAkiFileWords(path);
  UpdateWaveform();
  return 0;
}

bool TFormEditSampParms::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the name sends or saves, as in the other fields, and never
  // takes the name typed for a choice of the sample of that name.
  if (watched == ComboBoxSampNames && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (ButtonSendOrSave->isEnabled()) {
        ButtonSendOrSave->click();
      }
      // The key is consumed even when the button is disabled; passed on, it would reach the combo
      // box and be taken for a choice.
      return true;
    }
  }
  return EditorWindow::eventFilter(watched, event);
}

void TFormEditSampParms::HelpClick() {
  ShowMessage(HelpText());
}

// --- The three points ---------------------------------------------------------------------

void TFormEditSampParms::AttachChangeHandlers() {
  // Old connections go first, so a second call does not connect the handlers twice and run each
  // change twice.
  DetachChangeHandlers();
  changeHandlers_ = {
      connect(TBStart, &QSlider::valueChanged, this, &TFormEditSampParms::TBStartChange),
      connect(TBEnd, &QSlider::valueChanged, this, &TFormEditSampParms::TBEndChange),
      connect(TBLoop, &QSlider::valueChanged, this, &TFormEditSampParms::TBLoopChange),
      connect(UpDownStart, &QSpinBox::valueChanged, this,
              &TFormEditSampParms::UpDownStartChangingEx),
      connect(UpDownEnd, &QSpinBox::valueChanged, this, &TFormEditSampParms::UpDownEndChangingEx),
      connect(UpDownLoop, &QSpinBox::valueChanged, this, &TFormEditSampParms::UpDownLoopChangingEx),
  };
}

void TFormEditSampParms::DetachChangeHandlers() {
  for (QMetaObject::Connection& handler : changeHandlers_) {
    disconnect(handler);
    // Clearing the handle makes a repeated call harmless: disconnecting an empty connection does
    // nothing.
    handler = {};
  }
}

s9::SamplePositions TFormEditSampParms::Positions() const {
  // The track bars are the reference for the three points; the up-downs follow them.
  return {TBStart->value(), TBEnd->value(), TBLoop->value()};
}

// Call it with the change handlers detached, as ParmsToGui and PositionChange do. Otherwise the
// first setValue would start another PositionChange while the remaining points are still old. The
// pictures get the values read back from the track bars, already limited to the sample's range.
void TFormEditSampParms::ShowPositions(const s9::SamplePositions& p) {
  TBStart->setValue(ClampToInt(p.start));
  UpDownStart->setValue(ClampToInt(p.start));
  TBEnd->setValue(ClampToInt(p.end));
  UpDownEnd->setValue(ClampToInt(p.end));
  TBLoop->setValue(ClampToInt(p.loop));
  UpDownLoop->setValue(ClampToInt(p.loop));
  Waveform->SetPositions(Positions());
  Splice->SetPositions(Positions());
}

// Typing 200 into the Start box while the track bars stand at 0, 999 and 500 hands MovePosition
// those three points, the Start marker and 200. Its answer holds all three points, and
// ShowPositions writes each one to both of its controls, so a point that had to give way moves on
// screen as well.
void TFormEditSampParms::PositionChange(s9::Marker marker, int value) {
  if (TBStart->maximum() == 0) {
    return;
  }
  DetachChangeHandlers();
  // The track bars hold the other two points; this one moves to `value`
  // whichever of its two controls moved.
  ShowPositions(s9::MovePosition(Positions(), marker, value));
  UpdateTimeLabels();
  AttachChangeHandlers();
}

void TFormEditSampParms::WaveformMarkerDragged(s9::Marker marker, qint64 word) {
  // As if the marker's track bar had moved there.
  QSlider* bars[] = {TBStart, TBEnd, TBLoop};
  // The array must keep the order of s9::Marker. Setting the bar fires its change handler, so a
  // drag takes the same way through PositionChange as the other controls.
  bars[static_cast<std::size_t>(marker)]->setValue(ClampToInt(word));
}

void TFormEditSampParms::UpdateTimeLabels() {
  const uint32_t period = s9::PeriodFromFrequency(frequency_);
  const s9::SamplePositions p = Positions();
  LabelStartTime->setText(FromBytes(s9::TimeText(period, p.start)));
  LabelEndTime->setText(FromBytes(s9::TimeText(period, p.end)));
  // The loop is measured back from the end point: with End at 999 and Loop at 500 its length is
  // 499, and the loop time is the time of those 499 words, not the place of the loop point.
  LabelLoopLength->setText(QString::number(p.end - p.loop));
  LabelLoopTime->setText(FromBytes(s9::TimeText(period, p.end - p.loop)));
}

// Keeps the core's flag, the menu item and the button alike. Changing one of them directly would
// let the shortcut and the button disagree.
void TFormEditSampParms::SetSaveEnabled(bool enabled) {
  editor_.saveEnabled = enabled;
  MenuSave->setEnabled(enabled);
  ButtonSendOrSave->setEnabled(enabled);
}

// --- Waveform and audition ---------------------------------------------------------------

const std::vector<int16_t>* TFormEditSampParms::ShownWords() const {
  // A sample of the machine counts as having words only once this window has received them for its
  // number; before that the result is null, whatever the core holds. For a .aki file the core's
  // words are used directly.
  if (editor_.mode == s9::SampParmsMode::kMachine &&
      !wordsReceived_.contains(editor_.selectedIndex)) {
    return nullptr;
  }
  return editor_.ShownWords();
}

// Has to be called after each change of the mode, the selected index or the words, since the
// pictures and buttons do not follow those by themselves. "Show waveform" is offered only for a
// selected sample of the machine whose words are still missing.
void TFormEditSampParms::UpdateWaveform() {
  const bool loaded = editor_.mode != s9::SampParmsMode::kNothing;
  const std::vector<int16_t>* words = ShownWords();
  Waveform->SetPlaceholder(Tr(loaded ? kNoWordsYet : kNothingLoaded));
  Waveform->SetSample(loaded ? length_ : 0, words);
  Waveform->SetPositions(Positions());
  Splice->SetSample(words);
  Splice->SetPositions(Positions());
  ButtonShowWaveform->setEnabled(editor_.mode == s9::SampParmsMode::kMachine &&
                                 editor_.selectedIndex >= 0 && words == nullptr);
  UpdateAuditionControls();
}

// The first reason that applies is the one shown: no sound output, then no words, then a rate of
// 0. If there is one, a sound still playing is stopped, because its sample may no longer be the
// one on screen.
void TFormEditSampParms::UpdateAuditionControls() {
  QString why = player_->UnavailableReason();
  if (why.isEmpty() && ShownWords() == nullptr) {
    why = Tr(kHintPlayNeedsWords);
  } else if (why.isEmpty() && frequency_ == 0) {
    why = Tr(kHintPlayNeedsRate);
  }
  ButtonPlay->setEnabled(why.isEmpty());
  ButtonPlay->setToolTip(why.isEmpty() ? Tr(kHintPlay) : why);
  LabelPlayReason->setText(why);
  if (!why.isEmpty()) {
    player_->Stop();
  }
}

void TFormEditSampParms::ButtonShowWaveformClick() {
  const int index = editor_.selectedIndex;
  if (editor_.mode != s9::SampParmsMode::kMachine || index < 0) {
    return;
  }
  RunCommand("ReceiveSampleWords()", [&] {
    SetStatus(tr("Receiving the sample's words... (Escape stops)"));
    const int code = editor_.ReceiveWords(index, ToPath(dumpFolder_.path()));
    if (code != 0) {
      SetStatus(machine().StopRequested() ? tr("Stopped: no waveform.")
                                          : tr("The waveform did not arrive: the log says why."));
      return;
    }
    SetStatus(QString());
    wordsReceived_.insert(index);
    // The words are noted under the number they were asked for, but drawn only if that sample is
    // still the selected one when they have arrived.
    if (editor_.selectedIndex == index) {
      UpdateWaveform();
    }
  });
}

void TFormEditSampParms::ButtonPlayClick() {
  // Takes a number still being typed, so that the loop heard is the loop shown. The player gets
  // copies of the words and the points; a later change is heard at the next "Play".
  TakeTypedPositions();
  const std::vector<int16_t>* words = ShownWords();
  if (words == nullptr || frequency_ == 0) {
    return;
  }
  s9::AuditionParams params;
  params.positions = Positions();
  // None checked plays once.
  params.loopingMode = CheckedLoopingMode();
  params.reversed = RadioReversed->isChecked();
  // The message comes after Play, which first stops any sound still playing and so clears the
  // status bar.
  if (!player_->Play(*words, params, frequency_)) {
    SetStatus(tr("The sound output refused to play this sample."));
  }
}

void TFormEditSampParms::ButtonStopClick() {
  player_->Stop();
}

void TFormEditSampParms::SetStatus(const QString& text) {
  LabelStatus->setText(text);
}

void TFormEditSampParms::ShowCodeMessage(const QString& text, int code) {
  ShowFailure(text + FromBytes(s9::CodeText("", code)));
}

EditorFactory SampleParamsEditorFactory() {
  // Captures nothing, so the factory can be kept and called for one new window after another.
  return [](const EditorContext& context, QWidget* parent) -> EditorWindow* {
    return new TFormEditSampParms(context, parent);
  };
}

}  // namespace s9gui
