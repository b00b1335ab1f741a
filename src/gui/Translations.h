// SPDX-License-Identifier: GPL-3.0-or-later
// The windows in the user's language: s9link's own texts and Qt's (the
// buttons of its dialogs), for the system's locale. No translation ships yet;
// where none is found the texts stay as they are written.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace s9gui {

// Where s9link's translations are looked for, first match wins: the
// share/s9link/translations folder of the installation the program runs
// from, then that folder in each of the system's data folders.
QStringList TranslationFolders();

// Installs Qt's translation from Qt's own folder and s9link's
// ("s9link_<language>.qm") from the first of `folders` that has one, for
// `locale`; each that is found stays installed for the life of `app`.
void InstallTranslations(QCoreApplication& app, const QLocale& locale = QLocale(),
                         const QStringList& folders = TranslationFolders());

}  // namespace s9gui
