#pragma once
// The table interface shared by local tables (LocalTable) and remote tables
// (engine/remote). Every failure throws EngineError.
//
// A table object is configured (database, table name, exclusive, read-only,
// index, filter), then opened. While open it has a current record; the record
// set is the table's records in the active index's order (stored order when no
// index is chosen), narrowed by the filter when Filtered is on. Edit and append
// put the record into a buffer that post writes atomically and cancel drops.
// Navigating while editing posts first; closing drops an unposted edit.

#include "engine/FieldDef.h"
#include "engine/TableProperties.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace zel {

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false;    // strings match when the field starts with the value
};

class Dataset
{
public:
    using Event = std::function<void(Dataset&)>;

    virtual ~Dataset() = default;

    // --- Identity and open parameters (set while closed) ---
    // Local tables: the folder of the table file. Remote tables: the server database name.
    virtual void setDatabaseName(const QString& name) = 0;
    virtual QString databaseName() const = 0;
    // A name, or a full path without or with ".dat"; surrounding double quotes are ignored.
    // "\memory\Name" names an in-memory table.
    virtual void setTableName(const QString& name) = 0;
    virtual QString tableName() const = 0;
    virtual void setExclusive(bool exclusive) = 0;
    virtual bool exclusive() const = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual bool readOnly() const = 0;
    // Empty: stored order. Can change while open (the current record is kept).
    virtual void setIndexName(const QString& name) = 0;
    virtual QString indexName() const = 0;

    // --- Open and close ---
    virtual void open() = 0;
    virtual void close() = 0;            // never throws for a closed table
    virtual bool isActive() const = 0;
    virtual bool exists() = 0;           // the table exists (file or memory table)
    virtual DatasetState state() const = 0;

    // --- Filter: "field = value" terms (=, <>, <, >, <=, >=, IS NULL, IS NOT NULL) with
    // True/False, numbers, 'quoted' strings ('' for a quote), NULL; AND, OR, NOT, brackets.
    virtual void setFilter(const QString& expression) = 0;  // parsed on open or when Filtered is on
    virtual QString filter() const = 0;
    virtual void setFiltered(bool filtered) = 0;
    virtual bool filtered() const = 0;

    // --- Navigation ---
    virtual int recordCount() = 0;       // records in the (filtered) record set
    virtual void first() = 0;
    virtual void last() = 0;
    virtual void next() = 0;
    virtual void prior() = 0;
    virtual bool eof() const = 0;        // after next() past the last record, or empty set
    virtual bool bof() const = 0;        // after prior() before the first record, or empty set
    virtual int recNo() const = 0;       // 1-based position of the current record; 0 when none
    virtual void setRecNo(int recNo) = 0; // clamped to the record set
    // Rereads the record set (other table objects' changes); keeps the current record when it still exists.
    virtual void refresh() = 0;
    // Fields separated by ';', one value per field. Moves to the first match and returns
    // true; returns false and stays put when none matches.
    virtual bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {}) = 0;
    // Stable identity of the current record (survives other records' changes); 0 when none.
    virtual qint64 recordId() const = 0;
    virtual bool gotoRecordId(qint64 id) = 0;

    // --- Fields of the open table, calculated fields last ---
    virtual QList<FieldDef> fields() const = 0;
    virtual bool hasField(const QString& name) const = 0;
    // The current record's value (the edit buffer while editing); QVariant() for null.
    virtual QVariant fieldByName(const QString& name) const = 0;
    // Allowed while editing or appending, and on calculated fields inside the calc-fields event.
    virtual void setFieldValue(const QString& name, const QVariant& value) = 0;

    // --- Editing ---
    virtual void edit() = 0;     // locks the record (waits per the session's lock policy); on an empty set, appends
    virtual void append() = 0;   // new record with the fields' defaults
    virtual void post() = 0;
    virtual void cancel() = 0;
    virtual void deleteRecord() = 0;

    // --- Calculated fields: defined before open, filled by the handler for every record read ---
    virtual void addCalculatedField(const FieldDef& field) = 0;
    virtual void setOnCalcFields(Event handler) = 0;

    // --- Events ---
    virtual void setAfterOpen(Event handler) = 0;
    virtual void setAfterPost(Event handler) = 0;
    virtual void setAfterDelete(Event handler) = 0;
    virtual void setAfterScroll(Event handler) = 0;   // after every move of the current record, open included
    virtual void setBeforePost(Event handler) = 0;
    virtual void setOnNewRecord(Event handler) = 0;   // after append has filled the defaults

    // --- Structure (work on the table as stored; the defaults throw NotSupported) ---
    virtual QString formatVersion();
    virtual TableProperties properties();            // current properties as stored
    virtual int localeId() { return properties().localeId; }
    virtual int userMajorVersion() { return properties().userMajorVersion; }
    virtual int userMinorVersion() { return properties().userMinorVersion; }
    // The held definitions: loadDefinitions() reads them from the table; createTable()
    // and restructure() use them.
    virtual void loadDefinitions();
    QList<FieldDef>& fieldDefinitions() { return heldFields_; }
    QList<IndexDef>& indexDefinitions() { return heldIndexes_; }
    virtual void createTable(const TableProperties& properties);
    virtual void deleteTable();
    virtual void emptyTable();
    // Rebuilds the table to the held definitions with these properties, keeping every
    // record (fields matched by name; new fields take their default). keepBackups leaves
    // the previous file as <Name>.DBK.
    virtual void restructure(const TableProperties& properties, bool keepBackups);
    // Older format to the current one; the previous file stays as <Name>.DUP.
    virtual void upgradeTable();
    // Integrity check; when it fails (or when forced) a rebuild from every readable record,
    // leaving the previous file as <Name>.DBK. Returns true when the table was sound.
    virtual bool repair(bool forceRebuild = false);

protected:
    [[noreturn]] void notSupported(const char* operation) const;

    QList<FieldDef> heldFields_;
    QList<IndexDef> heldIndexes_;
};

} // namespace zel
