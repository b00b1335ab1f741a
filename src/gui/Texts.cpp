// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Texts.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace s9gui {

// Holds the window's fixed English texts and builds the two longer ones, the help and the
// first-run note. QT_TRANSLATE_NOOP only marks a literal for extraction and leaves it in English;
// the lookup happens when Tr is called. That lookup goes by the context "s9link" and the English
// wording itself, so changing a text here detaches its existing translations. MainHelpText joins
// three of the constants, while FirstRunText puts the settings location into a text of its own.
const char* const kAppTitle = QT_TRANSLATE_NOOP("s9link", "Akai S900/S950 (rs232)");
// Not marked for translation, unlike the other constants here.
const char* const kAppVersion = "Version 2.4";

const char kConnectionTips[] =
    QT_TRANSLATE_NOOP("s9link", "For connection tips, click \"Help\"...");

const char kCreditsLine[] =
    QT_TRANSLATE_NOOP("s9link", "s9link is written by the s9link developers.");

// MainHelpText searches the looked-up text for the exact letters "COM1", so a translation must
// keep them for the replacement to work. The closing blank line sets this part off from kHelpText.
const char kSetupTips[] = QT_TRANSLATE_NOOP(
    "s9link",
    "Connect a quality USB to RS232 cable from your computer to the DB-25 female connector on "
    "the Akai S950/S900 sampler.\r\n\r\nSelect your desired baud rate (38400 is the "
    "default).\r\nOn the S950/S900 push the MIDI button.\r\nPush the DOWN button and scroll to "
    "menu 5.\r\nPush the RIGHT button and select \"2\" control by RS232.\r\nPush the RIGHT button "
    "again and enter \"3840\".\r\nThis will set the machine to 38400 baud\r\n(\"5760\" will show "
    "55555 and set 57600 baud).\r\n\r\nTo test, select \"Get list of samples and programs\" from "
    "the menu. A box may appear asking for the com port. Select a port (usually COM1) and click "
    "OK. You should see the samples and programs listed in this window.\r\n\r\n");

// Comes last in the help, so it ends without a line break.
const char kSetupCredits[] = QT_TRANSLATE_NOOP(
    "s9link",
    "s9link is written by the s9link developers.\r\n"
    "It moves samples, programs and settings between your computer and the S900/S950.\r\n"
    "\r\n"
    "Happy sampling!");

// Breaks its lines with a bare "\n", unlike the setup texts; MainHelpText evens this out.
const char kHelpText[] = QT_TRANSLATE_NOOP(
    "s9link",
    "WAV File uploader for the Akai S900/S950 digital sampler.\n\nSelect multiple .wav or .aki "
    "sample files and a single .prg programs file and drag-drop them as a group onto the main "
    "window to upload them to your Akai S900/S950 digital sampler.\n\nYou can generate a program "
    "to go with your .wav files by first uploading all .wav files to the machine, then choose "
    "\"Make/Edit Program\" from the menu. The editor adds a keygroup for each sample currently on "
    "the machine.\n\nA single .prg file can hold multiple S900/S950 programs.\n\nAkai-specific "
    "sample parameters can now be stored in a .wav file. You may read your samples from the "
    "machine and store them as either 12-bit mono .wav files or as custom-format .aki "
    "files.\n\nThis program automatically adjusts the number of bits per sample and normalizes "
    "the sample.\n\nThe S900/S950 samplers record at 12 bits resolution and play back at 14 bits "
    "resolution, so some clarity may be lost for 16 or 24 bit wav files.\n\n");

// ListSamplesToReceive logs this as it stands, with its "\r\n" breaks; the first one puts an empty
// line above the hint.
const char kClickHint[] = QT_TRANSLATE_NOOP(
    "s9link",
    "\r\n<--- ***Click a sample at the left to receive\r\nand save it to a .AKI or .WAV file***");

// With no matching translation installed the English text comes back, so calls made before
// InstallTranslations give English.
QString Tr(const char* text) {
  return QCoreApplication::translate("s9link", text);
}

QString MainHelpText() {
  QString tips = Tr(kSetupTips);
#ifndef Q_OS_WIN
  // Only Windows names its serial ports COM1, COM2, ...
  tips.replace(QStringLiteral("COM1"), QCoreApplication::translate("s9link", "the serial port"));
#endif
  // The port name was replaced in the tips alone, before joining; a "COM1" in the other two parts
  // would stay.
  QString text = tips + Tr(kHelpText) + Tr(kSetupCredits);
  // Done after joining, so one pass covers all three parts in whatever language they came; a bare
  // "\n" is left alone.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QString FirstRunText(const QString& location) {
#ifdef Q_OS_WIN
  // QSettings names the registry key as "\\HKEY_CURRENT_USER\\Software\\...";
  // reg takes it without the leading backslash, regedit finds it by its last
  // name.
  QString key = location;
  // Takes off one backslash at most; a location without it passes unchanged.
  if (key.startsWith('\\')) {
    key.remove(0, 1);
  }
  // Section -1 counts from the end: HKEY_CURRENT_USER\Software\Example gives "Example".
  const QString name = key.section('\\', -1);
  // Both values go in through a single arg call, so a "%2" inside the key is not taken for a
  // placeholder.
  return QCoreApplication::translate(
             "s9link",
             "This app stores its settings in the windows registry. To delete settings, go to "
             "Start => Run and type \"cmd\". In the window type the line below and press "
             "enter:\r\n\r\nreg delete \"%1\" /f\r\n(or: Start => Run, \"regedit\" and search "
             "for \"%2\")\r\n\r\n")
      .arg(key, name);
#else
  // "%1" stands twice and both places get the full path; "%2" gets only its last part, so
  // /home/user/example.conf gives "example.conf".
  return QCoreApplication::translate(
             "s9link",
             "This app stores its settings in the file \"%1\". To delete settings, quit the app, "
             "open a terminal and type the line below:\r\n\r\nrm \"%1\"\r\n(or delete the file "
             "\"%2\" in a file manager)\r\n\r\n")
      .arg(location, QFileInfo(location).fileName());
#endif
}

}  // namespace s9gui
