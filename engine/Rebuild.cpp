/*
 * Rebuilds a table into a new file beside it and renames that file over the old one. rebuildTable
 * holds an exclusive file lock throughout. It reads the source definitions, lets the plan's
 * optional fields, indexes and properties replace them, and creates the new schema. Rows are
 * copied in one of three ways: an attached in-SQL copy when no value needs converting, a
 * row-by-row RowCopier that converts values, or a salvage scan by id ranges that skips unreadable
 * records. The new file is synced and swapped in, optionally leaving a backup, and a Cleanup guard
 * deletes the partial file on any earlier exit.
 */
#include "engine/Rebuild.h"

#include "core/AtomicFile.h"
#include "core/CrashPoints.h"
#include "engine/EngineError.h"
#include "engine/FieldValues.h"
#include "engine/FileLock.h"
#include "engine/KeyCache.h"
#include "engine/TableNames.h"
#include "engine/TableStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace zel {

namespace {

// Ids read per range query while salvaging. A range that fails is retried one id at a time, so a
// damaged range costs at most 256 single queries.
constexpr qint64 salvageChunk = 256;

struct Source
{
    OpenedFile file;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    TableProperties properties;
};

// The password found while opening is copied into the properties, so a rebuild that keeps the
// source properties keeps the encryption.
Source readSource(Session& session, const RebuildPlan& plan)
{
    Source source;
    source.file = openTableFile(session, plan.path, false, plan.tableName);
    sqlite3* db = source.file.db.get();
    if (source.file.legacy) {
        source.properties = readLegacyProperties(db, plan.tableName);
        readLegacyDefinitions(db, source.fields, source.indexes, plan.tableName);
    } else {
        source.properties = readProperties(db, plan.tableName);
        readDefinitions(db, source.fields, source.indexes, plan.tableName);
    }
    source.properties.encrypted = !source.file.password.isEmpty();
    source.properties.password = source.file.password;
    return source;
}

QString columnList(const QList<FieldDef>& fields)
{
    QStringList columns;
    for (const FieldDef& field : fields)
        columns << sql::quoteIdent(field.name);
    return columns.join(QStringLiteral(", "));
}

// Copies rows one by one, converting values between fields and formats.
class RowCopier
{
public:
    RowCopier(const Source& source, sqlite3* target, const QList<FieldDef>& fields, bool legacyOutput,
              const QString& tableName)
        : source_(source), target_(target), fields_(fields), legacyOutput_(legacyOutput), tableName_(tableName)
    {
        // oldIndex_ maps each new field to its source column by name, or to -1 for a field that is
        // new.
        for (const FieldDef& field : fields_)
            oldIndex_ << findField(source_.fields, field.name);
        // One placeholder more than the fields, for the record id that comes first. Three fields
        // give four "?".
        QStringList marks(fields_.size() + 1, QStringLiteral("?"));
        insert_ = std::make_unique<sql::Statement>(
            target_,
            QStringLiteral("INSERT INTO %1(%2, %3) VALUES(%4)")
                .arg(legacyOutput_ ? LegacyRecordsTable : QStringLiteral("data"),
                     legacyOutput_ ? LegacyRecordIdColumn : RecordIdColumn, columnList(fields_),
                     marks.join(QStringLiteral(", "))),
            tableName_);
    }

    // The record id comes first, then the source fields in source order, so source field j is
    // column j + 1.
    QString selectSql() const
    {
        return QStringLiteral("SELECT %1, %2 FROM %3")
            .arg(source_.file.legacy ? LegacyRecordIdColumn : RecordIdColumn, columnList(source_.fields),
                 source_.file.legacy ? LegacyRecordsTable : QStringLiteral("data"));
    }
    QString idColumn() const { return source_.file.legacy ? LegacyRecordIdColumn : RecordIdColumn; }

    // Writes the row the query stands on.
    void copy(const sql::Statement& row)
    {
        // The record id is copied unchanged, so records keep their ids.
        QVariantList values{row.column(0)};
        for (int i = 0; i < fields_.size(); ++i) {
            const FieldDef& field = fields_[i];
            QVariant stored;
            // A new field gets its default value. A source value is first converted from the
            // legacy format if needed, and is converted again only when the type or size changed.
            // Conversion errors propagate as EngineError; salvage counts them as skipped records.
            if (oldIndex_[i] < 0) {
                stored = toStorage(field, field.defaultValue, tableName_);
            } else {
                const FieldDef& old = source_.fields[oldIndex_[i]];
                stored = row.column(oldIndex_[i] + 1);
                if (source_.file.legacy)
                    stored = fromLegacyStorage(old, stored);
                if (old.type != field.type || old.size != field.size)
                    stored = toStorage(field, fromStorage(old, stored), tableName_);
            }
            values << (legacyOutput_ ? toLegacyStorage(field, stored) : stored);
        }
        insert_->reset();
        insert_->bindAll(values);
        insert_->step();
    }

private:
    // source_ and fields_ are references, so the Source and the field list must outlive the
    // copier.
    const Source& source_;
    sqlite3* target_;
    const QList<FieldDef>& fields_;
    bool legacyOutput_;
    QString tableName_;
    QList<int> oldIndex_;
    std::unique_ptr<sql::Statement> insert_;
};

// Takes the largest answer any of the three queries gives; a query that fails is ignored. If all
// of them fail the result is 0, and salvage then reads nothing.
qint64 highestRecordId(sqlite3* db, const QString& tableName)
{
    qint64 highest = 0;
    for (const char* text : {"SELECT seq FROM sqlite_sequence WHERE name = 'data'", "SELECT max(zel_rid) FROM data",
                             "PRAGMA page_count"}) {
        try {
            sql::Statement query(db, QLatin1String(text), tableName);
            if (query.step())
                highest = std::max(highest, query.columnInt(0));
        } catch (const EngineError&) {
            // A damaged source may not answer this question; the others still bound the range.
        }
    }
    return highest;
}

void salvageRows(const Source& source, RowCopier& copier, RebuildResult& result, const QString& tableName)
{
    sqlite3* db = source.file.db.get();
    const qint64 highest = highestRecordId(db, tableName);
    const QString range = copier.selectSql() + QStringLiteral(" WHERE %1 BETWEEN ? AND ? ORDER BY %1").arg(copier.idColumn());
    // Ranges start at 1 and step by salvageChunk: a highest value of 600 gives 1–256, 257–512 and
    // 513–768.
    for (qint64 low = 1; low <= highest; low += salvageChunk) {
        const qint64 high = low + salvageChunk - 1;
        QSet<qint64> done;
        try {
            sql::Statement query(db, range, tableName);
            query.bindAll({low, high});
            while (query.step()) {
                // Ids are noted before copying, so if the query fails partway the one-by-one pass
                // below skips the records already handled.
                done.insert(query.columnInt(0));
                try {
                    copier.copy(query);
                    ++result.copied;
                } catch (const EngineError&) {
                    ++result.skipped;
                }
            }
            continue;
        } catch (const EngineError&) {
            // Handled below, record by record.
        }
        // Part of this range is unreadable: take its records one by one.
        for (qint64 id = low; id <= high; ++id) {
            if (done.contains(id))
                continue;
            try {
                sql::Statement query(db, range, tableName);
                query.bindAll({id, id});
                // An id with no row is simply absent and counts neither as copied nor as skipped.
                if (query.step()) {
                    try {
                        copier.copy(query);
                        ++result.copied;
                    } catch (const EngineError&) {
                        ++result.skipped;
                    }
                }
            } catch (const EngineError&) {
                ++result.skipped;
            }
        }
    }
}

// The fast path is allowed only when every field kept from the source has the same type and a size
// no smaller. Fields that are new or dropped do not prevent it.
bool sameLayout(const Source& source, const QList<FieldDef>& fields)
{
    for (const FieldDef& field : fields) {
        const int old = findField(source.fields, field.name);
        if (old >= 0 && (source.fields[old].type != field.type || source.fields[old].size > field.size))
            return false;
    }
    return true;
}

// Copies every record inside SQL: the fast path when no value needs converting.
void attachAndCopy(const Source& source, const QString& targetPath, const QByteArray& targetKey,
                   const QList<FieldDef>& fields, RebuildResult& result, const QString& tableName)
{
    sqlite3* db = source.file.db.get();
    {
        // Runs on the source connection after the new file's schema was written and closed,
        // attaching that file with the new key.
        sql::Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS target KEY ?"), tableName);
        attach.bind(1, targetPath);
        attach.bind(2, targetKey);
        attach.step();
    }
    // A half-written new file is thrown away, so it needs neither journal nor syncs until swapped in.
    sql::exec(db,
              QStringLiteral("PRAGMA target.journal_mode = OFF; PRAGMA target.synchronous = OFF;"
                             "PRAGMA target.cache_size = -8000"),
              tableName);
    // The destructor detaches the new file on every way out, including a throw.
    struct Detach
    {
        sqlite3* db;
        ~Detach() { sqlite3_exec(db, "DETACH DATABASE target", nullptr, nullptr, nullptr); }
    } detach{db};

    QStringList expressions{RecordIdColumn};
    QVariantList defaults;
    // A kept field is read from its source column by name. A new field becomes a placeholder
    // bound, in order, to its converted default value.
    for (const FieldDef& field : fields) {
        const int old = findField(source.fields, field.name);
        if (old >= 0) {
            expressions << sql::quoteIdent(source.fields[old].name);
        } else {
            expressions << QStringLiteral("?");
            defaults << toStorage(field, field.defaultValue, tableName);
        }
    }
    sql::Transaction transaction(db, tableName);
    sql::Statement copy(db,
                        QStringLiteral("INSERT INTO target.data(%1, %2) SELECT %3 FROM main.data ORDER BY %1")
                            .arg(RecordIdColumn, columnList(fields), expressions.join(QStringLiteral(", "))),
                        tableName);
    copy.bindAll(defaults);
    copy.step();
    result.copied = sqlite3_changes(db);
    // The AUTOINCREMENT counter is copied, so new records get ids above the old highest.
    sql::exec(db,
              QStringLiteral("DELETE FROM target.sqlite_sequence;"
                             "INSERT INTO target.sqlite_sequence SELECT * FROM main.sqlite_sequence"),
              tableName);
    transaction.commit();
}

// A backup, when requested, takes the file's base name with the backup extension. Any file of that
// name in any case is removed first. The old file is hard-linked to the backup name, or copied
// when the link fails. rename then replaces the table file in one step, and syncFolder makes that
// rename durable.
void swapIn(const RebuildPlan& plan, const QString& newFile)
{
    const QFileInfo info(plan.path);
    const QString folder = info.absolutePath();
    if (!plan.backupExtension.isEmpty()) {
        QString base = info.fileName();
        if (base.endsWith(TableFileExtension, Qt::CaseInsensitive))
            base.chop(TableFileExtension.size());
        const QString backupName = base + plan.backupExtension;
        const QString existing = findFileNoCase(folder, backupName);
        if (!existing.isEmpty())
            QFile::remove(existing);
        const QString backup = QDir(folder).filePath(backupName);
        if (::link(plan.path.toLocal8Bit().constData(), backup.toLocal8Bit().constData()) != 0 &&
            !QFile::copy(plan.path, backup))
            throw EngineError(ErrorCode::WriteError,
                              QStringLiteral("The backup copy %1 of the table %2 cannot be written")
                                  .arg(backupName, plan.tableName),
                              plan.tableName);
    }
    crashPoint("rebuilt table complete, not yet in place");
    if (::rename(newFile.toLocal8Bit().constData(), plan.path.toLocal8Bit().constData()) != 0)
        throw EngineError(ErrorCode::WriteError,
                          QStringLiteral("The rebuilt table %1 cannot replace the old file").arg(plan.tableName),
                          plan.tableName);
    syncFolder(folder);
    crashPoint("rebuilt table in place");
}

} // namespace

RebuildResult rebuildTable(Session& session, const RebuildPlan& plan)
{
    const FileLock lock = FileLock::acquire(plan.path, FileLock::Mode::Exclusive, plan.tableName,
                                            session.lockRetryCount(), session.lockWaitTime());
    // Opened read-write; the source connection stays open until the copy is done.
    Source source = readSource(session, plan);
    // A legacy source asked for legacy output is left untouched and an empty result is returned.
    if (source.file.legacy && plan.legacyOutput)
        return {};

    const QList<FieldDef> fields = plan.fields.value_or(source.fields);
    const QList<IndexDef> indexes = plan.indexes.value_or(source.indexes);
    TableProperties properties = plan.properties.value_or(source.properties);
    if (properties.encrypted && properties.password.isEmpty())
        throw EngineError(ErrorCode::InvalidDefinition,
                          QStringLiteral("The table %1 is to be encrypted but has no password").arg(plan.tableName),
                          plan.tableName);
    // The key for the new file is derived from the password with saltForNewFiles.
    const QByteArray key = properties.encrypted ? rawKey(properties.password, saltForNewFiles(properties.password)) : QByteArray();
    checkDefinitions(fields, indexes, plan.tableName);

    const QString newFile = plan.path + QStringLiteral(".rebuild");
    // Leftovers from an earlier attempt are removed before the new file is created.
    QFile::remove(newFile);
    QFile::remove(newFile + QStringLiteral("-journal"));
    struct Cleanup
    {
        QString path;
        bool keep = false;
        ~Cleanup()
        {
            if (!keep) {
                QFile::remove(path);
                QFile::remove(path + QStringLiteral("-journal"));
            }
        }
    } cleanup{newFile};

    RebuildResult result;
    const bool fastPath = !plan.salvage && !plan.legacyOutput && !source.file.legacy && sameLayout(source, fields);
    {
        sql::DbHandle target = sql::openDatabase(newFile, false, true, plan.tableName);
        sql::applyKey(target.get(), key);
        sql::exec(target.get(), QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"), plan.tableName);
        sql::Transaction transaction(target.get(), plan.tableName);
        if (plan.legacyOutput)
            createLegacySchema(target.get(), fields, indexes, properties, plan.tableName);
        else
            createSchema(target.get(), fields, indexes, properties, plan.tableName);
        if (!fastPath) {
            RowCopier copier(source, target.get(), fields, plan.legacyOutput, plan.tableName);
            if (plan.salvage) {
                salvageRows(source, copier, result, plan.tableName);
            } else {
                // Rows are copied in record id order.
                sql::Statement rows(source.file.db.get(), copier.selectSql() + QStringLiteral(" ORDER BY 1"),
                                    plan.tableName);
                while (rows.step()) {
                    copier.copy(rows);
                    ++result.copied;
                }
            }
        }
        transaction.commit();
    }
    if (fastPath)
        attachAndCopy(source, newFile, key, fields, result, plan.tableName);
    // The source connection is closed before the old file is replaced.
    source.file.db.reset();

    if (session.durableWrites())
        syncFile(newFile);
    swapIn(plan, newFile);
    // The new file is kept only once it is in place; any earlier throw lets Cleanup delete it and
    // its journal.
    cleanup.keep = true;
    return result;
}

} // namespace zel
