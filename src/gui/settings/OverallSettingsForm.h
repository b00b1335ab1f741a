// SPDX-License-Identifier: GPL-3.0-or-later
// The overall settings editor, "Overall Settings": the sampler's current
// program, MIDI channels, reception simulator, pitch wheel range and RS-232
// baud rate, read from the machine, edited and sent back.
//
// The state and the flow are the core's (s9::OverallSettingsEditor, which the
// settings command uses too): it keeps the last settings message received and
// sends that same message back with only the edited fields written into it,
// so the bytes nobody knows the meaning of return to the sampler unchanged.
// The window moves values between its controls, one a row of
// s9::kSettingsFields, and the editor. "Send" is enabled only after the
// settings were read, so what goes out always holds what the machine sent. A
// new baud rate moves the computer's port with the sampler (the main window's
// baud box shows it).
//
// The window reads the settings as soon as it is shown. When the machine does
// not answer it shows the defaults and asks the user to press "Refresh" once
// the machine is connected.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/settings/OverallSettings.h"
#include "core/settings/OverallSettingsEditor.h"
#include "gui/EditorWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace s9gui {

class TFormOverallSettings : public EditorWindow {
  Q_OBJECT

 public:
  TFormOverallSettings(const EditorContext& context, QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool HasUnsavedChanges() override;
  // The list of programs goes; the settings shown stay.
  void SamplerChanged() override;

 private:
  void CreateControls();
  // The control of one setting, by its kind.
  QWidget* CreateControl(const s9::SettingsField& row);
  // Runs the first Refresh once the window is up; on failure shows the defaults.
  void FormCreate();
  // The program list opens when the window shows with programs in it.
  void FormShow();

  void ButtonCloseClick();
  void ButtonRefreshClick();
  void ButtonSendClick();
  // Enter in a field sends, as "Send" is the window's default button.
  void DefaultButtonPressed();

  // Each returns 0, or -1 when the user has been told; another code is
  // reported by the caller.
  int RefreshProgramList();
  int Refresh();
  int LoadSettingsFromMachine();
  int ToGui();
  // The baud box's hint for the kind of line in use.
  void ShowBaudHint();
  int FromGui();
  // What the controls hold, unchecked.
  s9::OverallSettingsFields FieldsFromGui() const;
  int SendSettings();

  // The message followed by "(code=<code>)".
  void ShowCodeMessage(const char* text, int code);
  QWidget* ControlOf(s9::OverallSettingsField field) const;

  // The message last received, the record it shows and the settings as last
  // shown: what the controls edit.
  s9::OverallSettingsEditor editor_;
  // The names of the sampler's programs from the last catalog.
  QStringList programList_;

  // One control a setting, in kSettingsFields' order; the two below are the
  // name's and the rate's, which do more than move values.
  std::array<QWidget*, s9::kSettingsFieldCount> controls_{};
  QComboBox* ComboBoxProgNames = nullptr;
  QComboBox* ComboBoxBaudRate = nullptr;
  // The communication mode's two sides.
  QRadioButton* RadioMidi = nullptr;
  QRadioButton* RadioRs232 = nullptr;
  QCheckBox* CheckBoxMidiProgChange = nullptr;
  QPushButton* ButtonRefresh = nullptr;
  QPushButton* ButtonSend = nullptr;
  QPushButton* ButtonClose = nullptr;
  // The status bar's text: what the last send did.
  QLabel* LabelStatus = nullptr;
};

// What the main window's "Edit Overall Settings" opens: a new editor at each
// use (the main window's SetEditorFactory with EditorKind::kOverallSettings).
EditorFactory OverallSettingsEditorFactory();

}  // namespace s9gui
