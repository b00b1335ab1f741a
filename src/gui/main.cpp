// s9link: the desktop application for the Akai S900/S950.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <exception>

#include "gui/MainForm.h"

namespace {

// Errors that no command handler caught are shown in an error box, and the
// program runs on; an error of a kind nobody knows shows an empty message.
class Application : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ShowError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      ShowError(QString());
    }
    return false;
  }

 private:
  static void ShowError(const QString& text) {
    QMessageBox::critical(activeWindow(), QString::fromLatin1(kAppTitle), text);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("s9link"));
  // Desktops match the window with packaging/s9link.desktop by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("s9link"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("s9link")));
  try {
    TFormMain form;
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QString::fromLatin1(kAppTitle),
                          QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, QString::fromLatin1(kAppTitle), QString());
  }
  return 0;
}
