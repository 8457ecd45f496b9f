// The settings store as a per-user INI file through QSettings.
#include "platform/settings_backend.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <mutex>
#include <set>

namespace {

// QSettings caches a parsed file per process and reports a parse error only to the first object
// that read it, so the damaged files seen in this run are remembered here until stored again.
std::mutex damagedMutex;
std::set<QString>& DamagedFiles() {
  static std::set<QString> files;
  return files;
}

bool NoteLoad(const QSettings& store) {
  const QString path = QFileInfo(store.fileName()).absoluteFilePath();
  const std::lock_guard<std::mutex> lock(damagedMutex);
  if (store.status() != QSettings::NoError) DamagedFiles().insert(path);
  return DamagedFiles().count(path) != 0;
}

void NoteStored(const QSettings& store) {
  const std::lock_guard<std::mutex> lock(damagedMutex);
  DamagedFiles().erase(QFileInfo(store.fileName()).absoluteFilePath());
}

QString KeyOf(const std::string& section, const std::string& name) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(name);
}

}  // namespace

IniSettingsBackend::IniSettingsBackend()
    : store_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                         QStringLiteral("Tamberlyn"), QStringLiteral("Vellora"))) {
  damaged_ = NoteLoad(*store_);
}

IniSettingsBackend::IniSettingsBackend(const std::string& filePath)
    : store_(std::make_unique<QSettings>(QString::fromStdString(filePath), QSettings::IniFormat)) {
  damaged_ = NoteLoad(*store_);
}

IniSettingsBackend::~IniSettingsBackend() {
  // Pending writes reach the file even when the caller forgot to flush; QSettings writes nothing
  // when no value was set, so a damaged file survives a run that never stored.
  if (dirty_) Flush();
}

int32_t IniSettingsBackend::ReadInt(const std::string& section, const std::string& name, int32_t fallback) const {
  if (damaged_) return fallback;
  const QVariant value = store_->value(KeyOf(section, name));
  if (!value.isValid()) return fallback;
  bool ok = false;
  const int parsed = value.toString().trimmed().toInt(&ok, 10);
  return ok ? static_cast<int32_t>(parsed) : fallback;
}

std::string IniSettingsBackend::ReadString(const std::string& section, const std::string& name,
                                           const std::string& fallback) const {
  if (damaged_) return fallback;
  const QVariant value = store_->value(KeyOf(section, name));
  if (!value.isValid()) return fallback;
  // An unquoted value with commas comes back as a list; the text the user wrote is its parts.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
  return value.toString().toStdString();
}

void IniSettingsBackend::PrepareWrite() {
  if (damaged_) {
    // The first store after a damaged load replaces the file's content with ours alone, so that
    // no half-parsed remains of the damaged text are written back.
    const QString path = store_->fileName();
    store_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    store_->clear();
    damaged_ = false;
  }
  dirty_ = true;
}

void IniSettingsBackend::WriteInt(const std::string& section, const std::string& name, int32_t value) {
  PrepareWrite();
  store_->setValue(KeyOf(section, name), static_cast<int>(value));
}

void IniSettingsBackend::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  PrepareWrite();
  store_->setValue(KeyOf(section, name), QString::fromStdString(value));
}

bool IniSettingsBackend::Flush() {
  if (!dirty_) return true;
  store_->sync();
  dirty_ = false;
  if (store_->status() != QSettings::NoError) return false;
  NoteStored(*store_);
  return true;
}

std::string IniSettingsBackend::FilePath() const { return QFileInfo(store_->fileName()).absoluteFilePath().toStdString(); }
