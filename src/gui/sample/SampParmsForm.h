// SPDX-License-Identifier: GPL-3.0-or-later
// The sample parameter editor, "Edit Sample Parameters": one sample's name,
// pitch, loudness, start, end and loop points, replay mode and direction,
// from a sample on the sampler (sent back as a new header) or from a .aki file
// (its record rewritten in place), with the sample's waveform, its markers and
// the loop splice to look at, and the sound to listen to.
//
// The window moves values between its controls and the core's
// SampParmsEditor, which holds the rules. The window opens with the
// sampler's list of samples and, half a second after the list is filled,
// loads the first one. A sample's words cost a dump from the sampler, so they
// are received only when the user asks ("Show waveform") and kept for the
// window's life; a .aki file's words are read with its record.
#pragma once

#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/sampleedit/SampParmsEditor.h"
#include "gui/EditorWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace s9gui {

class AuditionPlayer;
class SpliceView;
class WaveformView;

class TFormEditSampParms : public EditorWindow {
  Q_OBJECT

 public:
  TFormEditSampParms(const EditorContext& context, QWidget* parent);
  ~TFormEditSampParms() override;

  // The help box's text.
  static QString HelpText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool HasUnsavedChanges() override;
  // The list of samples goes, and the sample shown can no longer be sent;
  // its fields and a .aki file stay.
  void SamplerChanged() override;

 private:
  void CreateControls();
  void CreateMenu();
  void FormCreate();

  // Event handlers.
  void ButtonCloseClick();
  void ButtonRefreshSamplesListClick();
  void ComboBoxSampNamesSelect();
  // The user's "Refresh Samples List", and a sample chosen in the list: each
  // loads another sample, once the edits may go.
  void RefreshSamplesListClicked();
  void SampleChosen();
  // The fields as the user sees them, the name typed included (not a name
  // chosen in the list while the question whether the edits may go is up).
  s9::SampParmsFields ShownFields();
  // The name box's text, set by the window.
  void SetNameText(const QString& text);
  void TimerTriggerOnSelectEvent();
  void MenuLoadFromAkiFileClick();
  void MenuSaveClick();
  void HelpClick();
  void TBStartChange(int value) { PositionChange(s9::Marker::kStart, value); }
  void TBEndChange(int value) { PositionChange(s9::Marker::kEnd, value); }
  void TBLoopChange(int value) { PositionChange(s9::Marker::kLoop, value); }
  void UpDownStartChangingEx(int value) { PositionChange(s9::Marker::kStart, value); }
  void UpDownEndChangingEx(int value) { PositionChange(s9::Marker::kEnd, value); }
  void UpDownLoopChangingEx(int value) { PositionChange(s9::Marker::kLoop, value); }
  void ButtonShowWaveformClick();
  void ButtonPlayClick();
  void ButtonStopClick();
  void WaveformMarkerDragged(s9::Marker marker, qint64 word);

  // Operations: 0 or a negative code; -1 means the user has been told.
  int RefreshSamplesInComboBox(int position);
  int LoadProgramFromMachine(int index);
  int ParmsToGui(s9::SampParmsMode mode);
  int ParmsFromGui();
  // What the controls hold, unchecked.
  s9::SampParmsFields FieldsFromGui() const;
  // A point typed and not yet entered is taken as if Enter had been pressed.
  void TakeTypedPositions();
  int SendParmsToMachine(int index);
  // The record of a .aki file (the open dialog has chosen it), and its words.
  int LoadFromAkiFile(const std::filesystem::path& path);

  // A point moved to `value` by its track bar, its up-down or the waveform:
  // every control of the three points follows under the coupling rules.
  void PositionChange(s9::Marker marker, int value);
  void AttachChangeHandlers();
  void DetachChangeHandlers();
  s9::SamplePositions Positions() const;
  void ShowPositions(const s9::SamplePositions& positions);
  void UpdateTimeLabels();
  void SetSaveEnabled(bool enabled);
  // The words of the sample shown (SampParmsEditor::ShownWords), only when
  // they came from the sampler now on the line.
  const std::vector<int16_t>* ShownWords() const;
  // The waveform, splice, "Show waveform" and "Play" as the sample shown allows.
  void UpdateWaveform();
  void UpdateAuditionControls();
  void SetStatus(const QString& text);
  void ShowCodeMessage(const QString& text, int code);
  QWidget* ControlOf(s9::SampParmsField field) const;
  // The byte of the replay mode chosen; 0 when no button is (the record's mode
  // is none the sampler knows).
  char CheckedLoopingMode() const;

  s9::SampParmsEditor editor_;

  // What ParmsToGui showed, kept for later checks and the times.
  uint16_t frequency_ = 0;
  int64_t length_ = 0;
  // The name the user sees, typed or shown (not a name chosen in the list
  // before the question has been answered), and the list's item shown with
  // the record.
  QString nameShown_;
  int shownItem_ = -1;
  // Where a sample's words are received before they are read.
  QTemporaryDir dumpFolder_;
  // The catalog indices whose words were received from the sampler now on
  // the line; the editor keeps the words of another sampler's under the same
  // numbers.
  std::set<int> wordsReceived_;

  // Controls.
  QMenuBar* menuBar_ = nullptr;
  QAction* MenuLoadFromAkiFile = nullptr;
  QAction* MenuSave = nullptr;
  QAction* MenuHelp = nullptr;
  QComboBox* ComboBoxSampNames = nullptr;
  QPushButton* ButtonRefreshSamplesList = nullptr;
  QGroupBox* RadioGroupWaveForm = nullptr;
  QRadioButton* RadioNormal = nullptr;
  QRadioButton* RadioReversed = nullptr;
  QGroupBox* RadioGroupReplayMode = nullptr;
  // One button a row of s9::kLoopModes, in its order.
  std::array<QRadioButton*, std::size(s9::kLoopModes)> RadioModes{};
  QLineEdit* EditNominalPitch = nullptr;
  QLineEdit* EditFinePitch = nullptr;
  QLineEdit* EditLoudness = nullptr;
  QLabel* LabelSampleName = nullptr;
  QLabel* LabelSampleRate = nullptr;
  QLabel* LabelSampleLength = nullptr;
  QLabel* LabelSampleTime = nullptr;
  QSlider* TBStart = nullptr;
  QSlider* TBEnd = nullptr;
  QSlider* TBLoop = nullptr;
  QSpinBox* UpDownStart = nullptr;
  QSpinBox* UpDownEnd = nullptr;
  QSpinBox* UpDownLoop = nullptr;
  QLabel* LabelInfo = nullptr;
  QLabel* LabelLoopLength = nullptr;
  QLabel* LabelStartTime = nullptr;
  QLabel* LabelEndTime = nullptr;
  QLabel* LabelLoopTime = nullptr;
  QPushButton* ButtonClose = nullptr;
  QPushButton* ButtonSendOrSave = nullptr;
  WaveformView* Waveform = nullptr;
  SpliceView* Splice = nullptr;
  QPushButton* ButtonShowWaveform = nullptr;
  QCheckBox* CheckBoxSnapToZero = nullptr;
  QPushButton* ButtonPlay = nullptr;
  QPushButton* ButtonStop = nullptr;
  QLabel* LabelStatus = nullptr;
  QLabel* LabelPlayReason = nullptr;
  QTimer TimerTriggerOnSelect;

  AuditionPlayer* player_ = nullptr;
  // The six change handlers of the three points, while attached.
  std::array<QMetaObject::Connection, 6> changeHandlers_;
};

// What the main window's "Edit Sample Parameters" opens: a new editor at each
// use (the main window's SetEditorFactory with EditorKind::kSampleParameters).
EditorFactory SampleParamsEditorFactory();

}  // namespace s9gui
