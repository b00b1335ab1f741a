// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

namespace s9gui {

namespace {

// Beside the program's bin folder, and under each data folder.
constexpr char kInstalledFolder[] = "../share/s9link/translations";
constexpr char kDataFolder[] = "s9link/translations";

// Installs the translation `name` for `locale` from the first folder that has
// one; true when one was found.
bool Install(QCoreApplication& app, const QLocale& locale, const QString& name,
             const QStringList& folders) {
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(&app);
    if (translator->load(locale, name, QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
      return true;
    }
    delete translator;
  }
  return false;
}

}  // namespace

QStringList TranslationFolders() {
  QStringList folders{QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                          .absoluteFilePath(QLatin1String(kInstalledFolder)))};
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    folders << QDir::cleanPath(QDir(data).absoluteFilePath(QLatin1String(kDataFolder)));
  }
  folders.removeDuplicates();
  return folders;
}

void InstallTranslations(QCoreApplication& app, const QLocale& locale, const QStringList& folders) {
  Install(app, locale, QStringLiteral("qtbase"),
          {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
  Install(app, locale, QStringLiteral("s9link"), folders);
}

}  // namespace s9gui
