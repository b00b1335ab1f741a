// SPDX-License-Identifier: GPL-3.0-or-later
// s9link: the desktop application for the Akai S900/S950.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <exception>
#include <string_view>

#include "core/Version.h"

#include "gui/Texts.h"
#include "gui/Translations.h"
#include "gui/main/MainForm.h"
#include "gui/program/ProgramForm.h"
#include "gui/sample/SampParmsForm.h"
#include "gui/settings/OverallSettingsForm.h"

namespace {

using s9gui::kAppTitle;
using s9gui::Tr;

// Errors that no command handler caught are shown in an error box, and the
// program runs on; an error of a kind nobody knows shows an empty message.
class Application : public QApplication {
 public:
  using QApplication::QApplication;

  // The window error boxes belong to, so that they go when it closes and never
  // keep the program running on their own.
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }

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
  // The event may have come while a command waits on the line: the box is
  // shown and left, with no event loop of its own that would hold the command
  // up until the user closed it.
  void ShowError(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, Tr(kAppTitle), text, QMessageBox::Ok,
                                mainWindow_.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  }

  QPointer<QWidget> mainWindow_;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before the application starts: it opens no window and needs no
  // display, so scripts and package checks can ask.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::fputs(s9::VersionText("s9link").c_str(), stdout);
      return 0;
    }
  }
  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("s9link"));
  QApplication::setApplicationVersion(QString::fromLatin1(s9::Version()));
  s9gui::InstallTranslations(app);
  // Desktops match the window with packaging/s9link.desktop by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("s9link"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("s9link")));
  try {
    s9gui::TFormMain form;
    form.SetEditorFactory(s9gui::EditorKind::kProgram, s9gui::ProgramEditorFactory());
    form.SetEditorFactory(s9gui::EditorKind::kSampleParameters, s9gui::SampleParamsEditorFactory());
    form.SetEditorFactory(s9gui::EditorKind::kOverallSettings,
                          s9gui::OverallSettingsEditorFactory());
    app.SetMainWindow(&form);
    form.show();
    // The main loop ends when the window has closed: at once when no command
    // runs, else once the command it stopped has returned and the line has
    // drained.
    return app.exec();
  } catch (const std::exception& e) {
    // Nothing runs any more: a modal box is the only way to show it.
    QMessageBox::critical(nullptr, Tr(kAppTitle), QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, Tr(kAppTitle), QString());
  }
  // The program could not run: scripts and the desktop see it failed.
  return 1;
}
