// The per-user store that keeps the baud rate and the four options from one run
// to the next: QSettings in the platform's native format for the organization
// "Marrowdale" and the application "Vantorel". On Windows that is the registry
// key HKEY_CURRENT_USER\Software\Marrowdale\Vantorel; elsewhere a small text
// file in the user's configuration folder (QSettings::fileName() says where).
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
