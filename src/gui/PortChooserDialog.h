// SPDX-License-Identifier: GPL-3.0-or-later
// "Select Port": the dialog that asks which port the sampler is on, at the first
// use of the port while no choice is in force and at once from "Change COM
// port".
//
// It lists the serial ports the system knows (with their description and
// maker) and the MIDI lines (ALSA raw MIDI ports, and JACK clients while a
// JACK server runs), offers the built-in virtual S950 so that every command
// can be tried without hardware, and takes a typed device path or MIDI line
// name for lines it cannot list, such as the pseudo-terminal of s9link-sim.
// A MIDI line also needs the sampler's exclusive channel: several devices may
// share the line, and the sampler answers only its own channel.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "gui/ChoosablePort.h"
#include "midi/MidiLines.h"

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;

namespace s9gui {

// The MIDI lines that can be opened now.
using MidiLister = std::function<std::vector<s9::midi::MidiLineInfo>()>;

class PortChooserDialog : public QDialog {
  Q_OBJECT

 public:
  // Preselects `previous` when it is given. The MIDI lines come from
  // `listMidiLines`, by default from the ALSA and JACK backends.
  explicit PortChooserDialog(const std::optional<PortChoice>& previous, QWidget* parent = nullptr,
                             MidiLister listMidiLines = {});

  // What the dialog stands at: the typed or listed device, or the virtual S950;
  // nothing while neither is chosen.
  std::optional<PortChoice> Choice() const;

  // Shows the dialog and waits for the user; nothing when cancelled.
  static std::optional<PortChoice> Ask(const std::optional<PortChoice>& previous, QWidget* parent);

  QListWidget* portList() const { return ListPorts; }
  QLineEdit* deviceEdit() const { return EditDevice; }
  QSpinBox* channelBox() const { return SpinChannel; }

 private:
  // Lists the virtual S950, the ports and the MIDI lines present now, keeping
  // the selection.
  void FillPortList();
  void Select(const std::optional<PortChoice>& choice);
  void ListPortsSelectionChanged();
  void EditDeviceEdited(const QString& text);
  void UpdateOkButton();

  QListWidget* ListPorts = nullptr;
  QLineEdit* EditDevice = nullptr;
  QSpinBox* SpinChannel = nullptr;
  MidiLister listMidiLines_;
  QDialogButtonBox* Buttons = nullptr;
};

}  // namespace s9gui
