// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program/KeygroupTableModel.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

#include "core/program/KeygroupGrid.h"
#include "gui/TextConversions.h"

namespace s9gui {

namespace {

// The shade of a selected keygroup row, and its text.
const QColor kSelectedRowBackground(0xFF, 0xE0, 0x9A);
const QColor kSelectedRowText(Qt::black);

}  // namespace

KeygroupTableModel::KeygroupTableModel(s9::KeygroupGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

// The cells hold the sampler's 8-bit text, so a cell reads back byte for byte,
// and a character with no byte is one the build refuses, never a '?'.
std::string KeygroupTableModel::ToCellText(const QString& text) {
  return NameToBytes(text);
}

QString KeygroupTableModel::FromCellText(const std::string& text) {
  return NameFromBytes(text);
}

int KeygroupTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: Qt passes a valid parent to ask for a cell's children, and there are none.
  return parent.isValid() ? 0 : grid_.RowCount();
}

int KeygroupTableModel::columnCount(const QModelIndex& parent) const {
  // One less than the grid has, as its row title column goes to the vertical header.
  return parent.isValid() ? 0 : s9::kGridColumnCount - 1;
}

QVariant KeygroupTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) {
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Both roles give the same text, so an editor opens with what the cell shows. View column 0
      // reads grid column 1.
      return FromCellText(grid_.Cell(index.row(), GridColumn(index.column())));
    case Qt::BackgroundRole:
      // An empty QVariant leaves an unselected row to the view's own colours.
      return grid_.Selected(index.row()) ? QVariant(QBrush(kSelectedRowBackground)) : QVariant();
    case Qt::ForegroundRole:
      return grid_.Selected(index.row()) ? QVariant(QBrush(kSelectedRowText)) : QVariant();
    default:
      return {};
  }
}

bool KeygroupTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) {
    return false;
  }
  // No check of the text here, so any edit of a valid cell returns true.
  grid_.SetCell(index.row(), GridColumn(index.column()), ToCellText(value.toString()));
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant KeygroupTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Answered before the role check below, so it centres both headers.
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  }
  if (role != Qt::DisplayRole) {
    return {};
  }
  if (orientation == Qt::Vertical) {
    return FromCellText(grid_.Cell(section, s9::kRowTitleColumn));
  }
  const int column = GridColumn(section);
  // View column 43 gives grid column 44, the last; 44 would give 45 and gets no title.
  if (column < 0 || column >= s9::kGridColumnCount) {
    return {};
  }
  QStringList lines;
  for (const std::string_view line : s9::kGridColumns[static_cast<std::size_t>(column)].title) {
    // A string_view need not end in a zero byte, so its length goes along.
    lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
  }
  return lines.join('\n');
}

Qt::ItemFlags KeygroupTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) {
    return Qt::NoItemFlags;
  }
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void KeygroupTableModel::SelectionChanged() {
  const int rows = rowCount();
  // Without rows the last index below would be built from row -1 and be invalid.
  if (rows == 0) {
    return;
  }
  // Naming only the colour roles tells the view that no text changed.
  emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1),
                   {Qt::BackgroundRole, Qt::ForegroundRole});
  emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

void KeygroupTableModel::GridChanged() {
  // The grid has already changed when this is called, too late for Qt's begin/end row notices,
  // which must start before the change. The reset makes the view read everything again, but also
  // drops its current cell and any open editor.
  beginResetModel();
  endResetModel();
}

}  // namespace s9gui
