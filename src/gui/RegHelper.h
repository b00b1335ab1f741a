// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user store that keeps the baud rate, the options and the last folders
// from one run to the next: QSettings in the platform's native format for the
// organization "s9link" and the application "s9link". On Windows that is the
// registry key HKEY_CURRENT_USER\Software\s9link\s9link; elsewhere the text
// file s9link/s9link.conf in the user's configuration folder
// (~/.config/s9link/s9link.conf unless XDG_CONFIG_HOME says otherwise;
// QSettings::fileName() says where).
//
// Earlier versions kept the same keys under the organization "Marrowdale" and
// the application "Vantorel"; a start that finds no store of its own takes
// those values over once (TakeOverEarlierStore).
//
// A TRegHelper lives for one batch of reads or writes. It never reports an
// error: a value that is missing or of the wrong type reads as the default the
// caller gives, and a failed write is dropped.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace s9gui {

// Where the settings live.
extern const char* const kSettingsOrganization;
extern const char* const kSettingsApplication;
// Where earlier versions kept them.
extern const char* const kEarlierSettingsOrganization;
extern const char* const kEarlierSettingsApplication;

class TRegHelper {
 public:
  // With mayCreate false the store is opened only when it already holds
  // values, so a store the user deleted while the program ran stays deleted.
  explicit TRegHelper(bool mayCreate);
  virtual ~TRegHelper();

  TRegHelper(const TRegHelper&) = delete;
  TRegHelper& operator=(const TRegHelper&) = delete;

  // True when the store was opened (or created).
  bool IsOpen() const { return open_; }
  // True when the store exists but cannot be read (unreadable or malformed).
  bool Failed() const;
  // Where the values are kept: a file path, or the registry key on Windows.
  QString Location() const;

  // When this store holds nothing yet and the earlier versions' store holds
  // values, copies every one of them over (the earlier store is left as it
  // is, for an earlier version still installed). True when values came over.
  // Only for a store opened with mayCreate.
  bool TakeOverEarlierStore();

  // Empty when the store is not open or the value is missing or not text.
  QString ReadString(const QString& name) const;
  // Store the value, or the default when it is missing or not an integer.
  // When the store is not open the destination keeps what it held.
  void ReadInt(const QString& name, int& destination, int defaultValue) const;
  // An integer; any value other than 0 is true.
  void ReadBool(const QString& name, bool& destination, bool defaultValue) const;

  void WriteString(const QString& name, const QString& value);
  void WriteInt(const QString& name, int value);
  // Written as the integer 1 or 0.
  void WriteBool(const QString& name, bool value);

 private:
  std::unique_ptr<QSettings> settings_;
  bool open_ = false;
};

}  // namespace s9gui
