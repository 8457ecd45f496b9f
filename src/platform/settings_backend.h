// The per-user store of named integer and string values in sections, and its INI-file realisation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

class QSettings;

// A store of 32-bit signed integers and UTF-8 strings, addressed by section and name.
class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  // The stored integer, or fallback when the value is absent, not a 32-bit decimal integer, or the
  // store could not be read.
  virtual int32_t ReadInt(const std::string& section, const std::string& name, int32_t fallback) const = 0;
  // The stored string, or fallback when the value is absent or the store could not be read.
  virtual std::string ReadString(const std::string& section, const std::string& name,
                                 const std::string& fallback) const = 0;
  // Writes are kept in memory until Flush (or destruction); failures surface only in Flush.
  virtual void WriteInt(const std::string& section, const std::string& name, int32_t value) = 0;
  virtual void WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
  // Writes pending values to permanent storage; true when that succeeded. Without pending writes
  // nothing is written.
  virtual bool Flush() = 0;
};

// The store as an INI file through QSettings. The per-user file lies in the XDG configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) as Tamberlyn/Vellora.ini; sections are INI groups;
// strings are UTF-8. The file is read once, at construction: a damaged line costs only itself
// (a section line without its ']' inside a section, a line that would run into the next), every
// other value is read. Loading never writes; the first store after a damaged load writes a
// well-formed file with every value that was read and those written.
class IniSettingsBackend : public SettingsBackend {
 public:
  // The per-user file of organisation "Tamberlyn", application "Vellora".
  IniSettingsBackend();
  // An explicit file (tests, portable use), its path in the file system's own encoding; it is
  // created on the first Flush with pending writes.
  explicit IniSettingsBackend(const std::string& filePath);
  ~IniSettingsBackend() override;
  IniSettingsBackend(const IniSettingsBackend&) = delete;
  IniSettingsBackend& operator=(const IniSettingsBackend&) = delete;

  int32_t ReadInt(const std::string& section, const std::string& name, int32_t fallback) const override;
  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& fallback) const override;
  void WriteInt(const std::string& section, const std::string& name, int32_t value) override;
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override;
  bool Flush() override;

  // False when the file existed but could not be read, or had damaged lines that were skipped.
  bool LoadedCleanly() const { return !damaged_; }
  // The absolute path of the INI file, in the file system's own encoding.
  std::string FilePath() const;

 private:
  void Read();
  void PrepareWrite();

  QString path_;
  QByteArray mended_;  // the file's text without its damaged lines, when it had any
  QMap<QString, QVariant> values_;  // every value read, "section/name"; kept up to date by writes
  std::unique_ptr<QSettings> store_;  // opened by the first write
  bool damaged_ = false;
  bool dirty_ = false;
};
