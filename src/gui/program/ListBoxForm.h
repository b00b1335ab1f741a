// SPDX-License-Identifier: GPL-3.0-or-later
// The list picker: a small window listing names (programs on the sampler or
// in a .prg file), each with a value attached (a program number or an entry's
// offset in the file), from which the user takes one by clicking it.
//
// A click into the list closes the picker: on a name it is chosen (OK), below
// the last name nothing is (Cancel); its "Cancel" button, Escape and closing
// it otherwise are Cancel as well. Enter on the current name chooses it too.
//
// It is modal. A command that holds the busy guard may wait for it with
// exec(); a file command, which may run while another window's transfer
// waits on the line, opens it with open() and goes on when it is finished.
#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;

namespace s9gui {

class TFormListBox : public QDialog {
  Q_OBJECT

 public:
  // Centred on `centreOn`'s window (the main window) when it shows.
  TFormListBox(QWidget* parent, QWidget* centreOn);

  // The caption the window takes when it shows.
  void SetCaptionText(const QString& caption) { captionText_ = caption; }
  void AddItem(const QString& text, qint64 value);

  // The chosen name's position and value; -1 while none was chosen.
  int ItemIndex() const { return itemIndex_; }
  qint64 ItemValue() const { return itemValue_; }

  QListWidget* ListBox1 = nullptr;
  QPushButton* ButtonCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Choose(int row);

  QWidget* centreOn_ = nullptr;
  QString captionText_;
  int itemIndex_ = -1;
  qint64 itemValue_ = -1;
};

}  // namespace s9gui
