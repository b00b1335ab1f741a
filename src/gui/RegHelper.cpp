// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/RegHelper.h"

#include <QStringList>
#include <QVariant>
#include <climits>
#include <optional>

namespace s9gui {

const char* const kSettingsOrganization = "s9link";
const char* const kSettingsApplication = "s9link";
const char* const kEarlierSettingsOrganization = "Marrowdale";
const char* const kEarlierSettingsApplication = "Vantorel";

namespace {

// The integer a stored value holds, or nothing when it holds something else.
std::optional<int> AsInt(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
      bool ok = false;
      const qlonglong wide = value.toLongLong(&ok);
      if (!ok || wide < INT_MIN || wide > INT_MAX) {
        // A 32-bit DWORD above INT_MAX comes back as an unsigned number; the
        // registry's own reader would give its bits as a signed value.
        if (value.typeId() == QMetaType::UInt) {
          return static_cast<int>(value.toUInt());
        }
        return std::nullopt;
      }
      return static_cast<int>(wide);
    }
    case QMetaType::QString: {
#ifdef Q_OS_WIN
      // The registry keeps each value's type: text where a number belongs is
      // the wrong type, whatever it spells.
      return std::nullopt;
#else
      // A text file keeps every value as text; an integer is the text of one.
      bool ok = false;
      const int number = value.toString().toInt(&ok, 10);
      return ok ? std::optional<int>(number) : std::nullopt;
#endif
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

TRegHelper::TRegHelper(bool mayCreate)
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QString::fromLatin1(kSettingsOrganization),
                                            QString::fromLatin1(kSettingsApplication))) {
  // Only this user's own values count; a system-wide file must not stand in
  // for them.
  settings_->setFallbacksEnabled(false);
  if (settings_->status() != QSettings::NoError) {
    return;
  }
  open_ = mayCreate || !settings_->allKeys().isEmpty();
}

TRegHelper::~TRegHelper() {
  if (open_) {
    settings_->sync();
  }
}

bool TRegHelper::Failed() const {
  return settings_->status() != QSettings::NoError;
}

QString TRegHelper::Location() const {
  return settings_->fileName();
}

bool TRegHelper::TakeOverEarlierStore() {
  if (!open_ || Failed() || !settings_->allKeys().isEmpty()) {
    return false;
  }
  QSettings earlier(QSettings::NativeFormat, QSettings::UserScope,
                    QString::fromLatin1(kEarlierSettingsOrganization),
                    QString::fromLatin1(kEarlierSettingsApplication));
  earlier.setFallbacksEnabled(false);
  const QStringList keys = earlier.allKeys();
  // A malformed earlier file gives nothing: this start is a first one.
  if (earlier.status() != QSettings::NoError || keys.isEmpty()) {
    return false;
  }
  // Values go over as they are stored (text in a file, typed values in the
  // registry): the readers below take either.
  for (const QString& key : keys) {
    settings_->setValue(key, earlier.value(key));
  }
  settings_->sync();
  return true;
}

QString TRegHelper::ReadString(const QString& name) const {
  if (!open_) {
    return {};
  }
  const QVariant value = settings_->value(name);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void TRegHelper::ReadInt(const QString& name, int& destination, int defaultValue) const {
  if (!open_) {
    return;
  }
  destination = AsInt(settings_->value(name)).value_or(defaultValue);
}

void TRegHelper::ReadBool(const QString& name, bool& destination, bool defaultValue) const {
  if (!open_) {
    return;
  }
  const std::optional<int> number = AsInt(settings_->value(name));
  destination = number ? *number != 0 : defaultValue;
}

void TRegHelper::WriteString(const QString& name, const QString& value) {
  if (open_) {
    settings_->setValue(name, value);
  }
}

void TRegHelper::WriteInt(const QString& name, int value) {
  if (open_) {
    settings_->setValue(name, value);
  }
}

void TRegHelper::WriteBool(const QString& name, bool value) {
  WriteInt(name, value ? 1 : 0);
}

}  // namespace s9gui
