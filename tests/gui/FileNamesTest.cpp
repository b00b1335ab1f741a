// SPDX-License-Identifier: GPL-3.0-or-later
// File names in the windows: a name's bytes need not be UTF-8, and every path
// that comes from a drop or a file dialog reaches the core with the bytes it
// has on the disk.
#include <QFileDialog>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GuiHarness.h"
#include "gui/TextConversions.h"

using s9gui::FromPath;
using s9gui::PathTextOfUrl;
using s9gui::ToPath;
using s9gui::UrlOfPathText;

namespace {

// Names as a disk may hold them: UTF-8 of one to four bytes, and what is no
// UTF-8 at all.
const std::vector<std::string> kNames = {
    "plain.wav",
    "caf\xc3\xa9.wav",            // UTF-8 é
    "\xf0\x9f\x8e\xb9 keys.aki",  // a character beyond the 16-bit range
    "caf\xe9.aki",                // Latin-1 é
    "x\x80y",                     // a lone continuation byte
    "o\xc0\xafk",                 // an overlong '/'
    "\xed\xb3\xa9",               // a surrogate written as UTF-8
    "\xf4\x90\x80\x80",           // beyond U+10FFFF
    "cut\xe2\x82",                // a sequence cut short
    "\xe9",
};

QByteArray Bytes(const std::string& s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

class FileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void aPathsTextGivesBackItsBytesAndTellsNamesApart() {
    QSet<QString> texts;
    for (const std::string& name : kNames) {
      const std::string path = "/music/" + name;
      const QString text = FromPath(path);
      QCOMPARE(Bytes(ToPath(text).native()), Bytes(path));
      texts.insert(text);
      // A name that is UTF-8 is shown as its text.
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString decoded = utf8(Bytes(path));
      if (!utf8.hasError()) {
        QCOMPARE(text, decoded);
      }
      // A drop or a native dialog gives it as a URL of its bytes.
      const QUrl url = QUrl::fromEncoded("file://" + Bytes(path).toPercentEncoding("/"));
      QCOMPARE(Bytes(ToPath(PathTextOfUrl(url)).native()), Bytes(path));
      QCOMPARE(Bytes(ToPath(PathTextOfUrl(UrlOfPathText(text))).native()), Bytes(path));
    }
    QCOMPARE(texts.size(), static_cast<qsizetype>(kNames.size()));
    // A name typed into a dialog is text; its bytes are its UTF-8.
    QCOMPARE(Bytes(ToPath(QString::fromUtf8("/music/caf\xc3\xa9 \xf0\x9f\x8e\xb9.wav")).native()),
             QByteArray("/music/caf\xc3\xa9 \xf0\x9f\x8e\xb9.wav"));
  }

  void aDroppedFileKeepsItsNamesBytes() {
    TempSettings settings;
    QTemporaryDir dir;
    std::vector<std::filesystem::path> paths;
    QList<QUrl> urls;
    for (const char* name : {"caf\xe9.wav", "x\x80y.aki", "caf\xc3\xa9.wav"}) {
      paths.push_back(std::filesystem::path(dir.path().toStdString()) / name);
      std::ofstream(paths.back()) << "RIFF";
      // As a file manager puts it into the drag: the bytes, percent-encoded.
      urls << QUrl::fromEncoded("file://" + Bytes(paths.back().native()).toPercentEncoding("/"));
    }
    DialogAnswers answers;
    auto form = answers.MakeForm();
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* target = form->logPane()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(form->pendingFiles(), paths);
    // QTemporaryDir cannot remove such names either.
    for (const std::filesystem::path& path : paths) {
      std::filesystem::remove(path);
    }
  }

  // The real dialog (Qt's own here, offscreen): a name typed into it reaches
  // the caller as typed.
  void theSaveDialogGivesTheNameAsTyped() {
    TempSettings settings;
    QTemporaryDir dir;
    s9gui::Prompts prompts;
    s9gui::FileDialogSetup setup;
    setup.title = "Save";
    setup.filters = {"All files (*)"};
    prompts.RestoreFolders(QString(), dir.path());
    std::optional<QString> chosen;
    bool done = false;
    prompts.SaveFileLater(nullptr, setup, [&](std::optional<QString> path) {
      chosen = path;
      done = true;
    });
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) !=
                nullptr);
    dialog->selectFile(QString::fromUtf8("caf\xc3\xa9 new.wav"));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    QTRY_VERIFY(done);
    QVERIFY(chosen.has_value());
    QCOMPARE(Bytes(ToPath(*chosen).native()),
             Bytes(dir.path().toStdString() + "/caf\xc3\xa9 new.wav"));
  }
};

QTEST_MAIN(FileNamesTest)
#include "FileNamesTest.moc"
