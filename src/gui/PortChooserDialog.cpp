// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/PortChooserDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace s9gui {

namespace {

// Item data: the device path, and whether the item is the virtual S950.
constexpr int kDeviceRole = Qt::UserRole;
// Only the virtual row sets this role. Device and MIDI rows leave it unset, so their data reads as
// an invalid QVariant, which toBool() turns into false.
constexpr int kVirtualRole = Qt::UserRole + 1;

// "ttyUSB0 - USB-Serial Controller (Prolific Technology Inc.)": the name the
// system gives, then what the adapter says of itself.
QString PortCaption(const QSerialPortInfo& info) {
  // The caption grows from the port name, and a description or maker that is blank after trimming
  // is skipped with its punctuation: "ttyS0" with neither stays "ttyS0". Both values go into one
  // arg() call, so a "%1" inside an adapter's own text is not substituted again.
  QString caption = info.portName();
  const QString description = info.description().trimmed();
  const QString maker = info.manufacturer().trimmed();
  if (!description.isEmpty()) {
    caption = PortChooserDialog::tr("%1 - %2").arg(caption, description);
  }
  if (!maker.isEmpty()) {
    caption = PortChooserDialog::tr("%1 (%2)").arg(caption, maker);
  }
  return caption;
}

// "MIDI: UM-ONE, UM-ONE MIDI 1 (hw:1,0,0)": the kind of line first, as the
// backend's name for it may not say.
QString MidiCaption(const s9::midi::MidiLineInfo& info) {
  return PortChooserDialog::tr("MIDI: %1").arg(QString::fromStdString(info.label));
}

// Accepts null, so callers need no check of their own.
bool IsVirtualItem(const QListWidgetItem* item) {
  return item != nullptr && item->data(kVirtualRole).toBool();
}

}  // namespace

// An empty `listMidiLines` falls back to the real backends, so listMidiLines_ can be called
// without a check.
PortChooserDialog::PortChooserDialog(const std::optional<PortChoice>& previous, QWidget* parent,
                                     MidiLister listMidiLines)
    : QDialog(parent),
      listMidiLines_(listMidiLines ? std::move(listMidiLines) : s9::midi::ListMidiLines) {
  setObjectName("PortChooserDialog");
  setWindowTitle(tr("Select Port"));

  auto* intro = new QLabel(
      tr("Choose the serial port or MIDI line the sampler is connected to, or the built-in "
         "virtual S950 to try s9link without hardware. On a MIDI line, give the sampler's "
         "exclusive channel too."),
      this);
  intro->setWordWrap(true);

  ListPorts = new QListWidget(this);
  ListPorts->setObjectName("ListPorts");
  // At most one row can be selected, which is why the code below looks only at the front of
  // selectedItems().
  ListPorts->setSelectionMode(QAbstractItemView::SingleSelection);

  EditDevice = new QLineEdit(this);
  EditDevice->setObjectName("EditDevice");
  EditDevice->setPlaceholderText(
      tr("e.g. /dev/ttyUSB0, /dev/pts/3 for s9link-sim, hw:1,0,0 or jack:s9link-sim"));
  EditDevice->setToolTip(
      tr("A device or MIDI line that is not listed, such as the pseudo-terminal of s9link-sim"));
  SpinChannel = new QSpinBox(this);
  SpinChannel->setObjectName("SpinChannel");
  SpinChannel->setRange(kFirstMidiChannel, kLastMidiChannel);
  SpinChannel->setValue(kDefaultMidiChannel);
  SpinChannel->setToolTip(
      tr("The sampler's exclusive channel (its MIDI menu), 1-16; only for a MIDI line"));
  auto* device = new QFormLayout;
  device->addRow(tr("&Device:"), EditDevice);
  device->addRow(tr("MIDI &channel:"), SpinChannel);

  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* refresh = Buttons->addButton(tr("&Refresh"), QDialogButtonBox::ResetRole);
  refresh->setToolTip(tr("List the ports again, e.g. after plugging in an adapter"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(ListPorts, 1);
  layout->addLayout(device);
  layout->addWidget(Buttons);

  connect(ListPorts, &QListWidget::itemSelectionChanged, this,
          &PortChooserDialog::ListPortsSelectionChanged);
  // A double click accepts only when there is a usable choice. This path bypasses the OK button,
  // so its disabled state would not hold it back.
  connect(ListPorts, &QListWidget::itemDoubleClicked, this, [this] {
    if (Choice()) {
      accept();
    }
  });
  // textEdited fires only for the user's typing, so the setText() calls in this class do not come
  // back through EditDeviceEdited; textChanged fires for both and keeps the buttons current.
  connect(EditDevice, &QLineEdit::textEdited, this, &PortChooserDialog::EditDeviceEdited);
  connect(EditDevice, &QLineEdit::textChanged, this, &PortChooserDialog::UpdateOkButton);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(refresh, &QPushButton::clicked, this, &PortChooserDialog::FillPortList);

  // Runs after all the widgets exist, because it reads Choice(), which uses the field, the channel
  // box and the list.
  FillPortList();
  Select(previous);
  // Needed when `previous` is empty: Select then returns before its own update, and OK would stay
  // enabled with nothing chosen.
  UpdateOkButton();
  resize(440, 300);
}

void PortChooserDialog::FillPortList() {
  // Taken before the list is cleared, since the virtual S950 is recorded only by its selected row;
  // clear() also deletes the items, so no item pointer may be kept across it.
  const std::optional<PortChoice> kept = Choice();
  {
    const QSignalBlocker blocker(ListPorts);
    ListPorts->clear();
    auto* virtualItem = new QListWidgetItem(tr(kVirtualSamplerCaption), ListPorts);
    virtualItem->setData(kVirtualRole, true);
    virtualItem->setToolTip(tr("A virtual S950 inside s9link, holding demo samples and programs"));
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
      auto* item = new QListWidgetItem(PortCaption(info), ListPorts);
      // The full location, such as "/dev/ttyUSB0", is what later comparisons use; the caption is
      // for display only.
      item->setData(kDeviceRole, info.systemLocation());
      item->setToolTip(info.systemLocation());
    }
    for (const s9::midi::MidiLineInfo& info : listMidiLines_()) {
      const QString line = QString::fromStdString(info.line);
      auto* item = new QListWidgetItem(MidiCaption(info), ListPorts);
      item->setData(kDeviceRole, line);
      item->setToolTip(tr("MIDI line %1, at 31250 baud").arg(line));
    }
  }
  Select(kept);
}

void PortChooserDialog::Select(const std::optional<PortChoice>& choice) {
  // Keeps ListPortsSelectionChanged from running while the row is set here; the field and buttons
  // are updated directly instead.
  const QSignalBlocker blocker(ListPorts);
  ListPorts->clearSelection();
  // The current item is separate from the selection, so clearing one leaves the other.
  ListPorts->setCurrentItem(nullptr);
  if (!choice) {
    return;
  }
  const QString device = QString::fromStdString(choice->device);
  if (choice->IsVirtual()) {
    EditDevice->clear();
  } else {
    // The device goes into the field even if no row matches, so a port that is unplugged or was
    // typed by hand remains the choice.
    EditDevice->setText(device);
  }
  if (choice->IsMidi()) {
    SpinChannel->setValue(choice->channel);
  }
  for (int row = 0; row < ListPorts->count(); ++row) {
    QListWidgetItem* item = ListPorts->item(row);
    // The virtual row is matched by its flag and the others by exact device text; the first match
    // wins.
    const bool match = choice->IsVirtual()
                           ? IsVirtualItem(item)
                           : !IsVirtualItem(item) && item->data(kDeviceRole).toString() == device;
    if (match) {
      ListPorts->setCurrentItem(item);
      break;
    }
  }
  // With signals blocked, selecting the virtual row updates nothing by itself, and clearing an
  // already empty field emits no textChanged.
  UpdateOkButton();
}

// Copies the selected row into the field, from which Choice() reads a device. The virtual row
// empties the field instead, as any text there would take precedence over it.
void PortChooserDialog::ListPortsSelectionChanged() {
  const QList<QListWidgetItem*> selected = ListPorts->selectedItems();
  if (selected.isEmpty()) {
    return;
  }
  QListWidgetItem* item = selected.front();
  EditDevice->setText(IsVirtualItem(item) ? QString() : item->data(kDeviceRole).toString());
  UpdateOkButton();
}

void PortChooserDialog::EditDeviceEdited(const QString& text) {
  // A typed path that is in the list selects it; any other clears the
  // selection, so the typed path is what the dialog returns.
  const QString typed = text.trimmed();
  // Without this, selecting the matching row would write its device back into the field: typing
  // "/dev/ttyUSB0 " would lose its trailing space under the user's cursor.
  const QSignalBlocker blocker(ListPorts);
  ListPorts->clearSelection();
  ListPorts->setCurrentItem(nullptr);
  for (int row = 0; row < ListPorts->count() && !typed.isEmpty(); ++row) {
    QListWidgetItem* item = ListPorts->item(row);
    if (!IsVirtualItem(item) && item->data(kDeviceRole).toString() == typed) {
      ListPorts->setCurrentItem(item);
      break;
    }
  }
  UpdateOkButton();
}

// OK follows Choice(), and the accepted signal is connected straight to accept(), so every change
// to the field or selection has to end up here. The channel box keeps its value while disabled.
void PortChooserDialog::UpdateOkButton() {
  const std::optional<PortChoice> choice = Choice();
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(choice.has_value());
  SpinChannel->setEnabled(choice && choice->IsMidi());
}

// Text in the field wins over the selection. A listed device is found through the text its row put
// there, so with an empty field only the virtual row counts.
std::optional<PortChoice> PortChooserDialog::Choice() const {
  const QString typed = EditDevice->text().trimmed();
  if (!typed.isEmpty()) {
    // "hw:" or "jack:" alone is a line name still being typed.
    return TypedPortChoice(typed, SpinChannel->value());
  }
  const QList<QListWidgetItem*> selected = ListPorts->selectedItems();
  if (!selected.isEmpty() && IsVirtualItem(selected.front())) {
    return PortChoice::Virtual();
  }
  return std::nullopt;
}

// The choice is read after exec() returns, while the dialog and its widgets still exist on the
// stack.
std::optional<PortChoice> PortChooserDialog::Ask(const std::optional<PortChoice>& previous,
                                                 QWidget* parent) {
  PortChooserDialog dialog(previous, parent);
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return dialog.Choice();
}

}  // namespace s9gui
