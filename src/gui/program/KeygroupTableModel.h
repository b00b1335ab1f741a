// SPDX-License-Identifier: GPL-3.0-or-later
// The keygroup grid of the core as a Qt table model, for the program editor's
// table view: keygroup rows, the cells of columns 1 to 44 as the view's
// columns 0 to 43, the column titles as the horizontal header (three lines
// each) and the row titles (column 0) as the vertical header.
//
// The model only moves text: a cell is stored as typed and checked when the
// program is built. Selected rows are shaded.
#pragma once

#include <QAbstractTableModel>
#include <string>

namespace s9 {
class KeygroupGrid;
}

namespace s9gui {

class KeygroupTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit KeygroupTableModel(s9::KeygroupGrid& grid, QObject* parent = nullptr);

  // The grid's column shown in view column `column`, and back.
  static int GridColumn(int viewColumn) { return viewColumn + 1; }
  static int ViewColumn(int gridColumn) { return gridColumn - 1; }

  // A cell's text as the core keeps it, and as the view shows it.
  static std::string ToCellText(const QString& text);
  static QString FromCellText(const std::string& text);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The grid changed under the model (rows added, removed, moved, a tool ran).
  void GridChanged();
  // Only the rows' selection changed: their shading and titles are shown
  // again, and a cell being typed into stays open as it is.
  void SelectionChanged();

 private:
  s9::KeygroupGrid& grid_;
};

}  // namespace s9gui
