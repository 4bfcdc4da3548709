// Remote tables through the live server: reading, navigation, filters and
// indexes, edits that other users see, rights per bit, the password event,
// and tables released when the server is deactivated.

#include "tests/server/LiveServer.h"
#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"
#include "engine/LocalTable.h"
#include "engine/TablesPassword.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteTable.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zel;
using zeltest::codeOf;
using zeltest::ServerProcess;
using zeltest::kAdmin;
using zeltest::kAdminPassword;
using zeltest::kDatabase;

namespace {

// This password is given to every local session that creates a table here, and it protects the
// encrypted table. A remote session must be given it before that table opens.
const QString kTablePassword = QStringLiteral("clave de tablas");

// Creates a users-like table in the data folder with the given rows (name, admin).
void createTable(const QString& folder, const QString& name, bool encrypted,
                 const QList<QPair<QString, bool>>& rows)
{
    // A local session holding the password, so the encrypted table can be created and filled in
    // the folder without the server.
    Session session;
    session.addPassword(kTablePassword);
    LocalTable table(session);
    table.setDatabaseName(folder);
    table.setTableName(name);
    table.fieldDefinitions() = {
        {QStringLiteral("IdRegistro"), FieldType::AutoInc},
        {QStringLiteral("sUsuario"), FieldType::String, 15},
        {QStringLiteral("fAdmin"), FieldType::Boolean, 0, false, QVariant(false)},
        {QStringLiteral("nEdad"), FieldType::Integer},
    };
    // IdUsuario is unique over the auto-increment id. PorNombre orders by name, and the tests
    // below show it ignores case, putting Bea before carmen.
    table.indexDefinitions() = {
        {QStringLiteral("IdUsuario"), {QStringLiteral("IdRegistro")}, true, true},
        {QStringLiteral("PorNombre"), {QStringLiteral("sUsuario")}, false, false, true},
    };
    TableProperties properties;
    properties.encrypted = encrypted;
    // Only an encrypted table gets the password; a plain table gets an empty one.
    properties.password = encrypted ? kTablePassword : QString();
    table.createTable(properties);
    table.open();
    // The auto-increment field numbers rows 1, 2, 3 and so on in insertion order, and nEdad is
    // left unset.
    for (const auto& [user, admin] : rows) {
        table.append();
        table.setFieldValue(QStringLiteral("sUsuario"), user);
        table.setFieldValue(QStringLiteral("fAdmin"), admin);
        table.post();
    }
    table.close();
}

// Walks the table from first to eof, leaving the cursor at the end. The list follows the table's
// current index and filter.
QStringList namesOf(Dataset& table)
{
    QStringList names;
    for (table.first(); !table.eof(); table.next())
        names.append(table.fieldByName(QStringLiteral("sUsuario")).toString());
    return names;
}

class RemoteTables : public zeltest::LiveServer {
protected:
    // Runs before the server starts, so the table is already in the data folder when the server
    // opens it.
    void prepare() override
    {
        createTable(server.dataFolder(), QStringLiteral("BdRedUsuarios"), false,
                    {{QStringLiteral("Admin"), true}, {QStringLiteral("carmen"), false}, {QStringLiteral("Bea"), false},
                     {QStringLiteral("diego"), true}});
    }
    // Opens a data session as the administrator for each test.
    void SetUp() override
    {
        LiveServer::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this check keeps a
        // server that did not start from being used.
        if (HasFatalFailure())
            return;
        data = server.session(false, kAdmin, kAdminPassword);
        data->Open();
    }

    // Returns an unopened handle on the given session, so a test can set the index, filter or
    // flags before open().
    std::unique_ptr<RemoteTable> table(RemoteSession& session, const QString& name = QStringLiteral("BdRedUsuarios"))
    {
        auto t = std::make_unique<RemoteTable>(session);
        t->setDatabaseName(kDatabase);
        t->setTableName(name);
        return t;
    }

    std::unique_ptr<RemoteSession> data;
};

} // namespace

TEST_F(RemoteTables, ReadsNavigatesFiltersAndOrders)
{
    auto users = table(*data);
    int scrolls = 0;
    // Counts scroll events; opening and walking the table must fire at least one.
    users->setAfterScroll([&](Dataset&) { ++scrolls; });
    users->open();
    EXPECT_EQ(users->recordCount(), 4);
    EXPECT_EQ(namesOf(*users), (QStringList{QStringLiteral("Admin"), QStringLiteral("carmen"), QStringLiteral("Bea"),
                                            QStringLiteral("diego")}));
    EXPECT_GT(scrolls, 0);
    EXPECT_EQ(users->fields().size(), 4);
    EXPECT_EQ(users->fields()[0].type, FieldType::AutoInc);

    // Navigation at the edges.
    users->last();
    // After last(), eof is true. recNo stays at 4 after next(), and setRecNo(99) clamps to the
    // last record.
    EXPECT_TRUE(users->eof());
    EXPECT_EQ(users->recNo(), 4);
    users->next();
    EXPECT_EQ(users->recNo(), 4);
    users->first();
    users->prior();
    EXPECT_TRUE(users->bof());
    users->setRecNo(99);
    EXPECT_EQ(users->recNo(), 4);

    // Locate, with the options.
    EXPECT_TRUE(users->locate(QStringLiteral("sUsuario"), {QStringLiteral("bea")}, {true, false}));
    EXPECT_EQ(users->fieldByName(QStringLiteral("sUsuario")).toString(), QStringLiteral("Bea"));
    EXPECT_TRUE(users->locate(QStringLiteral("sUsuario"), {QStringLiteral("car")}, {false, true}));
    EXPECT_EQ(users->recNo(), 2);
    // A failed locate leaves the cursor where it was.
    EXPECT_FALSE(users->locate(QStringLiteral("sUsuario"), {QStringLiteral("nadie")}));
    EXPECT_EQ(users->recNo(), 2);
    // recordId identifies the record independently of its position, and gotoRecordId returns to it
    // after the cursor has moved.
    const qint64 carmen = users->recordId();
    users->first();
    EXPECT_TRUE(users->gotoRecordId(carmen));
    EXPECT_EQ(users->fieldByName(QStringLiteral("sUsuario")).toString(), QStringLiteral("carmen"));

    // Index order and filter, also switched while open.
    users->setIndexName(QStringLiteral("PorNombre"));
    // Switching the index on an open table reorders it at once.
    EXPECT_EQ(namesOf(*users), (QStringList{QStringLiteral("Admin"), QStringLiteral("Bea"), QStringLiteral("carmen"),
                                            QStringLiteral("diego")}));
    users->setFilter(QStringLiteral("fAdmin = True"));
    users->setFiltered(true);
    // The filter combines with the index: two of the four users are administrators.
    EXPECT_EQ(users->recordCount(), 2);

    // The count of administrators as a private filtered table reads it.
    auto admins = table(*data);
    admins->setFilter(QStringLiteral("fAdmin = True"));
    admins->setFiltered(true);
    admins->open();
    EXPECT_EQ(admins->recordCount(), 2);
    // exists() answers true for a table that is open.
    EXPECT_TRUE(admins->exists());

    const struct {
        const char* name;
        QString table;
        QString database;
        int code;
    } missing[] = {
        {"unknown table", QStringLiteral("NoSuchTable"), kDatabase, ErrorCode::TableNotFound},
        {"path outside the database", QStringLiteral("../DbServer/x"), kDatabase, ErrorCode::TableNotFound},
        {"unknown database", QStringLiteral("BdRedUsuarios"), QStringLiteral("Otra"), codes::DatabaseNotFound},
        {"over-long table name", QString(300, u't'), kDatabase, codes::InvalidValue},
        {"over-long database name", QStringLiteral("BdRedUsuarios"), QString(300, u'd'), codes::InvalidValue},
    };
    // A path that leaves the database counts as a missing table. Over-long names get InvalidValue,
    // and an unknown database has its own code.
    for (const auto& m : missing) {
        RemoteTable t(*data);
        t.setDatabaseName(m.database);
        t.setTableName(m.table);
        EXPECT_EQ(codeOf([&] { t.open(); }), m.code) << m.name;
    }
    RemoteTable absent(*data);
    absent.setDatabaseName(kDatabase);
    absent.setTableName(QStringLiteral("NoSuchTable"));
    // For a missing table, exists() answers false instead of throwing.
    EXPECT_FALSE(absent.exists());

    // Closing does not wait for the server's answer; later requests still get their own.
    users->close();
    admins->close();
    // Two closes are still unanswered, yet this request gets its own answer and not one of theirs.
    EXPECT_TRUE(admins->exists());
    admins->open();
    EXPECT_EQ(admins->recordCount(), 2);
    admins->close();
    data->Close();
    auto admin = server.admin();
    // With the only data session closed, the count is zero even though the admin connection is
    // open.
    EXPECT_EQ(admin->GetRemoteSessionCount(), 0);
}

TEST_F(RemoteTables, EditsReachTheFileAndOtherUsers)
{
    auto users = table(*data);
    int posts = 0;
    users->setAfterPost([&](Dataset&) { ++posts; });
    // The calculated field is defined before open; OnCalcFields fills it from fAdmin for each
    // record.
    users->addCalculatedField({QStringLiteral("sResumen"), FieldType::String, 40});
    users->setOnCalcFields([](Dataset& d) {
        d.setFieldValue(QStringLiteral("sResumen"),
                        d.fieldByName(QStringLiteral("fAdmin")).toBool() ? QStringLiteral("Administrator") : QStringLiteral("Read"));
    });
    users->open();
    EXPECT_EQ(users->fieldByName(QStringLiteral("sResumen")).toString(), QStringLiteral("Administrator"));

    users->append();
    EXPECT_EQ(users->state(), DatasetState::Insert);
    EXPECT_EQ(users->fieldByName(QStringLiteral("fAdmin")), QVariant(false)); // the field's default
    users->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("elena"));
    users->post();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(users->recordCount(), 5);
    // Four rows existed, so the new record gets id 5, and the handle shows it after post.
    EXPECT_EQ(users->fieldByName(QStringLiteral("IdRegistro")).toInt(), 5);
    // Calculated values are computed again after post; elena is not an administrator.
    EXPECT_EQ(users->fieldByName(QStringLiteral("sResumen")).toString(), QStringLiteral("Read"));

    // Another user edits a different field of the same record meanwhile.
    auto other = server.session(false, kAdmin, kAdminPassword);
    other->Open();
    auto theirs = table(*other);
    theirs->open();
    ASSERT_TRUE(theirs->locate(QStringLiteral("sUsuario"), {QStringLiteral("elena")}));
    theirs->edit();
    theirs->setFieldValue(QStringLiteral("nEdad"), 41);
    theirs->post();

    // This copy was read before the other user's change, and posting fAdmin must not write back
    // its old nEdad.
    users->edit();
    users->setFieldValue(QStringLiteral("fAdmin"), true);
    users->post();
    EXPECT_EQ(users->fieldByName(QStringLiteral("nEdad")).toInt(), 41); // theirs kept, not overwritten
    EXPECT_EQ(users->fieldByName(QStringLiteral("sResumen")).toString(), QStringLiteral("Administrator"));

    // The file holds both changes.
    {
        // A read-only local open checks the file while the server still has the table open.
        LocalTable local;
        local.setDatabaseName(server.dataFolder());
        local.setTableName(QStringLiteral("BdRedUsuarios"));
        local.setReadOnly(true);
        local.open();
        ASSERT_TRUE(local.locate(QStringLiteral("sUsuario"), {QStringLiteral("elena")}));
        EXPECT_EQ(local.fieldByName(QStringLiteral("nEdad")).toInt(), 41);
        EXPECT_TRUE(local.fieldByName(QStringLiteral("fAdmin")).toBool());
    }

    // Cancel drops the change; delete removes the record for everyone.
    users->edit();
    users->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("x"));
    // cancel restores the value read before edit.
    users->cancel();
    EXPECT_EQ(users->fieldByName(QStringLiteral("sUsuario")).toString(), QStringLiteral("elena"));
    users->deleteRecord();
    EXPECT_EQ(users->recordCount(), 4);
    // The other handle sees the deletion only after refresh.
    theirs->refresh();
    EXPECT_EQ(theirs->recordCount(), 4);
    // Their copy still points at a record deleted meanwhile: editing it is refused at once.
    auto stale = table(*other);
    stale->open();
    stale->last();
    // A new handle on the other session, whose last record is the one users deletes next.
    const qint64 lastId = stale->recordId();
    users->last();
    ASSERT_EQ(users->recordId(), lastId);
    users->deleteRecord();
    EXPECT_EQ(codeOf([&] { stale->edit(); }), ErrorCode::RecordDeleted);
    // A refused edit leaves the dataset in Browse.
    EXPECT_EQ(stale->state(), DatasetState::Browse);

    // A read-only table refuses edits before asking the server.
    auto readOnly = table(*data);
    readOnly->setReadOnly(true);
    readOnly->open();
    EXPECT_EQ(codeOf([&] { readOnly->edit(); }), ErrorCode::ReadOnlyTable);
}

TEST_F(RemoteTables, PostedRecordsTakeTheirPlaceInIndexOrderAndFilter)
{
    auto users = table(*data);
    // The index is set before open, so the records arrive in name order.
    users->setIndexName(QStringLiteral("PorNombre"));
    users->open();
    users->append();
    users->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("Beatriz"));
    users->post();
    EXPECT_EQ(users->fieldByName(QStringLiteral("sUsuario")).toString(), QStringLiteral("Beatriz"));
    // Beatriz sorts between Bea and carmen, so after post the cursor is at position 3 in index
    // order.
    EXPECT_EQ(users->recNo(), 3);
    EXPECT_EQ(namesOf(*users), (QStringList{QStringLiteral("Admin"), QStringLiteral("Bea"), QStringLiteral("Beatriz"),
                                            QStringLiteral("carmen"), QStringLiteral("diego")}));

    // A renamed record moves to its new place, and stays current.
    ASSERT_TRUE(users->locate(QStringLiteral("sUsuario"), {QStringLiteral("Admin")}));
    users->edit();
    users->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("Zoe"));
    users->post();
    // Zoe sorts last of five, so the renamed record moves to position 5 and the cursor follows it.
    EXPECT_EQ(users->recNo(), 5);
    EXPECT_EQ(users->fieldByName(QStringLiteral("sUsuario")).toString(), QStringLiteral("Zoe"));

    // Under a filter, a record that does not pass it is stored but not shown.
    auto admins = table(*data);
    admins->setFilter(QStringLiteral("fAdmin = True"));
    admins->setFiltered(true);
    admins->open();
    const int before = admins->recordCount();
    admins->append();
    admins->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("nuevo"));
    admins->post();
    // fAdmin defaults to false, so the new record is stored but does not pass the filter, and the
    // filtered count is unchanged.
    EXPECT_EQ(admins->recordCount(), before);
    users->refresh();
    // The unfiltered handle sees all six records: the four seeded ones, Beatriz and nuevo.
    EXPECT_EQ(users->recordCount(), 6);
}

TEST_F(RemoteTables, EditsLockTheRecordLikeLocalTables)
{
    auto other = server.session(false, kAdmin, kAdminPassword);
    other->Open();
    auto mine = table(*data);
    auto theirs = table(*other);
    mine->open();
    theirs->open();

    // Another user changes the record after this copy was read: edit shows what is stored now.
    theirs->first();
    theirs->edit();
    theirs->setFieldValue(QStringLiteral("nEdad"), 50);
    theirs->post();
    mine->first();
    // edit() reads the record again, so mine shows 50 although its copy predates the change.
    mine->edit();
    EXPECT_EQ(mine->fieldByName(QStringLiteral("nEdad")).toInt(), 50);

    // While it is being edited nobody else may edit or delete it, through the server or locally.
    EXPECT_EQ(codeOf([&] { theirs->edit(); }), ErrorCode::RecordLocked);
    EXPECT_EQ(theirs->state(), DatasetState::Browse);
    EXPECT_EQ(codeOf([&] { theirs->deleteRecord(); }), ErrorCode::RecordLocked);
    {
        Session quick;
        // With zero retries, the local edit fails at once instead of waiting for the lock.
        quick.setLockRetryCount(0);
        LocalTable local(quick);
        local.setDatabaseName(server.dataFolder());
        local.setTableName(QStringLiteral("BdRedUsuarios"));
        local.open();
        EXPECT_EQ(codeOf([&] { local.edit(); }), ErrorCode::RecordLocked);
    }
    // Other records stay free.
    theirs->next();
    // Locks are per record, so the second record can still be edited.
    EXPECT_EQ(codeOf([&] { theirs->edit(); }), 0);
    theirs->cancel();

    // Cancel releases the record.
    mine->setFieldValue(QStringLiteral("nEdad"), 1);
    // cancel restores the value and frees the lock, which lets theirs edit the first record next.
    mine->cancel();
    EXPECT_EQ(mine->fieldByName(QStringLiteral("nEdad")).toInt(), 50);
    theirs->first();
    theirs->edit();
    theirs->setFieldValue(QStringLiteral("nEdad"), 60);
    // Closing drops an unposted edit and releases the record, as a local table does.
    theirs->close();
    mine->edit();
    // The unposted 60 was dropped when theirs closed, so the stored value is still 50.
    EXPECT_EQ(mine->fieldByName(QStringLiteral("nEdad")).toInt(), 50);
    mine->setFieldValue(QStringLiteral("nEdad"), 70);
    mine->post();
    EXPECT_EQ(mine->state(), DatasetState::Browse);
    theirs->open();
    // Reopening reads the value that mine posted.
    EXPECT_EQ(theirs->fieldByName(QStringLiteral("nEdad")).toInt(), 70);
    EXPECT_EQ(codeOf([&] { theirs->edit(); }), 0);

    // A session removed mid-edit leaves the record free.
    server.admin()->RemoveRemoteSession(other->SessionId());
    // theirs held the first record's lock from the edit above. Removing its session must free the
    // record for mine.
    EXPECT_EQ(codeOf([&] { mine->edit(); }), 0);
}

TEST_F(RemoteTables, EnforcesRightsPerBit)
{
    auto admin = server.admin();
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), {}, false, 100);
    admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 0);
    // In these cases the bits are 1 for read, 2 for insert, 4 for update and 8 for delete.
    const int ok = 0;
    const int refused = ErrorCode::NotAuthorised;
    const struct {
        uint16_t rights;
        int read, insert, update, remove;
        int exclusive; // locking everyone else out is a kind of writing
    } cases[] = {
        {0, refused, refused, refused, refused, refused},
        {1, ok, refused, refused, refused, refused},
        {1 | 2, ok, ok, refused, refused, ok},
        {1 | 4, ok, refused, ok, refused, ok},
        {1 | 8, ok, refused, refused, ok, ok},
        {2 | 4 | 8, refused, ok, ok, ok, refused}, // each request needs its own bit only
        {15, ok, ok, ok, ok, ok},
        {127, ok, ok, ok, ok, ok},
    };
    for (const auto& c : cases) {
        // Each case sets ana's rights anew and then logs in with a new session.
        admin->ModifyRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), c.rights);
        auto ana = server.session(false, QStringLiteral("ana"), QStringLiteral("pw"));
        ana->Open();
        {
            auto locked = table(*ana);
            locked->setExclusive(true);
            // An exclusive open needs read and at least one write bit. Read alone and 2|4|8 are
            // both refused.
            EXPECT_EQ(codeOf([&] { locked->open(); }), c.exclusive) << c.rights;
        }
        auto users = table(*ana);
        ASSERT_EQ(codeOf([&] { users->open(); }), c.read) << c.rights;
        if (c.read != ok) {
            // Without the read bit, exists() is refused too.
            EXPECT_EQ(codeOf([&] { users->exists(); }), refused) << c.rights;
            // Open with the administrator's rights to try the writes on the same handle.
            admin->ModifyRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), c.rights | 1);
            users->open();
            admin->ModifyRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), c.rights);
            // The rights change takes effect in a session that is already open, as this refused
            // refresh shows.
            EXPECT_EQ(codeOf([&] { users->refresh(); }), refused) << c.rights;
        }
        EXPECT_EQ(codeOf([&] {
                      users->append();
                      users->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("nuevo"));
                      users->post();
                  }),
                  c.insert)
            << c.rights;
        // cancel clears any insert left pending by a refused post, so the next attempt starts from
        // Browse.
        users->cancel();
        users->first();
        EXPECT_EQ(codeOf([&] {
                      users->edit();
                      users->setFieldValue(QStringLiteral("nEdad"), 30);
                      users->post();
                  }),
                  c.update)
            << c.rights;
        users->cancel();
        users->last();
        EXPECT_EQ(codeOf([&] { users->deleteRecord(); }), c.remove) << c.rights;
    }
}

TEST_F(RemoteTables, EncryptedTablesAskForThePassword)
{
    // The encrypted table is created after the server started, and its password exists only in the
    // local session.
    createTable(server.dataFolder(), QStringLiteral("BdRedConfig"), true, {{QStringLiteral("uno"), false}});
    auto config = table(*data, QStringLiteral("BdRedConfig"));
    // With no OnPassword handler and no password in the session, the open fails with
    // WrongPassword.
    EXPECT_EQ(codeOf([&] { config->open(); }), ErrorCode::WrongPassword);

    // Whether it exists is answered without opening it: no password, no events.
    int asked = 0;
    int opened = 0;
    data->OnPassword = [&](RemoteSession&, bool&) { ++asked; };
    config->setAfterOpen([&](Dataset&) { ++opened; });
    EXPECT_TRUE(config->exists());
    EXPECT_FALSE(config->isActive());
    // Neither the password handler nor AfterOpen ran.
    EXPECT_EQ(asked + opened, 0);

    config->setAfterOpen(nullptr);
    data->OnPassword = [&](RemoteSession& session, bool& retry) {
        ++asked;
        session.AddPassword(kTablePassword);
        // Setting retry makes the open try again with the password just added.
        retry = true;
    };
    config->open();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(config->recordCount(), 1);
    // The session keeps the password: no further question.
    auto again = table(*data, QStringLiteral("BdRedConfig"));
    again->open();
    EXPECT_EQ(asked, 1);
}

TEST_F(RemoteTables, DeactivationReleasesTheTables)
{
    auto users = table(*data);
    users->open();
    auto admin = server.admin();
    // StopRemoteServer returns only after the server's answer, so the exclusive open below must
    // succeed at once.
    admin->StopRemoteServer();
    // Once the answer has come, the files are free for exclusive work.
    LocalTable local;
    local.setDatabaseName(server.dataFolder());
    local.setTableName(QStringLiteral("BdRedUsuarios"));
    local.setExclusive(true);
    EXPECT_EQ(codeOf([&] { local.open(); }), 0);
    local.close();
    // The still-open handle's next request finds the connection gone.
    EXPECT_EQ(codeOf([&] { users->refresh(); }), ErrorCode::ConnectionLost);
}

// A record set far beyond one message arrives in batches; a value beyond what
// one value may carry is refused with a code, and the session goes on.
TEST_F(RemoteTables, OpensRecordSetsLargerThanOneMessage)
{
    const QString name = QStringLiteral("BdRedFotos");
    // Builds a distinct photo per record by setting one byte in every 4096 from the record number
    // and the offset, so a swapped or cut-off photo compares unequal.
    auto photo = [](int record, qsizetype size) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; i += 4096)
            bytes[i] = char(record + i / 4096);
        return bytes;
    };
    constexpr int kRecords = 40;
    constexpr qsizetype kPhotoBytes = 500 << 10; // 20 MB in all
    const QString longNote(2 << 20, u'n');      // over what one text field once could carry
    LocalTable local;
    local.setDatabaseName(server.dataFolder());
    local.setTableName(name);
    local.fieldDefinitions() = {{QStringLiteral("IdRegistro"), FieldType::AutoInc},
                                {QStringLiteral("bFoto"), FieldType::Blob},
                                {QStringLiteral("mNota"), FieldType::Memo}};
    local.indexDefinitions() = {{QStringLiteral("IdFoto"), {QStringLiteral("IdRegistro")}, true, true}};
    local.createTable(TableProperties{});
    local.open();
    for (int record = 0; record < kRecords; ++record) {
        local.append();
        local.setFieldValue(QStringLiteral("bFoto"), photo(record, kPhotoBytes));
        if (record == 7)
            local.setFieldValue(QStringLiteral("mNota"), longNote);
        local.post();
    }

    auto photos = table(*data, name);
    photos->open();
    // The first pass reads the records delivered by open, and the second reads them after refresh,
    // which must arrive in batches the same way.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(photos->recordCount(), kRecords) << "pass " << pass;
        int record = 0;
        for (photos->first(); !photos->eof(); photos->next(), ++record) {
            ASSERT_EQ(photos->fieldByName(QStringLiteral("bFoto")).toByteArray(), photo(record, kPhotoBytes))
                << "record " << record;
            // Only record 7 carries the long note; the others read back empty.
            EXPECT_EQ(photos->fieldByName(QStringLiteral("mNota")).toString().size(),
                      record == 7 ? longNote.size() : 0);
        }
        photos->refresh();
    }
    photos->close();

    local.append();
    // A single 9 MiB blob, more than one value may carry, makes the next remote open fail.
    local.setFieldValue(QStringLiteral("bFoto"), QByteArray(9 << 20, 'x'));
    local.post();
    local.close();
    // The refusal comes back as a code. The table stays closed, while the session stays active and
    // serves another table.
    EXPECT_EQ(codeOf([&] { photos->open(); }), ErrorCode::FieldValueInvalid);
    EXPECT_FALSE(photos->isActive());
    EXPECT_TRUE(data->Active());
    auto users = table(*data);
    users->open();
    EXPECT_EQ(users->recordCount(), 4);
}

// The console's rebuild of the server accounts from the users table, against
// the demo installation: the data session keeps working while its own account
// is taken down and put back, and every user can log in afterwards.
TEST(DemoInstallation, AccountsRebuiltFromTheUsersTable)
{
    ServerProcess server;
    // Lays out the demo installation, whose tables need the tables' password; the OnPassword
    // handler below supplies it.
    ASSERT_TRUE(server.layOutDemo());
    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    auto data = server.session(false, kAdmin, kAdminPassword);
    data->OnPassword = [](RemoteSession& session, bool& retry) {
        session.AddPassword(tablesPassword());
        retry = true;
    };
    data->Open();
    RemoteTable users(*data);
    users.setDatabaseName(kDatabase);
    users.setTableName(QStringLiteral("BdRedUsuarios"));
    users.setIndexName(QStringLiteral("IdUsuario"));
    users.open();
    ASSERT_GT(users.recordCount(), 1);

    // Counts differ and only the console's data session is connected: rebuild.
    ASSERT_NE(admin->GetRemoteUserNames().size(), users.recordCount());
    ASSERT_EQ(admin->GetRemoteConnectedSessionCount(), 1);
    // In the safe order: the table's users first, then the accounts without a
    // record, so that an administrator account exists at every moment.
    const QStringList before = admin->GetRemoteUserNames();
    // Compares names without regard to case, against the accounts as they stood before the
    // rebuild.
    const auto hasAccount = [&](const QString& name) {
        return std::any_of(before.begin(), before.end(),
                           [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    };
    QMap<QString, QString> passwords;
    QStringList kept;
    for (users.first(); !users.eof(); users.next()) {
        const QString name = users.fieldByName(QStringLiteral("sUsuario")).toString();
        const bool isAdmin = users.fieldByName(QStringLiteral("fAdmin")).toBool();
        const QString password = users.fieldByName(QStringLiteral("sPassword")).toString();
        kept.append(name.toLower());
        // An existing account is modified, and its database entry is removed so that
        // AddRemoteDatabaseUser below can add it again with the new rights.
        if (hasAccount(name)) {
            admin->ModifyRemoteUser(name, password, {}, isAdmin, 100);
            if (admin->GetRemoteDatabaseUserNames(kDatabase).contains(name, Qt::CaseInsensitive))
                admin->DeleteRemoteDatabaseUser(kDatabase, name);
        } else {
            admin->AddRemoteUser(name, password, {}, isAdmin, 100);
        }
        // Read is always granted. An administrator also gets every bit from 2 to 64; other users
        // get only the insert, update and delete bits their record allows.
        uint16_t rights = 1;
        if (isAdmin)
            rights |= 2 | 4 | 8 | 16 | 32 | 64;
        else
            rights |= (users.fieldByName(QStringLiteral("fCrear")).toBool() ? 2 : 0)
                | (users.fieldByName(QStringLiteral("fModificar")).toBool() ? 4 : 0)
                | (users.fieldByName(QStringLiteral("fEliminar")).toBool() ? 8 : 0);
        admin->AddRemoteDatabaseUser(kDatabase, name, rights);
        passwords[name] = password;
    }
    // Accounts without a record are deleted last, once every user in the table has an account.
    for (const QString& name : before) {
        if (!kept.contains(name.toLower()))
            admin->DeleteRemoteUser(name);
    }
    EXPECT_EQ(admin->GetRemoteUserNames().size(), users.recordCount());
    EXPECT_EQ(admin->GetRemoteDatabaseUserNames(kDatabase).size(), users.recordCount());

    // Every user of the table logs in with the table's password and reads the table.
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it) {
        auto session = server.session(false, it.key(), it.value());
        // The tables' password is added before Open, so these sessions need no OnPassword handler.
        session->AddPassword(tablesPassword());
        ASSERT_EQ(codeOf([&] { session->Open(); }), 0) << it.key().toStdString();
        RemoteTable table(*session);
        table.setDatabaseName(kDatabase);
        table.setTableName(QStringLiteral("BdRedUsuarios"));
        EXPECT_EQ(codeOf([&] { table.open(); }), 0) << it.key().toStdString();
    }
}

// zeltool user opens the application's tables as the console does: the
// server's request for the tables' password is answered.
TEST(DemoInstallation, ScriptedUserOpensTheApplicationsTables)
{
    ServerProcess server;
    ASSERT_TRUE(server.layOutDemo());
    ASSERT_TRUE(server.start());
    const struct {
        const char* table;
        int exitCode;
        const char* output;
    } cases[] = {
        {"BdRedUsuarios", 0, "table BdRedUsuarios open, "},
        {"BdEmpleados", 0, "table BdEmpleados open, "},
        {"BdNoExiste", 1, "error 11010"},
    };
    for (const auto& c : cases) {
        QString out, err;
        // Runs the tool as a separate process; the cases are told apart by its exit code and
        // printed text.
        const int code = zeltest::runZeltool(
            {QStringLiteral("user"), QStringLiteral("--port"), QString::number(server.mainPort()), QStringLiteral("--user"),
             kAdmin, QStringLiteral("--password"), server.adminPassword(), QStringLiteral("--table"),
             QString::fromLatin1(c.table), QStringLiteral("--hold"), QStringLiteral("0")},
            &out, &err);
        EXPECT_EQ(code, c.exitCode) << c.table << ": " << err.toStdString();
        // Output and error text are joined because the expected text may appear in either.
        EXPECT_TRUE((out + err).contains(QLatin1String(c.output))) << c.table << ": " << (out + err).toStdString();
    }
}

TEST_F(RemoteTables, CountsTheRecordsItReadsAndWritesInTheServersTotals)
{
    auto admin = server.admin();
    // Totals are read before and after, and only the differences are checked, because earlier
    // requests on this server were counted too.
    const protocol::RemoteCounters before = admin->GetRemoteHistory(QDateTime::currentDateTimeUtc(), 1).totals;
    auto users = table(*data);
    users->open();
    ASSERT_EQ(users->recordCount(), 4);
    users->append();
    users->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("elena"));
    users->post();
    users->first();
    users->deleteRecord();
    const protocol::RemoteCounters after = admin->GetRemoteHistory(QDateTime::currentDateTimeUtc(), 1).totals;
    // Opening reads at least the four records, and more reads around post and delete are allowed.
    EXPECT_GE(after.recordsRead - before.recordsRead, 4u);
    // One insert and one delete count as two records written.
    EXPECT_EQ(after.recordsWritten - before.recordsWritten, 2u);
}
