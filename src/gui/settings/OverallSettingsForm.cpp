// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/settings/OverallSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/link/SerialPort.h"
#include "core/op/Operation.h"
#include "core/op/SettingsOps.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "gui/TextConversions.h"
#include "gui/Texts.h"
#include "gui/settings/OverallSettingsTexts.h"

namespace s9gui {

namespace {

// Runs `body`; the text of an exception that ends it is kept in `why` for the
// box, and the exception goes on to the runner, which logs it.
void Reasoned(std::string& why, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    why = e.what();
    throw;
  }
}

// The report of a command an exception ended: its box says `headline`, then why.
s9::OperationReport FailedReport(const s9::Machine& machine, const QString& headline,
                                 std::string why) {
  return s9::SingleItemReport(
      machine.StopRequested() ? s9::Outcome::kStopped : s9::Outcome::kFailed, s9::kSettingsItem,
      headline.toStdString(), std::move(why));
}

}  // namespace

namespace {

namespace label = s9::settings_label;
namespace text = settings_text;

constexpr int kMidiChannels = 16;

QString Text(const char* latin1) {
  return QString::fromLatin1(latin1);
}

QComboBox* EditableComboBox(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  // Typing a value and pressing Enter must not add it to the list.
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

QComboBox* ChannelComboBox(QWidget* parent, const char* name) {
  QComboBox* box = EditableComboBox(parent, name);
  // The texts are the channel numbers as the user counts them, from 1. The code reads the text and
  // not the item's index, which is one lower.
  for (int channel = 1; channel <= kMidiChannels; ++channel) {
    box->addItem(QString::number(channel));
  }
  return box;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// A listed value also becomes the current item, so that the list opens on it.
void SetComboText(QComboBox* box, const std::string& value) {
  const QString shown = FromBytes(value);
  const int item = box->findText(shown);
  // A value not in the list, say a rate of 14400, leaves the current item alone and appears only
  // as text. That is enough, because FieldText reads the text.
  if (item >= 0) {
    box->setCurrentIndex(item);
  }
  box->setEditText(shown);
}

std::string FieldText(const QComboBox* box) {
  return box->currentText().toStdString();
}

}  // namespace

TFormOverallSettings::TFormOverallSettings(const EditorContext& context, QWidget* parent)
    : EditorWindow(context, parent), editor_(machine()) {
  CreateControls();
  FormCreate();
}

void TFormOverallSettings::CreateControls() {
  setObjectName("TFormOverallSettings");
  setWindowTitle(Tr(text::kCaption));

  for (std::size_t i = 0; i < s9::kSettingsFieldCount; ++i) {
    controls_[i] = CreateControl(s9::kSettingsFields[i]);
  }
  ComboBoxProgNames = static_cast<QComboBox*>(ControlOf(s9::OverallSettingsField::kProgramName));
  ComboBoxBaudRate = static_cast<QComboBox*>(ControlOf(s9::OverallSettingsField::kBaudRate));
  for (const int rate : s9::kBaudRates) {
    ComboBoxBaudRate->addItem(QString::number(rate));
  }
  ShowBaudHint();
  // The message has no byte for it: it is shown and does nothing.
  CheckBoxMidiProgChange = new QCheckBox(Tr(text::kMidiProgChange), this);
  CheckBoxMidiProgChange->setObjectName("CheckBoxMidiProgChange");
  CheckBoxMidiProgChange->setToolTip(Tr(text::kHintMidiProgChange));

  ButtonRefresh = new QPushButton(Tr(text::kButtonRefresh), this);
  ButtonRefresh->setObjectName("ButtonRefresh");
  ButtonSend = new QPushButton(Tr(text::kButtonSend), this);
  ButtonSend->setObjectName("ButtonSend");
  ButtonSend->setDefault(true);
  ButtonClose = new QPushButton(Tr(text::kButtonClose), this);
  ButtonClose->setObjectName("ButtonClose");

  auto* fields = new QFormLayout;
  for (std::size_t i = 0; i < s9::kSettingsFieldCount; ++i) {
    // Check boxes and the mode's group carry their label themselves.
    const bool labelled = qobject_cast<QCheckBox*>(controls_[i]) == nullptr &&
                          qobject_cast<QGroupBox*>(controls_[i]) == nullptr;
    if (labelled) {
      fields->addRow(Text(s9::kSettingsFields[i].label), controls_[i]);
    } else {
      fields->addRow(controls_[i]);
    }
  }
  fields->addRow(CheckBoxMidiProgChange);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonRefresh);
  buttons->addWidget(ButtonSend);
  buttons->addWidget(ButtonClose);

  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar");
  status->setSizeGripEnabled(false);
  LabelStatus = new QLabel(status);
  LabelStatus->setObjectName("LabelStatus");
  // A long text is cut off rather than widening the window.
  LabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status->addWidget(LabelStatus, 1);

  auto* panel = new QVBoxLayout(this);
  panel->addLayout(fields);
  panel->addLayout(buttons);
  panel->addWidget(status);
  // The window is as large as its controls need, no larger.
  panel->setSizeConstraint(QLayout::SetFixedSize);

  connect(ButtonClose, &QPushButton::clicked, this, &TFormOverallSettings::ButtonCloseClick);
  connect(ButtonRefresh, &QPushButton::clicked, this, &TFormOverallSettings::ButtonRefreshClick);
  connect(ButtonSend, &QPushButton::clicked, this, &TFormOverallSettings::ButtonSendClick);
  // Enter in a combo box reaches the box itself (eventFilter).
  for (QWidget* control : controls_) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      connect(edit, &QLineEdit::returnPressed, this, &TFormOverallSettings::DefaultButtonPressed);
    }
  }

  // Opens centred on the main window.
  adjustSize();
  if (QWidget* main = parentWidget()) {
    move(main->geometry().center() - rect().center());
  }
}

QWidget* TFormOverallSettings::CreateControl(const s9::SettingsField& row) {
  const std::string name = row.name;
  QWidget* control = nullptr;
  switch (row.kind) {
    case s9::SettingsFieldKind::kName:
      control = EditableComboBox(this, ("ComboBox" + name).c_str());
      break;
    case s9::SettingsFieldKind::kNumber:
      // The rate gets its list of rates once all controls stand.
      if (row.channelList) {
        control = ChannelComboBox(this, ("ComboBox" + name).c_str());
      } else if (row.field == s9::OverallSettingsField::kBaudRate) {
        control = EditableComboBox(this, ("ComboBox" + name).c_str());
      } else {
        control = Edit(this, ("Edit" + name).c_str());
      }
      break;
    case s9::SettingsFieldKind::kSwitch:
      control = new QCheckBox(Text(row.label), this);
      control->setObjectName(FromBytes("CheckBox" + name));
      break;
    case s9::SettingsFieldKind::kMode: {
      auto* group = new QGroupBox(Text(row.label), this);
      group->setObjectName(FromBytes("RadioGroup" + name));
      RadioMidi = new QRadioButton(Text(label::kModeMidi), group);
      RadioMidi->setObjectName("RadioMidi");
      RadioRs232 = new QRadioButton(Text(label::kModeRs232), group);
      RadioRs232->setObjectName("RadioRs232");
      auto* modes = new QHBoxLayout(group);
      modes->addWidget(RadioMidi);
      modes->addWidget(RadioRs232);
      modes->addStretch();
      // The line is RS-232 for as long as this program talks to the sampler:
      // the mode goes back as the machine sent it.
      group->setEnabled(false);
      control = group;
      break;
    }
  }
  if (const char* hint = text::HintOf(row.field)) {
    control->setToolTip(Tr(hint));
  }
  return control;
}

void TFormOverallSettings::FormCreate() {
  ButtonSend->setEnabled(false);
  programList_.clear();
  // The settings are read once the window is up, so that it shows at once and
  // stays responsive (and can be closed) while the machine is asked.
  QTimer::singleShot(0, this, [this] {
    int result = -1;
    std::string why;
    const CommandRunner::Outcome outcome =
        RunCommand("Refresh()", [&] { Reasoned(why, [&] { result = Refresh(); }); });
    if (outcome == CommandRunner::Outcome::kNotStarted || !AcceptsCommands()) {
      return;
    }
    if (outcome == CommandRunner::Outcome::kRanThrough && result == 0) {
      FormShow();
      return;
    }
    if (outcome == CommandRunner::Outcome::kFailed) {
      CommandRunner::ShowReport(*this, FailedReport(machine(), Tr(text::kLoadFailed), why));
    }
    editor_.LoadDefaults();
    const int code = ToGui();
    if (code != 0) {
      if (code != -1) {
        ShowCodeMessage(text::kUnableToLoadToGui, code);
      }
      return;
    }
    // Not what the sampler holds.
    ShowError(Tr(text::kDefaultsLoaded));
  });
}

void TFormOverallSettings::FormShow() {
  // Called after the first successful read, not when the window appears, so the list is already
  // filled. The window may have been hidden in the meantime, and a popup must not open then.
  if (ComboBoxProgNames->count() > 0 && isVisible()) {
    ComboBoxProgNames->setFocus();
    ComboBoxProgNames->showPopup();
  }
}

void TFormOverallSettings::ButtonCloseClick() {
  close();
}

void TFormOverallSettings::ButtonRefreshClick() {
  std::string why;
  const CommandRunner::Outcome outcome =
      RunCommand("Refresh()", [&] { Reasoned(why, [this] { Refresh(); }); });
  if (outcome == CommandRunner::Outcome::kFailed) {
    CommandRunner::ShowReport(*this, FailedReport(machine(), Tr(text::kLoadFailed), why));
  }
}

void TFormOverallSettings::ButtonSendClick() {
  int code = 0;
  // What an earlier send did is not what this one does.
  LabelStatus->clear();
  std::string why;
  const CommandRunner::Outcome outcome =
      RunCommand("SendSettings()", [&] { Reasoned(why, [&] { code = SendSettings(); }); });
  if (outcome == CommandRunner::Outcome::kFailed) {
    CommandRunner::ShowReport(*this, FailedReport(machine(), Tr(text::kSendFailed), why));
  } else if (outcome == CommandRunner::Outcome::kRanThrough && code < -1) {
    ShowCodeMessage(text::kUnableToSendSettings, code);
  }
}

bool TFormOverallSettings::eventFilter(QObject* watched, QEvent* event) {
  // The text of an editable combo box takes no Enter and passes it on to the
  // box, which would hand it back to its text once more.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool box = std::find(controls_.begin(), controls_.end(), watched) != controls_.end() &&
                     qobject_cast<QComboBox*>(watched) != nullptr;
    if (enter && box) {
      DefaultButtonPressed();
      return true;
    }
  }
  return EditorWindow::eventFilter(watched, event);
}

void TFormOverallSettings::DefaultButtonPressed() {
  // Enter does nothing while Send is disabled. Otherwise click() takes the same path as the mouse,
  // through ButtonSendClick and RunCommand.
  if (ButtonSend->isEnabled()) {
    ButtonSend->click();
  }
}

void TFormOverallSettings::ShowCodeMessage(const char* message, int code) {
  ShowFailure(Tr(message) + FromBytes(s9::CodeText("", code)));
}

int TFormOverallSettings::RefreshProgramList() {
  try {
    s9::Machine& m = machine();
    s9::OperationControl control(m, log());
    // The box says what went wrong, as the sampler editor's does.
    const s9::CatalogRead read = s9::ReadCatalog(m, {.logFailure = false}, control);
    if (!read.report.Done()) {
      // A stop the user asked for is in the log; a box would only repeat it.
      if (read.report.outcome != s9::Outcome::kStopped) {
        ShowFailure(FromBytes(s9::CatalogErrorText(read.code)));
      }
      return -1;
    }
    programList_.clear();
    for (const s9::NamedIndex& program : read.catalog.programs) {
      programList_ << NameFromBytes(program.name);
    }
    return 0;
  } catch (const s9::PortError&) {
    throw;  // the runner reports the port's own words
  } catch (const std::exception& e) {
    log().LogLine("exception thrown in RefreshProgramList()!");
    log().LogLine(e.what());
    return -100;
  }
}

int TFormOverallSettings::Refresh() {
  // Disabled before anything can fail, so that every early return below leaves Send off; only the
  // last step turns it on again.
  ButtonSend->setEnabled(false);
  int code = RefreshProgramList();
  if (code != 0) {
    if (code != -1) {
      ShowCodeMessage(text::kUnableToLoadCatalog, code);
    }
    return -1;
  }
  // The list changes under the name typed; the name stays.
  const QString typed = ComboBoxProgNames->currentText();
  ComboBoxProgNames->clear();
  ComboBoxProgNames->addItems(programList_);
  // Must follow addItems, because filling an empty box selects its first item and would put that
  // name in the text.
  ComboBoxProgNames->setEditText(typed);
  // On success ToGui replaces the typed name with the one in the settings read; the text put back
  // above lasts only if this step fails.
  code = LoadSettingsFromMachine();
  if (code != 0) {
    if (code != -1) {
      ShowCodeMessage(text::kUnableToLoadSettings, code);
    }
    return -1;
  }
  ButtonSend->setEnabled(true);
  return 0;
}

int TFormOverallSettings::LoadSettingsFromMachine() {
  try {
    s9::Machine& m = machine();
    const int code = editor_.Read();
    if (code != 0) {
      const std::string reason = m.TakeExceptionText();
      if (!m.StopRequested()) {
        QString message = FromBytes(editor_.ReadErrorText(code));
        if (!reason.empty()) {
          message += '\n' + FromBytes(reason);
        }
        ShowFailure(message);
      }
      return -1;
    }
    int result = editor_.Decode();
    if (result != 0) {
      ShowCodeMessage(text::kUnableToLoadFromArray, result);
      return -1;
    }
    result = ToGui();
    if (result != 0) {
      if (result != -1) {
        ShowCodeMessage(text::kUnableToLoadToGui, result);
      }
      return -1;
    }
    return 0;
  } catch (const s9::PortError&) {
    throw;
  } catch (const std::exception& e) {
    log().LogLine("exception thrown in LoadSettingsFromMachine()!");
    log().LogLine(e.what());
    return -100;
  }
}

void TFormOverallSettings::ShowBaudHint() {
  // Over a MIDI line the rate is the sampler's RS-232 port's alone. The line
  // may be chosen only by the window's first reading.
  ComboBoxBaudRate->setToolTip(
      Tr(machine().MidiLine() ? text::kHintBaudRateOverMidi : text::kHintBaudRate));
}

int TFormOverallSettings::ToGui() {
  try {
    ShowBaudHint();
    const s9::OverallSettingsFields f = editor_.Fields();
    for (std::size_t i = 0; i < s9::kSettingsFieldCount; ++i) {
      const s9::SettingsField& row = s9::kSettingsFields[i];
      QWidget* control = controls_[i];
      if (row.kind == s9::SettingsFieldKind::kMode) {
        RadioRs232->setChecked(f.*row.on);
        RadioMidi->setChecked(!(f.*row.on));
      } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(f.*row.on);
      } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(FromBytes(f.*row.text));
      } else if (control == ComboBoxProgNames) {
        // The name is typed, not chosen: the list holds the sampler's programs.
        ComboBoxProgNames->setEditText(NameFromBytes(f.*row.text));
      } else {
        SetComboText(static_cast<QComboBox*>(control), f.*row.text);
      }
    }
    // What was read (or the defaults): closing asks before edits made since go.
    editor_.MarkShown(FieldsFromGui());
    return 0;
  } catch (const std::exception&) {
    return -100;
  }
}

s9::OverallSettingsFields TFormOverallSettings::FieldsFromGui() const {
  s9::OverallSettingsFields f;
  for (std::size_t i = 0; i < s9::kSettingsFieldCount; ++i) {
    const s9::SettingsField& row = s9::kSettingsFields[i];
    const QWidget* control = controls_[i];
    if (row.kind == s9::SettingsFieldKind::kMode) {
      f.*row.on = RadioRs232->isChecked();
    } else if (const auto* check = qobject_cast<const QCheckBox*>(control)) {
      f.*row.on = check->isChecked();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
      f.*row.text = edit->text().toStdString();
    } else if (control == ComboBoxProgNames) {
      f.*row.text = NameToBytes(ComboBoxProgNames->currentText());
    } else {
      f.*row.text = FieldText(static_cast<const QComboBox*>(control));
    }
  }
  return f;
}

void TFormOverallSettings::SamplerChanged() {
  // The programs listed are the old sampler's. The settings shown are too,
  // and the status bar says so: "Send" gives them to the new one.
  const QString typed = ComboBoxProgNames->currentText();
  ComboBoxProgNames->hidePopup();
  ComboBoxProgNames->clear();
  ComboBoxProgNames->setEditText(typed);
  programList_.clear();
  LabelStatus->setText(Tr(text::kSamplerChanged));
}

bool TFormOverallSettings::HasUnsavedChanges() {
  return editor_.EditedIn(FieldsFromGui());
}

int TFormOverallSettings::FromGui() {
  try {
    const s9::OverallSettingsFields f = FieldsFromGui();
    if (const auto error = editor_.Check(f)) {
      ShowError(FromBytes(error->message));
      ControlOf(error->field)->setFocus();
      return -1;
    }
    return 0;
  } catch (const std::exception&) {
    return -100;
  }
}

QWidget* TFormOverallSettings::ControlOf(s9::OverallSettingsField field) const {
  return controls_[static_cast<std::size_t>(&s9::SettingsFieldOf(field) -
                                            s9::kSettingsFields.data())];
}

int TFormOverallSettings::SendSettings() {
  try {
    int code = FromGui();
    if (code != 0) {
      if (code != -1) {
        ShowCodeMessage(text::kUnableToSendFromGui, code);
      }
      return -1;
    }
    code = editor_.WriteMessage();
    if (code != 0) {
      ShowCodeMessage(text::kUnableToSendToArray, code);
      return -1;
    }
    s9::WriteSettingsOptions toSend;
    std::copy(editor_.Message().begin(), editor_.Message().end(), toSend.message.begin());
    s9::OperationControl control(machine(), log());
    const s9::SettingsWritten sent = s9::WriteSettings(machine(), toSend, control);
    if (!sent.report.Done()) {
      // The box says what the sampler was left with; the log has the rest.
      ShowFailure(FromBytes(sent.report.headline));
      return -1;
    }
    if (const std::string note = editor_.NoteSent(sent.newBaud); !note.empty()) {
      log().LogLine(note);
    }
    // The sampler holds what the controls show.
    editor_.MarkShown(FieldsFromGui());
    const QString done = Tr(text::kSettingsSent);
    log().LogLine(done.toStdString());
    LabelStatus->setText(done);
    return 0;
  } catch (const s9::PortError&) {
    throw;
  } catch (const std::exception& e) {
    log().LogLine("exception thrown in SendSettings()!");
    log().LogLine(e.what());
    return -100;
  }
}

EditorFactory OverallSettingsEditorFactory() {
  return [](const EditorContext& context, QWidget* parent) -> EditorWindow* {
    // Each call makes a new window with its own record and snapshot; no reference to it is kept
    // here.
    return new TFormOverallSettings(context, parent);
  };
}

}  // namespace s9gui
