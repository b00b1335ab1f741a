// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program/KeygroupTableView.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QStylePainter>

#include "core/program/KeygroupGrid.h"

namespace s9gui {

namespace {

constexpr double kTitleFontScale = 0.85;

bool IsCtrlClick(const QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress) {
    return false;
  }
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  return mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier);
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
  if (IsCtrlClick(event)) {
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == viewport()) {
      const QModelIndex index = indexAt(pos);
      if (index.isValid()) {
        setCurrentIndex(index);
        emit CtrlClicked(index.row());
      }
      return true;
    }
    if (watched == verticalHeader()->viewport()) {
      const int row = verticalHeader()->logicalIndexAt(pos);
      if (row >= 0) {
        emit CtrlClicked(row);
      }
      return true;
    }
  }
  return QTableView::eventFilter(watched, event);
}

}  // namespace s9gui
