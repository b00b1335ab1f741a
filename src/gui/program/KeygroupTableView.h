// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's grid: a table of keygroup rows under three title lines
// (the horizontal header) with each row's title on its left (the vertical
// header, under "Keygroup" in the corner).
//
// Every cell can be typed into at once. Ctrl + left click on a cell or a row
// title asks for that row's selection to change (CtrlClicked); dragging a row
// by its title asks for the row to move (RowDragged). The view itself moves
// no row: the core's grid does, and the window shows it again.
#pragma once

#include <QTableView>

class QAbstractButton;

namespace s9gui {

class KeygroupTableView : public QTableView {
  Q_OBJECT

 public:
  explicit KeygroupTableView(QWidget* parent = nullptr);

  // Hands the text being typed into a cell to the model and closes the cell
  // editor, so that a command sees what the user sees.
  void CommitEdit();

  // The current cell's row, or -1 when there is none.
  int CurrentRow() const;

 signals:
  void CtrlClicked(int row);
  void RowDragged(int from, int to);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);

  QAbstractButton* corner_ = nullptr;
};

}  // namespace s9gui
