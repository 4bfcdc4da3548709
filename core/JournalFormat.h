#pragma once
// The recovery journal's file, read and written only here: what it records of
// an operation that replaces files of a data folder, as JSON beside the
// originals the operation keeps.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace zel::journal {

inline const QString kJournalName = QStringLiteral(".zel-journal");
inline constexpr int kFormat = 1;
// Until the operation completes its originals are what counts; from then on, its new files.
inline const QString kReplacing = QStringLiteral("replacing");
inline const QString kFinishing = QStringLiteral("finishing");

struct Kept {
    QString name;  // the data file
    QString copy;  // its original, in the journal's folder
};

struct JournalData {
    QString operation;
    QString dataFolder;
    QString step = kReplacing;
    QString running;   // in words, for the messages
    QString pending;   // the data file whose original is being kept right now
    QStringList before;
    std::vector<Kept> kept;
};

// A name of a file within one folder: no separator, not "." or "..".
bool plainName(const QString& name);
// The journal file kept in folder.
QString journalPath(const QString& folder);
// The journal's bytes.
QByteArray toJson(const JournalData& data);
// The journal held in bytes. Throws FileError (naming path) when they are not one.
JournalData fromJson(const QByteArray& bytes, const QString& path);
// Throws FileError when the journal cannot be read or is damaged.
JournalData readJournal(const QString& path);
// Writes and syncs the journal into folder in one step. Throws FileError.
void writeJournal(const QString& folder, const JournalData& data);

} // namespace zel::journal
