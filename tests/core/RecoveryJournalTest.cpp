// The recovery journal on a data folder of plain files: undo and finish of a
// live operation, an undo that cannot put one file back, and what recovery
// does with journals it finds (held by a running operation, unreadable,
// missing an original, naming files outside their folders).
#include "core/FileError.h"
#include "core/RecoveryJournal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

using zel::RecoveryJournal;
using zel::recoverInterrupted;

using Folder = std::map<QString, QByteArray>;

// Maps each file name in the folder, hidden ones included and sub-folders not, to its bytes. A
// file that cannot be opened maps to empty bytes.
Folder contents(const QString& folder)
{
    Folder files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(QDir(folder).filePath(name));
        f.open(QIODevice::ReadOnly);
        files[name] = f.readAll();
    }
    return files;
}

// Returns false on a failed open or a short write.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Replaces a file as a restore does: a whole new file renamed over it.
bool replace(const QString& path, const QByteArray& bytes)
{
    // The new bytes go to a sibling ".new" file that std::rename then moves over the path, so the
    // path ends up naming a different file rather than one rewritten in place.
    const QString fresh = path + QStringLiteral(".new");
    return write(fresh, bytes) && std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

// Putting back fails for the files named.
class FailingFiles : public zel::JournalFiles {
public:
    // Bare file names, without folders, for which putBack reports failure. Every other file is
    // passed on to the base class.
    QStringList failing;
    bool putBack(const QString& copy, const QString& file) override
    {
        return !failing.contains(QFileInfo(file).fileName()) && zel::JournalFiles::putBack(copy, file);
    }
};

class Journal : public ::testing::Test {
protected:
    // Creates "Datos" with three files, one of them 100000 bytes, and the keep folder
    // "Temp/Restore". It then records the starting contents that the undo tests compare against.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("Datos"));
        QDir(root.path()).mkpath(QStringLiteral("Temp/Restore"));
        ASSERT_TRUE(write(data(QStringLiteral("BdA.dat")), "table A as it was"));
        ASSERT_TRUE(write(data(QStringLiteral("BdB.dat")), QByteArray(100000, 'b')));
        ASSERT_TRUE(write(data(QStringLiteral("Other.txt")), "left alone"));
        before = contents(dataFolder());
    }

    QString dataFolder() const { return QDir(root.path()).filePath(QStringLiteral("Datos")); }
    QString data(const QString& name) const { return QDir(dataFolder()).filePath(name); }
    QString temp() const { return QDir(root.path()).filePath(QStringLiteral("Temp")); }
    QString keep() const { return QDir(temp()).filePath(QStringLiteral("Restore")); }

    // A restore half-way: two tables replaced, one created, a new file not yet in place.
    void halfRestore(RecoveryJournal& journal)
    {
        // Each data file is kept before it is changed. "BdNew.dat" is kept while it does not yet
        // exist, and the hidden half-written file is never kept. After an undo, both are expected
        // to be gone.
        journal.begin(keep());
        journal.keep(data(QStringLiteral("BdA.dat")));
        ASSERT_TRUE(replace(data(QStringLiteral("BdA.dat")), "table A restored"));
        journal.keep(data(QStringLiteral("BdB.dat")));
        ASSERT_TRUE(replace(data(QStringLiteral("BdB.dat")), "table B restored"));
        journal.keep(data(QStringLiteral("BdNew.dat")));
        ASSERT_TRUE(write(data(QStringLiteral("BdNew.dat")), "created"));
        ASSERT_TRUE(write(data(QStringLiteral(".BdC.dat.Ab12Cd")), "half-written"));
    }

    // Looks for ".zel-journal" directly in each top-level folder under the root and in its
    // "Restore" sub-folder. It returns paths relative to the root, for example "Temp/Restore".
    QStringList journals() const
    {
        QStringList found;
        for (const QString& folder : QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& sub : QStringList{QString(), QStringLiteral("Restore")})
                if (QFileInfo::exists(QDir(root.path()).filePath(folder + u'/' + sub + QStringLiteral("/.zel-journal"))))
                    found << folder + u'/' + sub;
        return found;
    }

    QTemporaryDir root;
    Folder before;
};

TEST_F(Journal, UndoPutsBackExactlyWhatWasThere)
{
    {
        RecoveryJournal journal(QStringLiteral("restore"), dataFolder(), temp());
        halfRestore(journal);
        // Three keep calls but a count of 2: "BdNew.dat" did not exist yet, so there was nothing
        // to copy.
        EXPECT_EQ(journal.keptCount(), 2);
        const zel::UndoResult result = journal.undo();
        EXPECT_TRUE(result.done);
        EXPECT_TRUE(result.notPutBack.isEmpty());
    }
    // Checked after the journal is destroyed. The folder matches the snapshot, so both new files
    // are gone, the keep folder is removed and no journal file is left.
    EXPECT_EQ(contents(dataFolder()), before);
    EXPECT_FALSE(QFileInfo::exists(keep()));
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(Journal, AnOperationLeftUnfinishedIsUndoneWhenItEnds)
{
    {
        // Neither undo() nor finish() is called, so destroying the journal is what undoes the
        // half-done restore.
        RecoveryJournal journal(QStringLiteral("restore"), dataFolder(), temp());
        halfRestore(journal);
    }
    EXPECT_EQ(contents(dataFolder()), before);
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(Journal, FinishKeepsTheNewFilesAndDropsTheOriginals)
{
    {
        RecoveryJournal journal(QStringLiteral("restore"), dataFolder(), temp());
        halfRestore(journal);
        // finish() keeps the replaced and created files and removes the keep folder.
        journal.finish();
    }
    const Folder after = contents(dataFolder());
    EXPECT_EQ(after.at(QStringLiteral("BdA.dat")), QByteArray("table A restored"));
    EXPECT_EQ(after.at(QStringLiteral("BdNew.dat")), QByteArray("created"));
    EXPECT_EQ(after.at(QStringLiteral("Other.txt")), QByteArray("left alone"));
    EXPECT_FALSE(QFileInfo::exists(keep()));
}

TEST_F(Journal, AnOriginalThatCannotBePutBackStaysAsideAndNamed)
{
    FailingFiles files;
    files.failing = {QStringLiteral("BdB.dat")};
    zel::UndoResult result;
    {
        // The fourth argument replaces the file operations, so putting back "BdB.dat" fails.
        RecoveryJournal journal(QStringLiteral("restore"), dataFolder(), temp(), files);
        halfRestore(journal);
        result = journal.undo();
    }
    // The result names the file that could not be put back and the path of its kept original.
    EXPECT_FALSE(result.done);
    ASSERT_EQ(result.notPutBack.size(), 1);
    EXPECT_EQ(result.notPutBack[0].file, data(QStringLiteral("BdB.dat")));
    // Beside the temporary folder, with the date in its name.
    EXPECT_TRUE(result.keptIn.startsWith(temp() + QStringLiteral("_Restore_")));
    EXPECT_TRUE(QFileInfo(result.keptIn).isDir());
    EXPECT_FALSE(QFileInfo::exists(keep()));
    QFile original(result.notPutBack[0].original);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before.at(QStringLiteral("BdB.dat")));
    EXPECT_TRUE(result.problems.join(u' ').contains(QStringLiteral("BdB.dat")));
    // The rest is back as it was.
    Folder now = contents(dataFolder());
    EXPECT_EQ(now.at(QStringLiteral("BdA.dat")), before.at(QStringLiteral("BdA.dat")));
    // count returns 0: the created file was still removed even though another file failed.
    EXPECT_FALSE(now.count(QStringLiteral("BdNew.dat")));

    // While the cause lasts nothing new starts, and the message names the folder.
    try {
        // Construction must throw while the half-changed folder remains, and the message gives the
        // kept folder in native separators.
        RecoveryJournal again(QStringLiteral("restore"), dataFolder(), temp(), files);
        ADD_FAILURE() << "a new operation started over a folder left half-changed";
    } catch (const zel::FileError& error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(result.keptIn))) << error.message().toStdString();
    }
    // The refused start moved nothing; the original is still in the kept folder.
    EXPECT_TRUE(QFileInfo(result.notPutBack[0].original).isFile());

    // Once it is gone, the next recovery puts the file back.
    const zel::RecoveryReport report = recoverInterrupted(temp());
    EXPECT_TRUE(report.clean()) << report.text().toStdString();
    ASSERT_EQ(report.recovered.size(), 1);
    EXPECT_EQ(contents(dataFolder()), before);
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_TRUE(recoverInterrupted(temp()).empty());
}

TEST_F(Journal, AnOperationStillRunningIsLeftAlone)
{
    // The journal stays alive for the whole test, so its operation counts as still running.
    RecoveryJournal running(QStringLiteral("restore"), dataFolder(), temp());
    halfRestore(running);
    const Folder now = contents(dataFolder());
    // Recovery reports it as busy, neither recovered nor clean, and changes no file.
    const zel::RecoveryReport report = recoverInterrupted(temp());
    EXPECT_EQ(report.busy.size(), 1);
    EXPECT_TRUE(report.recovered.isEmpty());
    EXPECT_FALSE(report.clean());
    EXPECT_EQ(contents(dataFolder()), now);
    // A second operation, even under another name, is refused while the first is running, and it
    // also changes nothing.
    EXPECT_THROW(RecoveryJournal(QStringLiteral("structure check"), dataFolder(), temp()), zel::FileError);
    EXPECT_EQ(contents(dataFolder()), now);
}

TEST_F(Journal, NothingToRecover)
{
    EXPECT_TRUE(recoverInterrupted(temp()).empty());
    // An empty temporary folder and one that does not exist both give an empty report.
    EXPECT_TRUE(recoverInterrupted(QDir(root.path()).filePath(QStringLiteral("NoSuchFolder"))).empty());
}

// Journals no operation of this program leaves: each is reported and nothing is changed.
TEST_F(Journal, JournalsThatCannotBeTrustedChangeNothing)
{
    // A kept copy that the crafted journals can name, so each case differs only in the journal
    // text.
    ASSERT_TRUE(write(QDir(keep()).filePath(QStringLiteral("0_BdA.dat")), "an older table A"));
    // Builds an otherwise well-formed journal with the given kept entries. "pending" defaults to
    // an empty string.
    const auto journal = [&](const QJsonArray& kept, const QString& pending = {}) {
        return QJsonDocument(QJsonObject{{QStringLiteral("format"), 1},
                                         {QStringLiteral("operation"), QStringLiteral("restore")},
                                         {QStringLiteral("dataFolder"), dataFolder()},
                                         {QStringLiteral("step"), QStringLiteral("replacing")},
                                         {QStringLiteral("running"), QString()},
                                         {QStringLiteral("pending"), pending},
                                         {QStringLiteral("before"), QJsonArray{QStringLiteral("BdA.dat"), QStringLiteral("BdB.dat"),
                                                                             QStringLiteral("Other.txt")}},
                                         {QStringLiteral("kept"), kept}})
            .toJson();
    };
    const auto entry = [](const QString& file, const QString& copy) {
        return QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("copy"), copy}};
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* told;
    };
    // The second case edits the text that QJsonDocument::toJson writes by default, which puts a
    // space after each colon. The last case names a copy that was never written, so it is reported
    // as missing rather than as unreadable.
    const std::vector<Case> cases = {
        {"not JSON", "{\"format\": 1, \"kept\": [", "cannot be read"},
        {"another format", QByteArray(journal({})).replace("\"format\": 1", "\"format\": 7"), "cannot be read"},
        {"a copy outside its folder", journal({entry(QStringLiteral("BdA.dat"), QStringLiteral("../../x"))}),
         "cannot be read"},
        {"a data file outside its folder", journal({entry(QStringLiteral("../BdA.dat"), QStringLiteral("0_BdA.dat"))}),
         "cannot be read"},
        {"an original missing", journal({entry(QStringLiteral("BdA.dat"), QStringLiteral("7_BdA.dat"))}),
         "is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its journal into the keep folder next to "0_BdA.dat".
        ASSERT_TRUE(write(QDir(keep()).filePath(QStringLiteral(".zel-journal")), c.bytes));
        const zel::RecoveryReport report = recoverInterrupted(temp());
        // Exactly one unresolved entry, whose text contains the phrase expected for that case.
        ASSERT_EQ(report.unresolved.size(), 1) << report.text().toStdString();
        EXPECT_TRUE(report.unresolved[0].contains(QLatin1String(c.told))) << report.unresolved[0].toStdString();
        EXPECT_EQ(contents(dataFolder()), before);
        // Whatever held the journal is still there, wherever it went.
        QStringList found = journals();
        ASSERT_EQ(found.size(), 1);
        const QString folder = QDir(root.path()).filePath(found[0]);
        EXPECT_TRUE(report.unresolved[0].contains(QDir::toNativeSeparators(QDir::cleanPath(folder))))
            << report.unresolved[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("0_BdA.dat"))));
        // Back where the next case expects it.
        if (QDir::cleanPath(folder) != keep()) {
            QDir().rmdir(keep());
            ASSERT_TRUE(QDir().rename(folder, keep()));
        }
        // Removing the journal leaves only the kept copy for the next case.
        QFile::remove(QDir(keep()).filePath(QStringLiteral(".zel-journal")));
    }
}

} // namespace
