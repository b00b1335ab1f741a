// SPDX-License-Identifier: GPL-3.0-or-later
// Between Qt's text and the core's: the sampler's names are 8-bit byte strings
// (converted by the core's rule), paths are std::filesystem::path, the bytes
// the system gives (ToPath and FromPath keep every byte).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QUrl>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/codec/NameText.h"
#include "core/codec/Utf8.h"

namespace s9gui {

// Log lines carry sample names (8-bit text, shown as Latin-1) and paths (UTF-8
// on this system). Text that is valid UTF-8 is taken as such, anything else as
// Latin-1, so a name with a byte above 0x7F still shows as its letter. A name
// in a control that can be edited goes through NameFromBytes instead.
inline QString FromBytes(std::string_view text) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) {
    return decoded;
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A name the sampler keeps (sample or program name, or any other of its 8-bit
// texts, such as a grid cell) as it is shown and edited, and typed text as such
// a name: the core's rule (core/codec/NameText.h), from and to UTF-8 here.
inline QString NameFromBytes(std::string_view bytes) {
  return QString::fromStdString(s9::NameBytesToText(bytes));
}
inline std::string NameToBytes(const QString& text) {
  return s9::TextToNameBytes(text.toStdString());
}

// Paths in the windows are QStrings; on the disk a file name is bytes, which
// need not be UTF-8 (a name written under a Latin-1 locale, or copied from an
// old disk). Qt's own conversion (QFile::decodeName) turns every byte it
// cannot read into U+FFFD, and such a name can then be neither opened nor
// written. So a path's text here is its bytes read as UTF-8, with each byte
// that is not part of a valid sequence kept as the lone surrogate U+DC00 +
// byte (no valid UTF-8 text holds one), and ToPath gives back exactly the
// bytes that FromPath was given. A typed name is plain text, whose UTF-8 is
// its bytes. Such a text shows each kept byte as a box; it must reach the
// disk through ToPath, not through QFile or QFileInfo, which would encode the
// boxes as U+FFFD. Windows keeps its names in UTF-16 and needs none of this.

namespace path_text {

constexpr char16_t kKeptByte = 0xDC00;

}  // namespace path_text

inline QString PathBytesToText(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of valid sequences at once, then each kept byte.
    std::size_t run = i;
    while (run < bytes.size()) {
      // Overlong forms, surrogates and anything beyond U+10FFFF are not
      // valid: their bytes are kept one by one and come back as they were.
      const std::size_t n = s9::Utf8SequenceLength(bytes.substr(run));
      if (n == 0) {
        break;
      }
      run += n;
    }
    text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(run - i));
    i = run;
    if (i < bytes.size()) {
      text += QChar(static_cast<char16_t>(path_text::kKeptByte + p[i]));
      ++i;
    }
  }
  return text;
}

inline std::string PathTextToBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  qsizetype begin = 0;
  const auto flush = [&](qsizetype end) {
    if (end > begin) {
      bytes += text.sliced(begin, end - begin).toStdString();
    }
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool pairedLow = i > 0 && text[i - 1].isHighSurrogate();
    if (c >= path_text::kKeptByte + 0x80 && c <= path_text::kKeptByte + 0xFF && !pairedLow) {
      flush(i);
      bytes += static_cast<char>(c - path_text::kKeptByte);
      begin = i + 1;
    }
  }
  flush(text.size());
  return bytes;
}

inline std::filesystem::path ToPath(const QString& path) {
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(PathTextToBytes(path));
#endif
}

inline QString FromPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.wstring());
#else
  return PathBytesToText(path.native());
#endif
}

// A local file's URL (what a drop and a native file dialog give) as a path's
// text: its path's percent-encoded bytes as they are, which QUrl::toLocalFile
// would decode into U+FFFD where they are not UTF-8. Empty for a URL that is
// no local file.
inline QString PathTextOfUrl(const QUrl& url) {
  if (!url.isLocalFile()) {
    return {};
  }
#ifdef Q_OS_WIN
  return url.toLocalFile();
#else
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return PathBytesToText(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

// The URL of a path's text, for a dialog that is to open there.
inline QUrl UrlOfPathText(const QString& path) {
#ifdef Q_OS_WIN
  return QUrl::fromLocalFile(path);
#else
  const std::string bytes = PathTextToBytes(path);
  return QUrl::fromEncoded(
      "file://" +
      QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toPercentEncoding("/"));
#endif
}

}  // namespace s9gui
