// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's grid: a table of keygroup rows under three title lines
// (the horizontal header) with each row's title on its left (the vertical
// header, under "Keygroup" in the corner).
//
// Every cell can be typed into at once. A click on a cell or a row title, and
// the keyboard moving the current cell to another row, point at that row
// (RowPointed, with the gesture: plain, Shift, Ctrl); Ctrl + Space, or Space
// in a cell not typed into yet, point at the current row as Ctrl + click
// does. Dragging a row by its title asks for the row to move (RowDragged).
// The view itself neither selects nor moves a row: the core's grid does, and
// the window shows it again.
#pragma once

#include <QTableView>

#include "core/program/KeygroupTools.h"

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
  // `anchor`: the row of the last plain or toggling gesture, where a Shift
  // gesture's range starts (-1 before the first).
  void RowPointed(int row, s9::RowGesture gesture, int anchor);
  void RowDragged(int from, int to);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
  void Point(int row, s9::RowGesture gesture);

  QAbstractButton* corner_ = nullptr;
  int anchor_ = -1;
};

}  // namespace s9gui
