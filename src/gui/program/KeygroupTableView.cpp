// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program/KeygroupTableView.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QStylePainter>

#include "core/program/KeygroupGrid.h"

namespace s9gui {

namespace {

constexpr double kTitleFontScale = 0.85;

bool IsLeftPress(const QEvent* event) {
  return event->type() == QEvent::MouseButtonPress &&
         static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

s9::RowGesture GestureOf(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ControlModifier) {
    return s9::RowGesture::kToggle;
  }
  return (modifiers & Qt::ShiftModifier) ? s9::RowGesture::kExtend : s9::RowGesture::kPlain;
}

// The keys that move the current cell up or down the rows.
bool MovesAcrossRows(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

bool IsSpace(const QKeyEvent* key) {
  return key->key() == Qt::Key_Space &&
         (key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) == Qt::NoModifier;
}

}  // namespace

KeygroupTableView::KeygroupTableView(QWidget* parent) : QTableView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Cells are always ready for typing, as on the sampler's own display.
  setEditTriggers(QAbstractItemView::AllEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setWordWrap(false);

  QHeaderView* columns = horizontalHeader();
  columns->setDefaultSectionSize(s9::kGridColumnWidthPx);
  columns->setMinimumSectionSize(s9::kGridColumnWidthPx / 4);
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setSectionsClickable(false);
  columns->setHighlightSections(false);
  // The sampler's own column titles, three short lines each, fit the narrow
  // columns in a slightly smaller type.
  QFont titleFont = columns->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * kTitleFontScale);
  columns->setFont(titleFont);

  QHeaderView* rows = verticalHeader();
  rows->setMinimumSectionSize(s9::kGridRowHeightPx / 2);
  rows->setDefaultSectionSize(s9::kGridRowHeightPx);
  rows->setSectionResizeMode(QHeaderView::Interactive);
  rows->setMinimumWidth(s9::kGridColumnWidthPx);
  rows->setDefaultAlignment(Qt::AlignCenter);
  rows->setHighlightSections(false);
  // A row is dragged by its title.
  rows->setSectionsMovable(true);
  // Queued: the header finishes its own mouse handling before the move is
  // undone in the header and made in the grid.
  connect(rows, &QHeaderView::sectionMoved, this, &KeygroupTableView::SectionMoved,
          Qt::QueuedConnection);

  viewport()->installEventFilter(this);
  rows->viewport()->installEventFilter(this);
  // The corner above the row titles is column 0's title.
  setCornerButtonEnabled(false);
  corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  if (corner_ != nullptr) {
    corner_->setFont(titleFont);
    corner_->installEventFilter(this);
  }
}

int KeygroupTableView::CurrentRow() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.row() : -1;
}

void KeygroupTableView::CommitEdit() {
  if (state() != QAbstractItemView::EditingState) {
    return;
  }
  // The open cell editor is the viewport's visible child (closed ones wait
  // hidden for their deletion), focused or not.
  for (QWidget* child : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isHidden()) {
      commitData(child);
      closeEditor(child, QAbstractItemDelegate::NoHint);
      return;
    }
  }
}

void KeygroupTableView::SectionMoved(int /*logicalIndex*/, int oldVisualIndex, int newVisualIndex) {
  QHeaderView* rows = verticalHeader();
  {
    // The header only showed the drag; the grid moves the row.
    const QSignalBlocker blocker(rows);
    rows->moveSection(newVisualIndex, oldVisualIndex);
  }
  emit RowDragged(oldVisualIndex, newVisualIndex);
}

bool KeygroupTableView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == corner_ && event->type() == QEvent::Paint) {
    QStylePainter painter(corner_);
    QStyleOptionHeader option;
    option.initFrom(corner_);
    // The corner is no button here (it selects nothing), but a title.
    option.state |= QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(QPalette::Active);
    option.rect = corner_->rect();
    const std::string_view title = s9::kGridColumns[s9::kRowTitleColumn].title[0];
    option.text = QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size()));
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.orientation = Qt::Horizontal;
    painter.drawControl(QStyle::CE_Header, option);
    return true;
  }
  if (watched == viewport() && event->type() == QEvent::ChildAdded) {
    // A cell editor: Space in it may point at its row.
    static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
  }
  if (IsLeftPress(event) && watched->parent() == viewport() && watched->isWidgetType() &&
      !static_cast<QWidget*>(watched)->isHidden()) {
    // A click into the open cell editor points at its row too.
    Point(CurrentRow(), GestureOf(static_cast<QMouseEvent*>(event)->modifiers()));
  }
  if (event->type() == QEvent::KeyPress && watched->parent() == viewport()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto* edit = qobject_cast<QLineEdit*>(watched);
    // Nothing typed into the cell yet: Space would only blank it, so it
    // selects or clears the keygroup instead; once typing has begun it is a
    // blank in the text, as in a name.
    if (edit != nullptr && IsSpace(key) &&
        ((key->modifiers() & Qt::ControlModifier) || !edit->isModified())) {
      Point(CurrentRow(), s9::RowGesture::kToggle);
      return true;
    }
  }
  if (IsLeftPress(event)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    const bool ctrl = (mouse->modifiers() & Qt::ControlModifier) != 0;
    if (watched == viewport() && ctrl) {
      // The click toggles the row and moves the current cell, nothing more.
      const QModelIndex index = indexAt(pos);
      if (index.isValid()) {
        setCurrentIndex(index);
        Point(index.row(), s9::RowGesture::kToggle);
      }
      return true;
    }
    if (watched == verticalHeader()->viewport()) {
      const int row = verticalHeader()->logicalIndexAt(pos);
      if (row >= 0) {
        Point(row, GestureOf(mouse->modifiers()));
      }
      // Without Ctrl the press goes on: it may start a row's drag.
      if (ctrl) {
        return true;
      }
    }
  }
  return QTableView::eventFilter(watched, event);
}

void KeygroupTableView::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) {
    Point(index.row(), GestureOf(event->modifiers()));
  }
}

void KeygroupTableView::keyPressEvent(QKeyEvent* event) {
  if (IsSpace(event) && (event->modifiers() & Qt::ControlModifier)) {
    Point(CurrentRow(), s9::RowGesture::kToggle);
    event->accept();
    return;
  }
  const int before = CurrentRow();
  // Also the arrows a cell editor leaves to the grid.
  QTableView::keyPressEvent(event);
  const int after = CurrentRow();
  if (after >= 0 && after != before && MovesAcrossRows(event->key())) {
    Point(after, (event->modifiers() & Qt::ShiftModifier) ? s9::RowGesture::kExtend
                                                          : s9::RowGesture::kPlain);
  }
}

void KeygroupTableView::Point(int row, s9::RowGesture gesture) {
  if (row < 0) {
    return;
  }
  const int anchor = anchor_;
  if (gesture != s9::RowGesture::kExtend || anchor_ < 0) {
    anchor_ = row;
  }
  emit RowPointed(row, gesture, anchor);
}

}  // namespace s9gui
