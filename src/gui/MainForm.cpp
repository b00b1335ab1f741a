#include "gui/MainForm.h"

#include <QMessageBox>
#include <QPlainTextEdit>

const char* const kAppTitle = "Akai S900/S950 (rs232)";
const char* const kAppVersion = "Version 2.4";

namespace {

// Sample and program names are 8-bit text; the log shows them as Latin-1.
QString FromBytes(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromLatin1(kAppTitle) + ' ' + QString::fromLatin1(kAppVersion));
  resize(668, 243);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setCentralWidget(Memo1);
  Memo1->setFocus();
}

void TFormMain::LogLine(std::string_view text) {
  Memo1->appendPlainText(FromBytes(text));
}

void TFormMain::ShowMessage(std::string_view text) {
  QMessageBox::information(this, windowTitle(), FromBytes(text));
}

bool TFormMain::AskYesNo(std::string_view caption, std::string_view text) {
  return QMessageBox::question(this, FromBytes(caption), FromBytes(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
