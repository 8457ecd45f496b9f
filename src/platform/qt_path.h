// Paths between the program's byte strings and Qt's texts.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>
#include <string>

// A path of the file system (any bytes) as Qt's text, in the file system's own encoding. Qt's
// text cannot hold bytes that are not valid in that encoding: where a file must be opened
// whatever its name, open it by its bytes and hand Qt the descriptor.
inline QString QtPathOf(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Qt's text of a path as the file system's bytes.
inline std::string NativePathOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The local file a file: URL names, byte for byte: the percent-escapes of the URL are the name's
// own bytes, which need not be valid text. Empty for other URLs.
inline std::string NativePathOfUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}
