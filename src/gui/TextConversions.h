// SPDX-License-Identifier: GPL-3.0-or-later
// Between Qt's text and the core's: the sampler's names are 8-bit byte strings
// (converted by the core's rule), paths are std::filesystem::path in the
// system's encoding.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/codec/NameText.h"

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

inline std::filesystem::path ToPath(const QString& path) {
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

inline QString FromPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

}  // namespace s9gui
