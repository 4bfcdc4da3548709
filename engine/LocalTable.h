#pragma once
// A table stored in this process: one encrypted file <Name>.dat in a folder, or an
// in-memory table ("\memory\Name") that lives until deleted or the process ends.
//
// Opens: shared (others may open shared too), exclusive (no other table object of
// any process may have the table open), read-only (shared, writes refused).
// Every post and delete is one transaction: a crash leaves the old or the new record.
// Edit takes a record lock that other table objects, here or in other processes,
// respect.

#include "engine/Dataset.h"
#include "engine/Session.h"

#include <memory>

namespace zel {

class LocalTable : public Dataset
{
public:
    explicit LocalTable(Session& session = Session::defaultSession());
    ~LocalTable() override;
    LocalTable(const LocalTable&) = delete;
    LocalTable& operator=(const LocalTable&) = delete;

    Session& session() const;

    void setDatabaseName(const QString& name) override;
    QString databaseName() const override;
    void setTableName(const QString& name) override;
    QString tableName() const override;
    void setExclusive(bool exclusive) override;
    bool exclusive() const override;
    void setReadOnly(bool readOnly) override;
    bool readOnly() const override;
    void setIndexName(const QString& name) override;
    QString indexName() const override;

    void open() override;
    void close() override;
    bool isActive() const override;
    bool exists() override;
    DatasetState state() const override;

    void setFilter(const QString& expression) override;
    QString filter() const override;
    void setFiltered(bool filtered) override;
    bool filtered() const override;

    int recordCount() override;
    void first() override;
    void last() override;
    void next() override;
    void prior() override;
    bool eof() const override;
    bool bof() const override;
    int recNo() const override;
    void setRecNo(int recNo) override;
    void refresh() override;
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {}) override;
    qint64 recordId() const override;
    bool gotoRecordId(qint64 id) override;

    QList<FieldDef> fields() const override;
    bool hasField(const QString& name) const override;
    QVariant fieldByName(const QString& name) const override;
    void setFieldValue(const QString& name, const QVariant& value) override;

    void edit() override;
    void append() override;
    void post() override;
    void cancel() override;
    void deleteRecord() override;

    void addCalculatedField(const FieldDef& field) override;
    void setOnCalcFields(Event handler) override;

    void setAfterOpen(Event handler) override;
    void setAfterPost(Event handler) override;
    void setAfterDelete(Event handler) override;
    void setAfterScroll(Event handler) override;
    void setBeforePost(Event handler) override;
    void setOnNewRecord(Event handler) override;

    QString formatVersion() override;
    TableProperties properties() override;
    void loadDefinitions() override;
    void createTable(const TableProperties& properties) override;
    void deleteTable() override;
    void emptyTable() override;
    void restructure(const TableProperties& properties, bool keepBackups) override;
    void upgradeTable() override;
    bool repair(bool forceRebuild = false) override;

    // Groups the posts and deletes that follow into one transaction (bulk loads):
    // nothing of them is stored before commit(); rollback() or close() drops them.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Integrity check without changing anything; true when the table is sound.
    bool checkIntegrity();
    // The file the table name resolves to (folder/Name.dat in its real case); empty for memory tables.
    QString filePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zel
