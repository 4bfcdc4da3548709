#pragma once
// A table of a server database, reached through a remote session, with the
// same interface as a local table. Opening it fetches the (filtered) record
// set in the chosen index order, in batches the server cuts to fit its messages; navigation and field reads work on that copy,
// refresh() fetches it again. edit() locks the record on the server and reads
// it anew, like a local table's edit; post, cancel and close release it. Every
// request is checked against the user's rights on the server (11288 when missing).

#include "engine/Dataset.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/ValueCodec.h"

#include <vector>

namespace zel {

class RemoteTable : public Dataset {
public:
    explicit RemoteTable(RemoteSession& session);
    ~RemoteTable() override;
    RemoteTable(const RemoteTable&) = delete;
    RemoteTable& operator=(const RemoteTable&) = delete;

    RemoteSession& session() const { return session_; }

    void setDatabaseName(const QString& name) override;
    QString databaseName() const override { return database_; }
    void setTableName(const QString& name) override;
    QString tableName() const override { return table_; }
    void setExclusive(bool exclusive) override;
    bool exclusive() const override { return exclusive_; }
    void setReadOnly(bool readOnly) override;
    bool readOnly() const override { return readOnly_; }
    void setIndexName(const QString& name) override;
    QString indexName() const override { return index_; }

    void open() override;
    void close() override;
    bool isActive() const override { return state_ != DatasetState::Inactive; }
    bool exists() override;
    DatasetState state() const override { return state_; }

    void setFilter(const QString& expression) override;
    QString filter() const override { return filter_; }
    void setFiltered(bool filtered) override;
    bool filtered() const override { return filtered_; }

    int recordCount() override;
    void first() override;
    void last() override;
    void next() override;
    void prior() override;
    bool eof() const override { return !isActive() || eof_; }
    bool bof() const override { return !isActive() || bof_; }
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
    void setOnCalcFields(Event handler) override { onCalcFields_ = std::move(handler); }

    void setAfterOpen(Event handler) override { afterOpen_ = std::move(handler); }
    void setAfterPost(Event handler) override { afterPost_ = std::move(handler); }
    void setAfterDelete(Event handler) override { afterDelete_ = std::move(handler); }
    void setAfterScroll(Event handler) override { afterScroll_ = std::move(handler); }
    void setBeforePost(Event handler) override { beforePost_ = std::move(handler); }
    void setOnNewRecord(Event handler) override { onNewRecord_ = std::move(handler); }

private:
    void requireActive() const;
    void requireClosed(const char* what) const;
    void browseMode();
    void releaseRecord();
    // One request answered by a record.
    wire::Row callForRow(uint16_t type, const QByteArray& body);
    // Reads a record set that begins in `in` and fetches its remaining batches from the table `handle`.
    void readRows(wire::Reader& in, uint32_t handle);
    void fetch();
    // Fetches the record set again and finds the current record in it, raising no events.
    void reload();
    void moved();
    void calculate();
    void fire(const Event& event);
    int storedIndex(const QString& name) const;
    int calcIndex(const QString& name) const;
    [[noreturn]] void fail(int code, const QString& message) const;

    RemoteSession& session_;
    QString database_;
    QString table_;
    QString index_;
    QString filter_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool filtered_ = false;

    DatasetState state_ = DatasetState::Inactive;
    uint32_t handle_ = 0;
    QList<FieldDef> stored_;
    QList<FieldDef> calculated_;
    std::vector<wire::Row> rows_;
    int pos_ = -1;
    mutable int lastFieldHit_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    QVariantList buffer_;          // edit buffer of the stored fields
    std::vector<bool> changed_;
    QVariantList calcValues_;      // calculated fields of the current record

    Event onCalcFields_, afterOpen_, afterPost_, afterDelete_, afterScroll_, beforePost_, onNewRecord_;
};

} // namespace zel
