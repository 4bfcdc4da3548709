// Records, filters, navigation, editing, events and errors of local tables.
#include "tests/engine/TableFixture.h"

#include "engine/FilterParser.h"
#include "engine/TableNames.h"

#include <QDir>

namespace zel::test {
namespace {

class LocalTableTest : public TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        // Each test starts with the table Sample, holding every field type. It has a unique
        // primary index on Id and the ByName index on sName, which the navigation test uses as its
        // case-insensitive order.
        create(QStringLiteral("Sample"), allTypeFields(),
               {{QStringLiteral("Primary"), {QStringLiteral("Id")}, true},
                {QStringLiteral("ByName"), {QStringLiteral("sName")}, false, false, true}});
    }

    // Five people: names, flags and counts chosen for the filter cases.
    std::unique_ptr<LocalTable> people()
    {
        // Names mix case and include a quote. Dario has the only negative count, and the flags
        // split three true to two false.
        auto table = openTable(QStringLiteral("Sample"));
        const QList<std::tuple<QString, bool, int>> rows = {
            {QStringLiteral("ana"), true, 10},     {QStringLiteral("Bruno"), false, 20},
            {QStringLiteral("carla"), true, 30},   {QStringLiteral("O'Neil"), false, 40},
            {QStringLiteral("Dario"), true, -5},
        };
        for (const auto& [name, flag, count] : rows)
            appendRow(*table, {{QStringLiteral("sName"), name}, {QStringLiteral("fFlag"), flag},
                               {QStringLiteral("nCount"), count}});
        return table;
    }
};

TEST_F(LocalTableTest, EveryFieldTypeKeepsItsValueAcrossReopen)
{
    {
        auto table = openTable(QStringLiteral("Sample"));
        for (int n = 0; n < 3; ++n)
            appendRow(*table, sampleValues(n));
        // The empty row shows that unset fields come back null after reopening, while Id is
        // numbered from 1 in append order.
        appendRow(*table, {});
    }
    auto table = openTable(QStringLiteral("Sample"));
    ASSERT_EQ(table->recordCount(), 4);
    for (int n = 0; n < 3; ++n) {
        const QVariantMap expected = sampleValues(n);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(table->fieldByName(it.key()), it.value()) << it.key().toStdString() << " record " << n;
        EXPECT_EQ(table->fieldByName(QStringLiteral("Id")).toInt(), n + 1);
        table->next();
    }
    // After three next calls the table sits on the fourth, empty record. There, every field except
    // the auto-increment one must be null.
    for (const FieldDef& field : allTypeFields()) {
        if (field.type != FieldType::AutoInc) {
            EXPECT_FALSE(table->fieldByName(field.name).isValid()) << field.name.toStdString() << " should be null";
        }
    }
}

TEST_F(LocalTableTest, FiltersSelectTheMatchingRecords)
{
    // Each case pairs an expression with the number of the five people it should select.
    struct Case { const char* expression; int count; };
    // Boolean literals and field names ignore case, strings double their quotes, and an empty
    // expression selects all five. Comparing with = NULL selects every record here. Worked cases:
    // "sName = 'Bruno' OR sName = 'ana' AND fFlag = False" is Bruno OR (ana and unflagged), and
    // ana is flagged, so one record remains. In "NOT (fFlag = True) AND nCount <> 40", Bruno and
    // O'Neil are unflagged, and O'Neil's 40 leaves only Bruno.
    const Case cases[] = {
        {"fFlag = True", 3},
        {"fFlag = false", 2},
        {"nCount > 15", 3},
        {"nCount >= 10 AND nCount <= 30", 3},
        {"nCount = -5", 1},
        {"sName = 'O''Neil'", 1},
        {"sName = 'ana' OR sName = 'carla'", 2},
        {"NOT (fFlag = True) AND nCount <> 40", 1},
        {"(sName = 'ana' OR sName = 'Bruno') AND fFlag = True", 1},
        // AND binds tighter than OR, NOT tighter than both.
        {"sName = 'Bruno' OR sName = 'ana' AND fFlag = False", 1},
        {"NOT nCount > 15 AND fFlag = True", 2},
        {"NOT NOT fFlag = True", 3},
        {"NOT mNotes IS NULL OR NOT nCount <> 40", 1},
        {"mNotes IS NULL", 5},
        {"mNotes IS NOT NULL", 0},
        {"xAmount = NULL", 5},
        {"SNAME = 'ana'", 1},
        {"", 5},
    };
    auto table = people();
    table->setFiltered(true);
    // Each expression is counted twice, by recordCount and by walking the records, so the two must
    // agree.
    for (const Case& c : cases) {
        table->setFilter(QString::fromUtf8(c.expression));
        EXPECT_EQ(table->recordCount(), c.count) << c.expression;
        int walked = 0;
        for (table->first(); !table->eof(); table->next())
            ++walked;
        EXPECT_EQ(walked, c.count) << c.expression;
    }
    table->setFiltered(false);
    EXPECT_EQ(table->recordCount(), 5);
}

TEST_F(LocalTableTest, BadFiltersRaiseTheFilterErrorAndKeepThePreviousFilter)
{
    // Missing operands, an unknown field, an unclosed string, bracket or parenthesis, and values
    // of the wrong type. Also a dangling or doubled operator, an unknown operator, and IS followed
    // by something other than NULL.
    const char* bad[] = {
        "fFlag =",          "= True",           "nope = 1",        "sName = 'open",
        "fFlag = Maybe",    "nCount = 'abc'",   "(fFlag = True",   "fFlag = True AND",
        "nCount > 1 OR OR", "sName # 'x'",      "fFlag IS True",   "[sName = 'x'",
    };
    auto table = people();
    table->setFiltered(true);
    // fFlag = True selects three records. After each refused expression the count must still be
    // three, showing that the earlier filter stays in force.
    table->setFilter(QStringLiteral("fFlag = True"));
    for (const char* expression : bad) {
        QString message;
        EXPECT_EQ(codeOf([&] { table->setFilter(QString::fromUtf8(expression)); }, &message),
                  ErrorCode::FilterError)
            << expression;
        EXPECT_TRUE(message.contains(QStringLiteral("Sample"))) << message.toStdString();
        EXPECT_EQ(table->recordCount(), 3) << expression;
    }
    // A bad filter set before opening fails the open.
    LocalTable closed(session);
    closed.setDatabaseName(folder());
    closed.setTableName(QStringLiteral("Sample"));
    closed.setFilter(QStringLiteral("fFlag = = True"));
    closed.setFiltered(true);
    // The open fails on the bad filter, and the table is left inactive.
    EXPECT_EQ(codeOf([&] { closed.open(); }), ErrorCode::FilterError);
    EXPECT_FALSE(closed.isActive());
}

// Filters nested or chained up to the parser's bounds, and past them.
TEST_F(LocalTableTest, FiltersAreBoundedInDepthLengthAndComparisons)
{
    // Wraps inner in levels copies of open and close: levels 2 with ( and ) gives ((inner)).
    const auto nested = [](const QString& open, const QString& inner, const QString& close, int levels) {
        return open.repeated(levels) + inner + close.repeated(levels);
    };
    // Joins count comparisons, each with its index put in place of %1. A count of 3 with " OR "
    // gives nCount = 0 OR nCount = 1 OR nCount = 2.
    const auto chain = [](const QString& comparison, const QString& joint, int count) {
        QStringList terms;
        for (int i = 0; i < count; ++i)
            terms << comparison.arg(i);
        return terms.join(joint);
    };
    const QString big = QStringLiteral("nCount > 15");
    const int depth = kMaxFilterDepth;
    struct Case {
        const char* shape;
        QString expression;
        int count;  // -1: refused
    };
    // carla (30) is in every set of three or more.
    const auto holdsCarla = [](const Case& c) { return c.count >= 3; };
    // Shapes that add two nesting tokens per level use depth / 2 levels, so they stay at the
    // bound. The ORs case matches the counts 10, 20, 30 and 40, giving four; the ANDs case
    // excludes those and leaves Dario at -5. The longest expression pads nCount > 15 with spaces
    // to exactly kMaxFilterLength characters; one character more is refused.
    const Case cases[] = {
        {"parentheses at the bound", nested(QStringLiteral("("), big, QStringLiteral(")"), depth), 3},
        {"NOTs at the bound", QStringLiteral("NOT ").repeated(depth) + big, 3},
        {"NOT ( at the bound", nested(QStringLiteral("NOT ("), big, QStringLiteral(")"), depth / 2), 3},
        // The shape that nests SQLite's parser deepest per level.
        {"OR AND ( at the bound", nested(QStringLiteral("nCount = 7 OR sName <> 'x' AND ("), big, QStringLiteral(")"), depth),
         3},
        {"OR AND NOT ( at the bound",
         nested(QStringLiteral("nCount = 7 OR sName <> 'x' AND NOT ("), big, QStringLiteral(")"), depth / 2), 3},
        {"ORs at the bound", chain(QStringLiteral("nCount = %1"), QStringLiteral(" OR "), kMaxFilterComparisons), 4},
        {"ANDs at the bound", chain(QStringLiteral("nCount <> %1"), QStringLiteral(" AND "), kMaxFilterComparisons),
         1},
        {"NULL comparisons at the bound",
         QStringList(kMaxFilterComparisons, QStringLiteral("mNotes IS NOT NULL")).join(QStringLiteral(" OR ")), 0},
        {"the longest expression", big + QString(kMaxFilterLength - big.size(), QLatin1Char(' ')), 3},
        {"parentheses past the bound", nested(QStringLiteral("("), big, QStringLiteral(")"), depth + 1), -1},
        {"NOTs past the bound", QStringLiteral("NOT ").repeated(depth + 1) + big, -1},
        {"10,000 parentheses", nested(QStringLiteral("("), big, QStringLiteral(")"), 10000), -1},
        {"20,000 NOTs", QStringLiteral("NOT ").repeated(20000) + big, -1},
        {"unclosed parentheses", QString(10000, QLatin1Char('(')), -1},
        {"ORs past the bound", chain(QStringLiteral("nCount = %1"), QStringLiteral(" OR "), kMaxFilterComparisons + 1),
         -1},
        {"one character too long", big + QString(kMaxFilterLength + 1 - big.size(), QLatin1Char(' ')), -1},
        {"a megabyte of parentheses", QString(1 << 20, QLatin1Char('(')), -1},
    };
    auto table = people();
    table->setFiltered(true);
    for (const Case& c : cases) {
        // The filter is reset before each case, so a refused expression is checked against the
        // three records of fFlag = True.
        table->setFilter(QStringLiteral("fFlag = True"));
        QString message;
        const int code = codeOf([&] { table->setFilter(c.expression); }, &message);
        if (c.count < 0) {
            EXPECT_EQ(code, ErrorCode::FilterError) << c.shape;
            EXPECT_TRUE(message.contains(QStringLiteral("Sample"))) << c.shape;
            // The message quotes the start of the expression, not all of it.
            EXPECT_LT(message.size(), 500) << c.shape;
            EXPECT_EQ(table->recordCount(), 3) << c.shape;
            continue;
        }
        EXPECT_EQ(code, 0) << c.shape << ": " << message.toStdString();
        EXPECT_EQ(table->recordCount(), c.count) << c.shape;
        // Locate adds its own terms to the filter's.
        EXPECT_EQ(table->locate(QStringLiteral("sName"), {QStringLiteral("carla")}), holdsCarla(c)) << c.shape;
    }
}

TEST_F(LocalTableTest, NavigationFollowsTheIndexAndReportsTheEnds)
{
    auto table = people();
    table->first();
    EXPECT_TRUE(table->bof());
    EXPECT_FALSE(table->eof());
    EXPECT_EQ(table->recNo(), 1);
    // prior on the first record stays there with bof set.
    table->prior();
    EXPECT_TRUE(table->bof());
    // Here last sets eof as well as moving to record 5; next then leaves Dario current.
    table->last();
    EXPECT_TRUE(table->eof());
    EXPECT_EQ(table->recNo(), 5);
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("Dario"));
    table->next();
    EXPECT_TRUE(table->eof());
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("Dario"));

    table->setIndexName(QStringLiteral("ByName"));  // case-insensitive index
    QStringList order;
    for (table->first(); !table->eof(); table->next())
        order << table->fieldByName(QStringLiteral("sName")).toString();
    // ByName orders without regard to case, so Bruno sorts between ana and carla, and Dario before
    // O'Neil.
    EXPECT_EQ(order, (QStringList{QStringLiteral("ana"), QStringLiteral("Bruno"), QStringLiteral("carla"),
                                  QStringLiteral("Dario"), QStringLiteral("O'Neil")}));
    // Record numbers follow the active index: 3 under ByName is carla.
    table->setRecNo(3);
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("carla"));
    // The missing index raises IndexNotFound and leaves ByName active.
    EXPECT_EQ(codeOf([&] { table->setIndexName(QStringLiteral("Missing")); }), ErrorCode::IndexNotFound);
    EXPECT_EQ(table->indexName(), QStringLiteral("ByName"));

    // Without an index, records come in the order they were added, also when read
    // afresh: the order of an index must not show through.
    const QStringList added{QStringLiteral("ana"), QStringLiteral("Bruno"), QStringLiteral("carla"),
                            QStringLiteral("O'Neil"), QStringLiteral("Dario")};
    table->setIndexName(QString());
    order.clear();
    for (table->first(); !table->eof(); table->next())
        order << table->fieldByName(QStringLiteral("sName")).toString();
    EXPECT_EQ(order, added);
    // Closing and reopening reads the records afresh from the file.
    table->close();
    table->open();
    order.clear();
    for (table->first(); !table->eof(); table->next())
        order << table->fieldByName(QStringLiteral("sName")).toString();
    EXPECT_EQ(order, added);

    // The same where the one index, on a short code, is what SQLite reads record ids from.
    create(QStringLiteral("Coded"),
           {{QStringLiteral("sCode"), FieldType::String, 5}, {QStringLiteral("mNotes"), FieldType::Memo},
            {QStringLiteral("xAmount"), FieldType::Float}, {QStringLiteral("dDay"), FieldType::Date}},
           {{QStringLiteral("Primary"), {QStringLiteral("sCode")}, true}});
    // Codes are added out of alphabetical order with long memos, so an order taken from the sCode
    // index would differ from the order added.
    const QStringList codes{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")};
    auto coded = openTable(QStringLiteral("Coded"));
    for (const QString& code : codes)
        appendRow(*coded, {{QStringLiteral("sCode"), code}, {QStringLiteral("mNotes"), QString(200, QLatin1Char('n'))}});
    coded->close();
    coded->open();
    order.clear();
    for (coded->first(); !coded->eof(); coded->next())
        order << coded->fieldByName(QStringLiteral("sCode")).toString();
    EXPECT_EQ(order, codes);
}

TEST_F(LocalTableTest, LocateFindsByValueWithOptions)
{
    struct Case { const char* fields; QVariantList values; LocateOptions options; const char* found; };
    // The two options, going by the cases: the first ignores case and the second allows a prefix
    // match. Several fields are joined by a semicolon, with values in the same order. A value that
    // cannot be one of the field's values finds nothing, and a null value matches the null memo
    // first on ana.
    const Case cases[] = {
        {"sName", {QStringLiteral("carla")}, {}, "carla"},
        {"sName", {QStringLiteral("CARLA")}, {}, nullptr},
        {"sName", {QStringLiteral("CARLA")}, {true, false}, "carla"},
        {"sName", {QStringLiteral("Bru")}, {false, true}, "Bruno"},
        {"sName", {QStringLiteral("o'n")}, {true, true}, "O'Neil"},
        {"fFlag;nCount", {false, 40}, {}, "O'Neil"},
        {"nCount", {QStringLiteral("x")}, {}, nullptr},
        {"mNotes", {QVariant()}, {}, "ana"},
    };
    auto table = people();
    for (const Case& c : cases) {
        // Starting each case from the last record shows that a failed locate leaves the cursor on
        // Dario.
        table->last();
        const bool found = table->locate(QString::fromUtf8(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.found != nullptr) << c.fields;
        const QString expected = c.found ? QString::fromUtf8(c.found) : QStringLiteral("Dario");
        EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), expected) << c.fields;
    }
    // An unknown field name raises FieldNotFound rather than returning false.
    EXPECT_EQ(codeOf([&] { table->locate(QStringLiteral("Nope"), {1}); }), ErrorCode::FieldNotFound);
}

TEST_F(LocalTableTest, EditCancelAndDelete)
{
    auto table = people();
    table->first();
    table->edit();
    table->setFieldValue(QStringLiteral("sName"), QStringLiteral("changed"));
    // cancel discards the change, so the stored name ana shows again.
    table->cancel();
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("ana"));

    table->edit();
    table->setFieldValue(QStringLiteral("sName"), QStringLiteral("Anabel"));
    table->next();  // posts
    table->first();
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("Anabel"));

    table->append();
    table->setFieldValue(QStringLiteral("sName"), QStringLiteral("dropped"));
    // Cancelling an append adds no record and returns to the record that was current.
    table->cancel();
    EXPECT_EQ(table->recordCount(), 5);
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("Anabel"));

    table->setRecNo(2);
    // Deleting record 2, Bruno, moves to the next record, carla. Deleting the last record, Dario,
    // moves back to the new last, O'Neil.
    table->deleteRecord();
    EXPECT_EQ(table->recordCount(), 4);
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("carla"));
    table->last();
    table->deleteRecord();
    EXPECT_EQ(table->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("O'Neil"));

    // A second object sees both deletes: three records left, Bruno gone.
    auto other = openTable(QStringLiteral("Sample"));
    EXPECT_EQ(other->recordCount(), 3);
    EXPECT_FALSE(other->locate(QStringLiteral("sName"), {QStringLiteral("Bruno")}));
}

TEST_F(LocalTableTest, TransactionsStoreAllOrNothing)
{
    auto table = openTable(QStringLiteral("Sample"));
    auto other = openTable(QStringLiteral("Sample"));
    // Inside the transaction the writer sees its own two appends. Rollback removes them, and the
    // other object never sees them.
    table->startTransaction();
    appendRow(*table, {{QStringLiteral("sName"), QStringLiteral("a")}});
    appendRow(*table, {{QStringLiteral("sName"), QStringLiteral("b")}});
    EXPECT_EQ(table->recordCount(), 2);
    table->rollback();
    EXPECT_EQ(table->recordCount(), 0);
    EXPECT_EQ(other->recordCount(), 0);

    table->startTransaction();
    appendRow(*table, {{QStringLiteral("sName"), QStringLiteral("c")}});
    table->append();
    table->setFieldValue(QStringLiteral("sName"), QStringLiteral("d"));
    table->commit();  // posts the pending record first
    // After the commit, the other object sees both records once it moves to the first.
    other->first();
    EXPECT_EQ(other->recordCount(), 2);

    // A failing post inside a transaction drops only itself.
    create(QStringLiteral("Keyed"), {{QStringLiteral("sCode"), FieldType::String, 5}},
           {{QStringLiteral("Primary"), {QStringLiteral("sCode")}, true}});
    auto keyed = openTable(QStringLiteral("Keyed"));
    keyed->startTransaction();
    appendRow(*keyed, {{QStringLiteral("sCode"), QStringLiteral("A")}});
    EXPECT_EQ(codeOf([&] { appendRow(*keyed, {{QStringLiteral("sCode"), QStringLiteral("A")}}); }),
              ErrorCode::DuplicateKey);
    // cancel drops only the failed pending record. B is then appended, and the commit keeps A and
    // B, as the reopened count of 2 shows.
    keyed->cancel();
    appendRow(*keyed, {{QStringLiteral("sCode"), QStringLiteral("B")}});
    keyed->commit();
    keyed->close();
    EXPECT_EQ(openTable(QStringLiteral("Keyed"))->recordCount(), 2);

    // Nor does it use up a number of the auto-increment field.
    create(QStringLiteral("Numbered"),
           {{QStringLiteral("Id"), FieldType::AutoInc}, {QStringLiteral("sCode"), FieldType::String, 5}},
           {{QStringLiteral("Primary"), {QStringLiteral("Id")}, true},
            {QStringLiteral("ByCode"), {QStringLiteral("sCode")}, false, true}});
    // ByCode is the unique index that makes the second A a duplicate.
    auto numbered = openTable(QStringLiteral("Numbered"));
    numbered->startTransaction();
    appendRow(*numbered, {{QStringLiteral("sCode"), QStringLiteral("A")}});
    EXPECT_EQ(codeOf([&] { appendRow(*numbered, {{QStringLiteral("sCode"), QStringLiteral("A")}}); }),
              ErrorCode::DuplicateKey);
    numbered->cancel();
    appendRow(*numbered, {{QStringLiteral("sCode"), QStringLiteral("B")}});
    // B receives Id 2, not 3, because the failed post consumed no number.
    EXPECT_EQ(numbered->fieldByName(QStringLiteral("Id")).toInt(), 2);
    numbered->commit();
    numbered->close();
    numbered = openTable(QStringLiteral("Numbered"));
    numbered->last();
    // After reopening, numbering continues from the stored 2, so the next append gets 3.
    EXPECT_EQ(numbered->fieldByName(QStringLiteral("Id")).toInt(), 2);
    appendRow(*numbered, {{QStringLiteral("sCode"), QStringLiteral("C")}});
    EXPECT_EQ(numbered->fieldByName(QStringLiteral("Id")).toInt(), 3);

    // Closing drops what was not committed.
    table->startTransaction();
    appendRow(*table, {{QStringLiteral("sName"), QStringLiteral("e")}});
    // Closing with the transaction open discards e, leaving c and d from the earlier commit.
    table->close();
    EXPECT_EQ(openTable(QStringLiteral("Sample"))->recordCount(), 2);
}

TEST_F(LocalTableTest, EditOnAnEmptyTableAppends)
{
    auto table = openTable(QStringLiteral("Sample"));
    // edit on a table with no records switches to inserting, and the post stores Id 1.
    table->edit();
    EXPECT_EQ(table->state(), DatasetState::Insert);
    table->setFieldValue(QStringLiteral("sName"), QStringLiteral("first"));
    table->post();
    EXPECT_EQ(table->recordCount(), 1);
    EXPECT_EQ(table->fieldByName(QStringLiteral("Id")).toInt(), 1);
}

TEST_F(LocalTableTest, ValuesThatDoNotFitAreRefused)
{
    struct Case { const char* field; QVariant value; };
    // Each value either does not fit its field or does not parse as its type. Examples are 21
    // characters into sName, a fraction or 5000000000 into nCount, an impossible date or hour, and
    // free text for a date-time. Id cannot be set by the caller.
    const Case cases[] = {
        {"sName", QStringLiteral("123456789012345678901")},
        {"nCount", QStringLiteral("twelve")},
        {"nCount", 3.5},
        {"nCount", 5000000000.0},
        {"xAmount", QStringLiteral("1,5x")},
        {"fFlag", QStringLiteral("maybe")},
        {"dDay", QStringLiteral("31/02/2020")},
        {"tHour", QStringLiteral("25:00")},
        {"dtStamp", QStringLiteral("yesterday")},
        {"Id", 7},
    };
    auto table = openTable(QStringLiteral("Sample"));
    table->append();
    for (const Case& c : cases) {
        QString message;
        EXPECT_EQ(codeOf([&] { table->setFieldValue(QString::fromUtf8(c.field), c.value); }, &message),
                  ErrorCode::FieldValueInvalid)
            << c.field;
        EXPECT_TRUE(message.contains(QStringLiteral("Sample"))) << message.toStdString();
    }
    EXPECT_EQ(codeOf([&] { table->setFieldValue(QStringLiteral("Unknown"), 1); }), ErrorCode::FieldNotFound);
    // After cancel the table is no longer editing, so setting a value raises InvalidState.
    table->cancel();
    EXPECT_EQ(codeOf([&] { table->setFieldValue(QStringLiteral("sName"), QStringLiteral("x")); }),
              ErrorCode::InvalidState);
}

TEST_F(LocalTableTest, KeyAndRequiredViolationsKeepTheEditOpen)
{
    // The fourth member marks sCode as required, as the first failed post shows.
    create(QStringLiteral("Keyed"),
           {{QStringLiteral("sCode"), FieldType::String, 5, true}, {QStringLiteral("nValue"), FieldType::Integer}},
           {{QStringLiteral("Primary"), {QStringLiteral("sCode")}, true}});
    auto table = openTable(QStringLiteral("Keyed"));
    appendRow(*table, {{QStringLiteral("sCode"), QStringLiteral("A")}, {QStringLiteral("nValue"), 1}});
    table->append();
    table->setFieldValue(QStringLiteral("nValue"), 2);
    // Each failed post leaves the record in Insert with its values kept, so it can be corrected
    // and posted again.
    EXPECT_EQ(codeOf([&] { table->post(); }), ErrorCode::RequiredFieldMissing);
    table->setFieldValue(QStringLiteral("sCode"), QStringLiteral("A"));
    QString message;
    EXPECT_EQ(codeOf([&] { table->post(); }, &message), ErrorCode::DuplicateKey);
    EXPECT_TRUE(message.contains(QStringLiteral("Keyed")));
    EXPECT_EQ(table->state(), DatasetState::Insert);
    table->setFieldValue(QStringLiteral("sCode"), QStringLiteral("B"));
    table->post();
    EXPECT_EQ(table->recordCount(), 2);
}

TEST_F(LocalTableTest, CalculatedFieldsAndEventsRun)
{
    int opened = 0, posted = 0, deleted = 0, scrolled = 0, created = 0;
    LocalTable table(session);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    // The calculated field is not stored. The handler below builds it from sName and nCount, so x
    // with 99 gives x-99.
    table.addCalculatedField({QStringLiteral("sSummary"), FieldType::String, 40});
    table.setOnCalcFields([](Dataset& t) {
        t.setFieldValue(QStringLiteral("sSummary"),
                        t.fieldByName(QStringLiteral("sName")).toString() + QStringLiteral("-") +
                            t.fieldByName(QStringLiteral("nCount")).toString());
    });
    table.setAfterOpen([&](Dataset&) { ++opened; });
    table.setAfterPost([&](Dataset&) { ++posted; });
    table.setAfterDelete([&](Dataset&) { ++deleted; });
    table.setAfterScroll([&](Dataset&) { ++scrolled; });
    // OnNewRecord sets nCount to 99 before the caller's values are applied, so x keeps 99 while
    // y's 3 replaces it.
    table.setOnNewRecord([&](Dataset& t) {
        ++created;
        t.setFieldValue(QStringLiteral("nCount"), 99);
    });
    table.open();
    // Opening fires AfterOpen once and AfterScroll once.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(scrolled, 1);
    appendRow(table, {{QStringLiteral("sName"), QStringLiteral("x")}});
    appendRow(table, {{QStringLiteral("sName"), QStringLiteral("y")}, {QStringLiteral("nCount"), 3}});
    EXPECT_EQ(created, 2);
    EXPECT_EQ(posted, 2);
    table.first();
    EXPECT_EQ(table.fieldByName(QStringLiteral("sSummary")).toString(), QStringLiteral("x-99"));
    table.next();
    EXPECT_EQ(table.fieldByName(QStringLiteral("sSummary")).toString(), QStringLiteral("y-3"));
    // The appends leave scrolled at 1; first and next bring it to 3.
    EXPECT_EQ(scrolled, 3);
    table.deleteRecord();
    EXPECT_EQ(deleted, 1);
    // The delete fires AfterDelete, and the move to another record fires AfterScroll once more.
    EXPECT_EQ(scrolled, 4);
    // Setting sSummary while browsing raises InvalidState.
    EXPECT_EQ(codeOf([&] { table.setFieldValue(QStringLiteral("sSummary"), QStringLiteral("no")); }),
              ErrorCode::InvalidState);
}

TEST_F(LocalTableTest, RecordLocksHoldBetweenTableObjects)
{
    {
        auto table = openTable(QStringLiteral("Sample"));
        appendRow(*table, {{QStringLiteral("sName"), QStringLiteral("one")}});
    }
    auto first = openTable(QStringLiteral("Sample"));
    auto second = openTable(QStringLiteral("Sample"));
    // While first edits the record, second can neither edit nor delete it.
    first->edit();
    EXPECT_EQ(codeOf([&] { second->edit(); }), ErrorCode::RecordLocked);
    EXPECT_EQ(codeOf([&] { second->deleteRecord(); }), ErrorCode::RecordLocked);
    first->setFieldValue(QStringLiteral("sName"), QStringLiteral("two"));
    first->post();
    second->edit();  // free again, and it edits what is stored now
    EXPECT_EQ(second->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("two"));
    second->cancel();

    // A record deleted by another object cannot be edited.
    second->first();
    // second still sits on the record that first deletes. Its edit fails with RecordDeleted, and
    // its count drops to 0.
    first->deleteRecord();
    EXPECT_EQ(codeOf([&] { second->edit(); }), ErrorCode::RecordDeleted);
    EXPECT_EQ(second->recordCount(), 0);
}

TEST_F(LocalTableTest, ExclusiveOpenExcludesOtherSessions)
{
    Session other(QStringLiteral("Other"));
    other.addPassword(Password);
    other.setLockRetryCount(0);
    auto exclusive = openTable(QStringLiteral("Sample"), true);
    LocalTable shared(other);
    shared.setDatabaseName(folder());
    shared.setTableName(QStringLiteral("Sample"));
    QString message;
    // The exclusive open in the main session keeps the other session out, and the message names
    // the table.
    EXPECT_EQ(codeOf([&] { shared.open(); }, &message), ErrorCode::DatabaseInUse);
    EXPECT_TRUE(message.contains(QStringLiteral("Sample")));
    exclusive->close();
    shared.open();
    LocalTable wantsExclusive(session);
    wantsExclusive.setDatabaseName(folder());
    wantsExclusive.setTableName(QStringLiteral("Sample"));
    wantsExclusive.setExclusive(true);
    // With shared open in the other session, an exclusive open in the main session is refused too.
    EXPECT_EQ(codeOf([&] { wantsExclusive.open(); }), ErrorCode::DatabaseInUse);
    LocalTable structure(session);
    structure.setDatabaseName(folder());
    structure.setTableName(QStringLiteral("Sample"));
    // The lambda stops at the first raise, so this shows that the structural calls are refused
    // while shared holds the table open.
    EXPECT_EQ(codeOf([&] { structure.upgradeTable(); structure.repair(true); }), ErrorCode::DatabaseInUse);
}

TEST_F(LocalTableTest, ReadOnlyTablesRefuseWrites)
{
    LocalTable table(session);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    table.setReadOnly(true);
    table.open();
    EXPECT_EQ(codeOf([&] { table.append(); }), ErrorCode::ReadOnlyTable);
    EXPECT_EQ(codeOf([&] { table.edit(); }), ErrorCode::ReadOnlyTable);
}

TEST_F(LocalTableTest, OtherObjectsChangesShowAfterFirstOrRefresh)
{
    auto reader = openTable(QStringLiteral("Sample"));
    EXPECT_EQ(reader->recordCount(), 0);
    auto writer = openTable(QStringLiteral("Sample"));
    appendRow(*writer, {{QStringLiteral("sName"), QStringLiteral("new")}});
    // The reader picks up the writer's append when it moves to first. The change to the current
    // record shows only after refresh.
    reader->first();
    EXPECT_EQ(reader->recordCount(), 1);
    EXPECT_EQ(reader->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("new"));
    writer->edit();
    writer->setFieldValue(QStringLiteral("sName"), QStringLiteral("newer"));
    writer->post();
    reader->refresh();
    EXPECT_EQ(reader->fieldByName(QStringLiteral("sName")).toString(), QStringLiteral("newer"));
}

TEST_F(LocalTableTest, NamesResolveWithoutRegardToCase)
{
    const QString stored = QDir(folder()).filePath(QStringLiteral("Sample.dat"));
    // Quotes, and a .dat extension in any case, resolve to the same stored file.
    const char* names[] = {"Sample", "sample", "SAMPLE", "sample.DAT", "\"SaMpLe\""};
    for (const char* name : names) {
        LocalTable table(session);
        table.setDatabaseName(folder());
        table.setTableName(QString::fromUtf8(name));
        EXPECT_TRUE(table.exists()) << name;
        EXPECT_EQ(table.filePath(), stored) << name;
        table.open();
    }
    LocalTable byPath(session);
    // A full path in the table name, with no database name, resolves as well.
    byPath.setTableName(QDir(folder()).filePath(QStringLiteral("SAMPLE")));
    byPath.open();
    EXPECT_EQ(byPath.filePath(), stored);

    // Creating under another case finds the existing table instead of making a second file.
    LocalTable again(session);
    again.setDatabaseName(folder());
    again.setTableName(QStringLiteral("SAMPLE"));
    again.fieldDefinitions() = allTypeFields();
    EXPECT_EQ(codeOf([&] { again.createTable(encrypted()); }), ErrorCode::TableExists);
    // Sample.dat stays the only file in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("Sample.dat")});
}

TEST_F(LocalTableTest, MemoryTablesNeverTouchTheDisk)
{
    const QString name = QStringLiteral("\\memory\\Scratch");
    LocalTable maker(session);
    maker.setDatabaseName(folder());
    maker.setTableName(name);
    maker.fieldDefinitions() = allTypeFields();
    // Created with an empty properties argument rather than encrypted().
    maker.createTable({});
    auto writer = openTable(name);
    appendRow(*writer, sampleValues(1));
    auto reader = openTable(QStringLiteral("\"\\memory\\scratch\""));
    EXPECT_EQ(reader->recordCount(), 1);
    EXPECT_EQ(reader->fieldByName(QStringLiteral("sName")), sampleValues(1).value(QStringLiteral("sName")));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("Sample.dat")});
    // Deleting is refused while writer and reader hold the table open; it succeeds once both are
    // closed.
    EXPECT_EQ(codeOf([&] { maker.deleteTable(); }), ErrorCode::DatabaseInUse);
    writer->close();
    reader->close();
    maker.deleteTable();
    EXPECT_FALSE(maker.exists());
}

TEST_F(LocalTableTest, EncryptedFilesRevealNoText)
{
    {
        auto table = openTable(QStringLiteral("Sample"));
        // Fifty named rows, committed together, give the file plenty of marker text to search for.
        table->startTransaction();
        for (int n = 0; n < 50; ++n)
            appendRow(*table, {{QStringLiteral("sName"), QStringLiteral("PlainMarker%1").arg(n)}});
        table->commit();
    }
    QFile file(QDir(folder()).filePath(QStringLiteral("Sample.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Neither the row text, the field name, the SQLite header, the internal names nor the format
    // version may appear in the raw bytes.
    for (const char* text : {"PlainMarker", "sName", "SQLite format", "zel_meta", "4.00"})
        EXPECT_FALSE(bytes.contains(text)) << text;
}

TEST_F(LocalTableTest, OpenFailuresNameTheTableAndLeaveTheFileAlone)
{
    const QString sample = QDir(folder()).filePath(QStringLiteral("Sample.dat"));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("Text.dat"), "This is a text file, not a table.\n");
    write(QStringLiteral("Empty.dat"), {});
    // 8192 bytes of a single repeated value.
    write(QStringLiteral("Noise.dat"), QByteArray(8192, '\x5a'));
    {
        QFile file(sample);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The first 1500 bytes of the real encrypted table.
        write(QStringLiteral("Truncated.dat"), file.read(1500));
    }
    write(QStringLiteral("Plain.dat"), [&] {
        QFile file(QDir(folder()).filePath(QStringLiteral("Plain.dat")));
        return QByteArray();
    }());
    QFile::remove(QDir(folder()).filePath(QStringLiteral("Plain.dat")));

    struct Case { const char* folderName; const char* table; int code; };
    // Text, empty and cut files are reported as TableCorrupt, while the block of repeated bytes is
    // reported as WrongPassword.
    const Case cases[] = {
        {nullptr, "Missing", ErrorCode::TableNotFound},
        {"NoSuchFolder", "Sample", ErrorCode::FolderNotFound},
        {nullptr, "Text", ErrorCode::TableCorrupt},
        {nullptr, "Empty", ErrorCode::TableCorrupt},
        {nullptr, "Truncated", ErrorCode::TableCorrupt},
        {nullptr, "Noise", ErrorCode::WrongPassword},
    };
    for (const Case& c : cases) {
        const QString path = QDir(folder()).filePath(QString::fromUtf8(c.table) + QStringLiteral(".dat"));
        // Each failing open must name the table in its message, leave the table inactive and leave
        // the file's digest unchanged.
        const QByteArray before = fileDigest(path);
        LocalTable table(session);
        table.setDatabaseName(c.folderName ? QDir(folder()).filePath(QString::fromUtf8(c.folderName)) : folder());
        table.setTableName(QString::fromUtf8(c.table));
        QString message;
        EXPECT_EQ(codeOf([&] { table.open(); }, &message), c.code) << c.table;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.table))) << message.toStdString();
        EXPECT_FALSE(table.isActive());
        EXPECT_EQ(fileDigest(path), before) << c.table;
    }
}

TEST_F(LocalTableTest, WrongPasswordRaisesThePasswordEventFirst)
{
    Session other(QStringLiteral("Other"));
    other.addPassword(QStringLiteral("not-it"));
    int asked = 0;
    bool supply = false;
    // The handler runs when the held password fails. Setting retry makes open try again, here
    // after the right password has been added.
    other.setOnPassword([&](Session& s, bool& retry) {
        ++asked;
        if (supply)
            s.addPassword(Password);
        retry = supply;
    });
    const QByteArray before = fileDigest(QDir(folder()).filePath(QStringLiteral("Sample.dat")));
    LocalTable table(other);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    EXPECT_EQ(codeOf([&] { table.open(); }), ErrorCode::WrongPassword);
    // Without a retry the open fails after asking once, and the file is left untouched.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fileDigest(QDir(folder()).filePath(QStringLiteral("Sample.dat"))), before);
    supply = true;
    table.open();
    // The second open asks once more, then succeeds with the added password.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(table.isActive());
}

TEST_F(LocalTableTest, BadDefinitionsAreRefused)
{
    struct Case { const char* why; QList<FieldDef> fields; QList<IndexDef> indexes; };
    // No fields, a string of size 0, two names differing only in case, the reserved zel_rid, a
    // default that does not parse, and an index on an unknown field.
    const Case cases[] = {
        {"no fields", {}, {}},
        {"string without size", {{QStringLiteral("s"), FieldType::String, 0}}, {}},
        {"twice", {{QStringLiteral("a"), FieldType::Integer}, {QStringLiteral("A"), FieldType::Integer}}, {}},
        {"reserved", {{QStringLiteral("zel_rid"), FieldType::Integer}}, {}},
        {"default does not fit", {{QStringLiteral("n"), FieldType::Integer, 0, false, QStringLiteral("x")}}, {}},
        {"index on unknown field", {{QStringLiteral("n"), FieldType::Integer}}, {{QStringLiteral("i"), {QStringLiteral("m")}}}},
    };
    for (const Case& c : cases) {
        LocalTable table(session);
        table.setDatabaseName(folder());
        table.setTableName(QStringLiteral("Bad"));
        table.fieldDefinitions() = c.fields;
        table.indexDefinitions() = c.indexes;
        const int code = codeOf([&] { table.createTable(encrypted()); });
        // Either code counts as a refusal, provided that no file is left behind.
        EXPECT_TRUE(code == ErrorCode::InvalidDefinition || code == ErrorCode::FieldValueInvalid) << c.why;
        EXPECT_FALSE(table.exists()) << c.why;
    }
}

} // namespace
} // namespace zel::test
