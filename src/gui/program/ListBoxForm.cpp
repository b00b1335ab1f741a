// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program/ListBoxForm.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace s9gui {

namespace {

constexpr int kPickerWidthPx = 260;
constexpr int kMostRowsShown = 16;
constexpr int kButtonMarginPx = 6;

}  // namespace

// Names are added before the dialog is shown, because showEvent sizes it by their count. A choice
// by key or mouse ends in Choose, which accepts; Cancel and a click on empty space reject and
// leave the stored result untouched.
TFormListBox::TFormListBox(QWidget* parent, QWidget* centreOn)
    : QDialog(parent, Qt::Tool), centreOn_(centreOn) {
  setObjectName(QStringLiteral("FormListBox"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  layout->addWidget(ListBox1);
  // A way out that chooses nothing, in plain sight.
  ButtonCancel = new QPushButton(tr("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  // Push buttons in a dialog are auto-default, so Enter pressed in the list could also press
  // Cancel.
  ButtonCancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(kButtonMarginPx, 0, kButtonMarginPx, kButtonMarginPx);
  buttons->addStretch();
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Mouse events of a list arrive at its viewport, not at the list widget.
  ListBox1->viewport()->installEventFilter(this);
  connect(ListBox1, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Choose(ListBox1->row(item)); });
}

void TFormListBox::AddItem(const QString& text, qint64 value) {
  // Given the list as parent, the item appends itself and is owned by the list, so rows follow the
  // order of the calls.
  auto* item = new QListWidgetItem(text, ListBox1);
  item->setData(Qt::UserRole, value);
}

void TFormListBox::showEvent(QShowEvent* event) {
  setWindowTitle(captionText_);
  // As tall as the names need, up to a screenful of them; the list scrolls.
  const int rows = std::clamp(ListBox1->count(), 1, kMostRowsShown);
  // An empty list gives a hint of -1, and the font's height stands in. With 40 names, rows of 20
  // px and a 1 px frame, the list gets 16 * 20 + 2 + 4 = 326 px.
  const int rowHeight = std::max(ListBox1->sizeHintForRow(0), fontMetrics().height());
  const int listHeight = rows * rowHeight + 2 * ListBox1->frameWidth() + 4;
  resize(kPickerWidthPx,
         listHeight + layout()->spacing() + ButtonCancel->sizeHint().height() + kButtonMarginPx);
  if (centreOn_ != nullptr) {
    const QRect area = centreOn_->window()->frameGeometry();
    // Needs the size set above: at 260 px wide rect().center() is at x 129, so a window centred on
    // x 500 puts the left edge at 371.
    move(area.center() - rect().center());
  }
  if (ListBox1->count() > 0) {
    // A current row lets Enter choose at once.
    ListBox1->setCurrentRow(0);
  }
  QDialog::showEvent(event);
}

bool TFormListBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QModelIndex index =
        ListBox1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index.isValid()) {
      Choose(index.row());
    } else {
      reject();  // a click below the last name
    }
    // The release stops here; where the style activates items on a single click, the list would
    // otherwise choose a second time.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormListBox::Choose(int row) {
  QListWidgetItem* item = ListBox1->item(row);
  if (item == nullptr) {
    return;
  }
  // Both results are stored before accept(), which ends the dialog and lets the caller read them.
  itemIndex_ = row;
  itemValue_ = item->data(Qt::UserRole).toLongLong();
  accept();
}

}  // namespace s9gui
