// The settings store as a per-user INI file through QSettings.
#include "platform/settings_backend.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include "platform/qt_path.h"
#include "vellora_version.h"

namespace {

QString KeyOf(const std::string& section, const std::string& name) {
  return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(name);
}

// Whether Qt's reader would carry this physical line on into the next one: a backslash at its
// end, or a quote left open (';' outside quotes starts a comment).
bool RunsIntoNextLine(QByteArrayView line) {
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      if (++i == line.size()) return true;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      return false;
    }
  }
  return quoted;
}

// The file's text mended so that each damaged line costs only itself: a section line without its
// ']' once a section is open is dropped (read as a section, it would take every value after it
// out of the open one), before any section it is closed (it can only be the header it was meant
// to be, and Qt reads it so); a line that would swallow the next one is dropped. Sets damaged
// when there was anything to mend.
QByteArray Mended(const QByteArray& text, bool& damaged) {
  QByteArray kept;
  kept.reserve(text.size() + 1);
  bool inSection = false;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    qsizetype next = end;
    while (next < text.size() && (text[next] == '\n' || text[next] == '\r')) ++next;
    const QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
    const QByteArrayView body = line.trimmed();
    start = next;
    if (body.startsWith('[')) {
      const bool open = !body.contains(']');
      damaged = damaged || open;
      if (open && inSection) continue;
      inSection = true;
      kept += body;
      if (open) kept += ']';
    } else if (!body.startsWith(';') && RunsIntoNextLine(line)) {
      damaged = true;
      continue;
    } else {
      kept += line;
    }
    kept += '\n';
  }
  return kept;
}

QString UserFilePath() {
  const QSettings locate(QSettings::IniFormat, QSettings::UserScope, QStringLiteral(VELLORA_ORGANISATION),
                         QStringLiteral("Vellora"));
  return locate.fileName();
}

}  // namespace

IniSettingsBackend::IniSettingsBackend() : path_(UserFilePath()) { Read(); }

IniSettingsBackend::IniSettingsBackend(const std::string& filePath)
    : path_(QtPathOf(filePath)) {
  Read();
}

void IniSettingsBackend::Read() {
  QFile file(path_);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    damaged_ = true;
    return;
  }
  const QByteArray text = file.readAll();
  file.close();
  const QByteArray mended = Mended(text, damaged_);
  QTemporaryFile copy;
  if (damaged_) {
    // Qt reads only files, so the mended text goes through a private copy; the user's file itself
    // is left alone until the next store.
    mended_ = mended;
    if (!copy.open() || copy.write(mended) != mended.size() || !copy.flush()) return;
  }
  const QSettings store(damaged_ ? copy.fileName() : path_, QSettings::IniFormat);
  for (const QString& key : store.allKeys()) values_.insert(key, store.value(key));
}

IniSettingsBackend::~IniSettingsBackend() {
  // Pending writes reach the file even when the caller forgot to flush; nothing is written when
  // no value was set, so a damaged file survives a run that never stored.
  if (dirty_) Flush();
}

int32_t IniSettingsBackend::ReadInt(const std::string& section, const std::string& name, int32_t fallback) const {
  const auto it = values_.constFind(KeyOf(section, name));
  if (it == values_.constEnd() || !it->isValid()) return fallback;
  bool ok = false;
  const int parsed = it->toString().trimmed().toInt(&ok, 10);
  return ok ? static_cast<int32_t>(parsed) : fallback;
}

std::string IniSettingsBackend::ReadString(const std::string& section, const std::string& name,
                                           const std::string& fallback) const {
  const auto it = values_.constFind(KeyOf(section, name));
  if (it == values_.constEnd() || !it->isValid()) return fallback;
  // An unquoted value with commas comes back as a list; the text the user wrote is its parts.
  if (it->typeId() == QMetaType::QStringList) return it->toStringList().join(QLatin1Char(',')).toStdString();
  return it->toString().toStdString();
}

void IniSettingsBackend::PrepareWrite() {
  if (!store_) {
    if (damaged_) {
      // The first store after a damaged load puts the mended text in place first (whole or not at
      // all), so that the values written join every value that could be read, in a well-formed
      // file. An unreadable file is replaced by the values written alone.
      QSaveFile save(path_);
      if (save.open(QIODevice::WriteOnly)) {
        save.write(mended_);
        save.commit();
      }
    }
    store_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    if (damaged_ && mended_.isNull()) store_->clear();
  }
  dirty_ = true;
}

void IniSettingsBackend::WriteInt(const std::string& section, const std::string& name, int32_t value) {
  PrepareWrite();
  const QString key = KeyOf(section, name);
  store_->setValue(key, static_cast<int>(value));
  values_.insert(key, static_cast<int>(value));
}

void IniSettingsBackend::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  PrepareWrite();
  const QString key = KeyOf(section, name);
  const QString text = QString::fromStdString(value);
  store_->setValue(key, text);
  values_.insert(key, text);
}

bool IniSettingsBackend::Flush() {
  if (!dirty_) return true;
  store_->sync();
  dirty_ = false;
  if (store_->status() != QSettings::NoError) return false;
  damaged_ = false;
  return true;
}

std::string IniSettingsBackend::FilePath() const {
  return NativePathOf(QFileInfo(path_).absoluteFilePath());
}
