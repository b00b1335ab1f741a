// Between Qt's text and the core's: sample names are 8-bit byte strings shown
// as Latin-1, paths are std::filesystem::path in the system's encoding.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <filesystem>
#include <string>
#include <string_view>

namespace s9gui {

// Log lines carry sample names (8-bit text, shown as Latin-1) and paths (UTF-8
// on this system). Text that is valid UTF-8 is taken as such, anything else as
// Latin-1, so a name with a byte above 0x7F still shows as its letter.
inline QString FromBytes(std::string_view text) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) {
    return decoded;
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A sample name as the sampler keeps it: one byte a letter.
inline std::string ToBytes(const QString& text) {
  return text.toLatin1().toStdString();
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
