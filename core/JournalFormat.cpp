/*
 * Turns JournalData into indented JSON and back, and checks a journal read from disk before anyone
 * acts on it. toJson writes the format number and every field. fromJson reads every field first
 * and throws FileError afterwards if any check failed. The checks are: the JSON parsed, the format
 * matches, the operation is set, the data folder is absolute, the step is known, and every
 * recorded name is a plain name. readJournal and writeJournal bind these to the file that
 * journalPath names, writing through writeFileAtomically.
 */
#include "core/JournalFormat.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zel::journal {

bool plainName(const QString& name)
{
    // These checks reject names that would leave the folder once joined to it, and a NUL
    // character, where the native C path string would end early.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

QString journalPath(const QString& folder)
{
    return QDir(folder).filePath(kJournalName);
}

QByteArray toJson(const JournalData& data)
{
    QJsonArray before;
    for (const QString& name : data.before)
        before.append(name);
    QJsonArray kept;
    for (const Kept& k : data.kept)
        kept.append(QJsonObject{{QStringLiteral("file"), k.name}, {QStringLiteral("copy"), k.copy}});
    const QJsonObject object{{QStringLiteral("format"), kFormat},
                             {QStringLiteral("operation"), data.operation},
                             {QStringLiteral("dataFolder"), data.dataFolder},
                             {QStringLiteral("step"), data.step},
                             {QStringLiteral("running"), data.running},
                             {QStringLiteral("pending"), data.pending},
                             {QStringLiteral("before"), before},
                             {QStringLiteral("kept"), kept}};
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

JournalData fromJson(const QByteArray& bytes, const QString& path)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject o = document.object();
    JournalData data;
    data.operation = o.value(QStringLiteral("operation")).toString();
    data.dataFolder = o.value(QStringLiteral("dataFolder")).toString();
    data.step = o.value(QStringLiteral("step")).toString();
    data.running = o.value(QStringLiteral("running")).toString();
    data.pending = o.value(QStringLiteral("pending")).toString();
    // Every check folds into one flag so that there is a single error path. The parser's message
    // is used only when parsing failed. Otherwise the message is generic: for example, a
    // well-formed object whose dataFolder is "data" fails here because the path is not absolute.
    bool sound = error.error == QJsonParseError::NoError && document.isObject()
                 && o.value(QStringLiteral("format")).toInt() == kFormat && !data.operation.isEmpty()
                 && QDir::isAbsolutePath(data.dataFolder) && (data.step == kReplacing || data.step == kFinishing)
                 && (data.pending.isEmpty() || plainName(data.pending));
    for (const QJsonValue& name : o.value(QStringLiteral("before")).toArray()) {
        sound = sound && plainName(name.toString());
        data.before.append(name.toString());
    }
    for (const QJsonValue& entry : o.value(QStringLiteral("kept")).toArray()) {
        const Kept k{entry.toObject().value(QStringLiteral("file")).toString(),
                     entry.toObject().value(QStringLiteral("copy")).toString()};
        // A copy named like the journal could overwrite it when an original is kept, or delete it
        // when originals are discarded, so such a journal is refused.
        sound = sound && plainName(k.name) && plainName(k.copy) && k.copy != kJournalName;
        data.kept.push_back(k);
    }
    if (!sound)
        throw FileError(error.error != QJsonParseError::NoError ? error.errorString()
                                                               : QStringLiteral("it is not a journal of this program"),
                        path);
    return data;
}

JournalData readJournal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString(), path);
    // Reads at most 16 << 20 = 16,777,216 bytes. A longer file is read only in part, and the cut
    // text then fails to parse.
    return fromJson(file.read(16 << 20), path);
}

void writeJournal(const QString& folder, const JournalData& data)
{
    writeFileAtomically(journalPath(folder), toJson(data));
}

} // namespace zel::journal
