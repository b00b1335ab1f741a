// "Select Port": the dialog that asks which port the sampler is on, at the first
// use of the port while no choice is in force and at once from "Change COM
// port".
//
// It lists the serial ports the system knows (with their description and
// maker), offers the built-in virtual S950 so that every command can be tried
// without hardware, and takes a typed device path for ports it cannot list,
// such as the pseudo-terminal of s9link-sim.
#pragma once

#include <QDialog>
#include <optional>

#include "gui/ChoosablePort.h"

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace s9gui {

// The caption of the virtual S950 in the list.
extern const char* const kVirtualSamplerCaption;

class PortChooserDialog : public QDialog {
  Q_OBJECT

 public:
  // Preselects `previous` when it is given.
  explicit PortChooserDialog(const std::optional<PortChoice>& previous, QWidget* parent = nullptr);

  // What the dialog stands at: the typed or listed device, or the virtual S950;
  // nothing while neither is chosen.
  std::optional<PortChoice> Choice() const;

  // Shows the dialog and waits for the user; nothing when cancelled.
  static std::optional<PortChoice> Ask(const std::optional<PortChoice>& previous, QWidget* parent);

  QListWidget* portList() const { return ListPorts; }
  QLineEdit* deviceEdit() const { return EditDevice; }

 private:
  // Lists the virtual S950 and the ports present now, keeping the selection.
  void FillPortList();
  void Select(const std::optional<PortChoice>& choice);
  void ListPortsSelectionChanged();
  void EditDeviceEdited(const QString& text);
  void UpdateOkButton();

  QListWidget* ListPorts = nullptr;
  QLineEdit* EditDevice = nullptr;
  QDialogButtonBox* Buttons = nullptr;
};

}  // namespace s9gui
