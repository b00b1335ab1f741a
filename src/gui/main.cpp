#include <QApplication>

#include "gui/MainForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString::fromLatin1(kAppTitle));
  TFormMain form;
  form.show();
  return app.exec();
}
