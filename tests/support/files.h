#pragma once

// Reading and writing a whole scratch file, for suites with or without widgets.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace oskavin::test {

inline QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace oskavin::test
