#pragma once
// The recovery journal of an operation that replaces files of a data folder
// (a restore, the structure check): a small file written and synced beside
// the originals the operation keeps, before the first data file is touched.
// Whoever finds it after a crash puts the data folder back exactly as it was,
// or finishes the operation when every new file was already in place.
//
// While an operation runs it holds a lock on its data folder, which the
// kernel releases when the process ends: a journal whose lock is free belongs
// to an operation that ended without finishing. The originals are deleted
// only once the operation has completed, or once their files are back in
// place; those that cannot be put back are moved, with the journal, to a
// folder beside the temporary folder with the date in its name.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zel {

// The file operations of a journal, in one place so that tests can make them fail.
class JournalFiles {
public:
    virtual ~JournalFiles() = default;
    // Makes copy hold the bytes of file, whole or not at all (a hard link where
    // it can), synced to disk. False when it could not.
    virtual bool keep(const QString& file, const QString& copy);
    // Puts a kept copy in file's place in one step, synced to disk; the copy
    // may be used up. False, and file as it was, on failure.
    virtual bool putBack(const QString& copy, const QString& file);
    // Deletes a file; true when it is gone.
    virtual bool remove(const QString& path);
    // Moves a folder to a new name on the same file system.
    virtual bool renameFolder(const QString& from, const QString& to);

    // The operations on the real file system.
    static JournalFiles& real();
};

// What a look for interrupted operations found and did.
struct RecoveryReport {
    QStringList recovered;   // one sentence per operation undone or finished
    QStringList unresolved;  // one per operation that could not be: where its originals are
    QStringList busy;        // one per data folder that another program is changing now
    // Nothing is left to recover (and nothing is being changed).
    bool clean() const { return unresolved.isEmpty() && busy.isEmpty(); }
    bool empty() const { return recovered.isEmpty() && clean(); }
    // Every sentence, paragraphs separated by "\r\r".
    QString text() const;
};

// Finds the journals of operations that ended without finishing (in
// tempFolder, the folders inside it and the folders set aside beside it) and
// recovers each. Never throws.
RecoveryReport recoverInterrupted(const QString& tempFolder, JournalFiles& files = JournalFiles::real());

// True when folder holds the journal of an operation not finished: nothing in
// it may be deleted until recovery has run.
bool holdsJournal(const QString& folder);

// How an undo ended.
struct UndoResult {
    struct NotPutBack {
        QString file;      // the data file, as the operation left it
        QString original;  // where its original is kept
    };
    bool done = false;            // the data folder is exactly as it was before
    QList<NotPutBack> notPutBack;
    QStringList notDeleted;       // files that appeared and could not be deleted
    QStringList problems;         // what failed, in plain words
    QString keptIn;               // the folder that holds the originals when not done
};

class RecoveryJournal {
public:
    // Takes the lock of dataFolder and recovers what tempFolder holds from
    // interrupted operations. Throws FileError when another program holds the
    // lock or something could not be recovered (nothing else is changed).
    // operation names the operation in messages ("restore").
    RecoveryJournal(const QString& operation, const QString& dataFolder, const QString& tempFolder,
                    JournalFiles& files = JournalFiles::real());
    // Undoes an operation begun and neither finished nor undone.
    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal&) = delete;
    RecoveryJournal& operator=(const RecoveryJournal&) = delete;

    // What the recovery at construction did.
    const RecoveryReport& recovery() const;

    // Writes and syncs the journal into keepFolder (an existing folder,
    // tempFolder or one inside it), with the list of the data folder's files;
    // keptCopies names copies the caller already made there of every data
    // file (same names). Throws FileError.
    void begin(const QString& keepFolder, bool keptCopies = false);
    // Keeps the file at path (once per path) before it is replaced, and
    // records where. A file that does not exist needs nothing. Throws FileError.
    void keep(const QString& path);
    // Records the step now running. Throws FileError.
    void step(const QString& what);
    // The operation completed: marks it so, then deletes the originals and
    // the journal. Throws FileError when it cannot be marked (nothing deleted).
    void finish();
    // Puts the data folder back as it was at begin(): files that appeared
    // are deleted and every original put back. Originals that could not be
    // put back stay, moved with the journal beside the temporary folder.
    UndoResult undo();

    // Paths recorded by keep() so far.
    int keptCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zel
