#pragma once
// Properties stored with every table beside its definitions.

#include <QString>
#include <QStringList>

namespace zel {

inline const QString CurrentFormatVersion = QStringLiteral("4.00");
// The older file format this engine still reads and upgrades (see LegacyFormat.h).
inline const QString LegacyFormatVersion = QStringLiteral("3.00");

struct TableProperties
{
    QString formatVersion = CurrentFormatVersion; // read only: restructures always write the current format
    int localeId = 1033;
    int userMajorVersion = 0;   // the structure version
    int userMinorVersion = 0;
    QString description;
    int indexPageSize = 4096;
    int blobBlockSize = 512;
    qint64 lastAutoInc = 0;     // last value handed out by the auto-increment field
    QStringList fullTextFields;
    bool encrypted = false;
    QString password;           // the table's password when encrypted

    bool operator==(const TableProperties&) const = default;
};

} // namespace zel
