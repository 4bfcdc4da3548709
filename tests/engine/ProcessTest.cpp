// Tables shared with other processes: exclusive opens, record locks, and a writer
// killed in the middle of its posts.
#include "tests/engine/TableFixture.h"

#include <QDir>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zel::test {
namespace {

// A forked child running one job; the pipe carries "ready" bytes to the parent and
// "go on" bytes back.
class Child
{
public:
    // Creates both pipes, then forks. The child closes the pipe ends it does not use and runs the
    // job. It exits with the job's result, with an EngineError's code reduced modulo 250, or with
    // 99 if anything else was thrown. The parent closes the other two ends, so each side holds
    // exactly one end of each pipe.
    explicit Child(const std::function<int(Child&)>& job)
    {
        if (pipe(toParent_) != 0 || pipe(toChild_) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(toParent_[0]);
            close(toChild_[1]);
            int code = 99;
            try {
                code = job(*this);
            } catch (const EngineError& error) {
                // Reducing modulo 250 keeps the code inside the 0 to 255 range of an exit status;
                // the parent compares against the same modulus.
                code = error.code() % 250;
            } catch (...) {
            }
            // _exit ends the forked copy without running destructors or atexit handlers, so
            // objects inherited from the test process are not torn down a second time in the
            // child.
            _exit(code);
        }
        // With its own write end closed, the parent sees end-of-file on toParent_[0] once the
        // child dies, instead of blocking forever.
        close(toParent_[1]);
        close(toChild_[0]);
    }
    ~Child()
    {
        // A test that stops early through a failed ASSERT still kills and reaps its child, so no
        // writer outlives the test on the shared table.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            wait();
        }
        close(toParent_[0]);
        close(toChild_[1]);
    }

    // In the child:
    void tellParent() { (void)!write(toParent_[1], "r", 1); }
    // Blocks until the parent writes a byte, or until the parent closes toChild_[1] in its
    // destructor, in which case read returns 0 and the child carries on.
    void waitForParent()
    {
        char byte;
        (void)!read(toChild_[0], &byte, 1);
    }

    // In the parent:
    bool waitUntilReady(int timeoutMs = 10000)
    {
        pollfd fd{toParent_[0], POLLIN, 0};
        char byte;
        // True only if a byte arrives within the timeout; a child that dies before signalling
        // makes read return 0, which gives false.
        return poll(&fd, 1, timeoutMs) == 1 && read(toParent_[0], &byte, 1) == 1;
    }
    void letGo() { (void)!write(toChild_[1], "g", 1); }
    // Does not reap the child; wait() must follow.
    void killNow() { kill(pid_, SIGKILL); }
    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        // Exit code for a normal exit, otherwise the negated signal number, so a killed child
        // gives -SIGKILL.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toParent_[2]{};
    int toChild_[2]{};
};

class ProcessTest : public TableFixture
{
protected:
    // Every test starts from this single record with nA and nB at 0 and mText equal to text(0).
    void SetUp() override
    {
        TableFixture::SetUp();
        create(QStringLiteral("Shared"), {{QStringLiteral("nA"), FieldType::Integer},
                                          {QStringLiteral("nB"), FieldType::Integer},
                                          {QStringLiteral("mText"), FieldType::Memo}});
        auto table = openTable(QStringLiteral("Shared"));
        appendRow(*table, {{QStringLiteral("nA"), 0}, {QStringLiteral("nB"), 0}, {QStringLiteral("mText"), text(0)}});
    }

    // For example, text(27) is 60000 copies of 'b' followed by "27". The numeric suffix keeps
    // values distinct where the letter repeats every 26.
    static QString text(int n) { return QString(60000, QChar(u'a' + n % 26)) + QString::number(n); }

    // Opens the table in the child with a session of its own.
    std::unique_ptr<LocalTable> childTable(Session& own, bool exclusive)
    {
        own.addPassword(Password);
        // With a retry count of 0, a lock conflict in the child is reported straight away rather
        // than waited out.
        own.setLockRetryCount(0);
        auto table = std::make_unique<LocalTable>(own);
        table->setDatabaseName(folder());
        // The lower-case name still reaches the table created as "Shared", which the cases below
        // rely on.
        table->setTableName(QStringLiteral("shared"));
        table->setExclusive(exclusive);
        table->open();
        return table;
    }
};

TEST_F(ProcessTest, ExclusiveOpenExcludesAnotherProcess)
{
    struct Case { bool childExclusive; bool parentExclusive; };
    // Each pair has at least one exclusive side, and every case expects the parent's open to fail
    // with DatabaseInUse.
    const Case cases[] = {{true, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        Child child([&](Child& self) {
            Session own;
            auto table = childTable(own, c.childExclusive);
            self.tellParent();
            self.waitForParent();
            return 0;
        });
        // The child has opened the table and is blocked in waitForParent, so its open is held
        // while the parent tries.
        ASSERT_TRUE(child.waitUntilReady());
        LocalTable table(session);
        table.setDatabaseName(folder());
        table.setTableName(QStringLiteral("Shared"));
        table.setExclusive(c.parentExclusive);
        EXPECT_EQ(codeOf([&] { table.open(); }), ErrorCode::DatabaseInUse)
            << c.childExclusive << c.parentExclusive;
        child.letGo();
        EXPECT_EQ(child.wait(), 0);
        // Succeeds only because the child's exit released its hold on the table.
        table.open();  // free once the other process has gone
    }
    // The other way round: the child cannot open what this process holds exclusively.
    auto held = openTable(QStringLiteral("Shared"), true);
    Child child([&](Child&) {
        Session own;
        childTable(own, false);
        return 0;
    });
    // childTable throws an EngineError in the child; the Child constructor turns it into this exit
    // code.
    EXPECT_EQ(child.wait(), ErrorCode::DatabaseInUse % 250);
}

TEST_F(ProcessTest, RecordLocksHoldAcrossProcesses)
{
    Child child([&](Child& self) {
        Session own;
        auto table = childTable(own, false);
        // Holds the lock on the table's only record until post() at the next step.
        table->edit();
        self.tellParent();
        self.waitForParent();
        table->setFieldValue(QStringLiteral("nA"), 5);
        table->post();
        self.tellParent();
        self.waitForParent();
        return 0;
    });
    ASSERT_TRUE(child.waitUntilReady());
    auto table = openTable(QStringLiteral("Shared"));
    // The parent's edit of the same record fails while the child holds the lock.
    EXPECT_EQ(codeOf([&] { table->edit(); }), ErrorCode::RecordLocked);
    child.letGo();
    ASSERT_TRUE(child.waitUntilReady());
    // After the child's post the lock is free, and the parent reads the value the child stored.
    table->edit();
    EXPECT_EQ(table->fieldByName(QStringLiteral("nA")).toInt(), 5);
    table->cancel();
    child.letGo();
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(ProcessTest, AWriterKilledWhilePostingLeavesOldOrNewRecord)
{
    // The longest delay should allow at least one full post before the kill, which the check at
    // the end expects.
    const int delaysMs[] = {40, 150, 333};
    for (const int delay : delaysMs) {
        Child child([&](Child& self) {
            Session own;
            auto table = childTable(own, false);
            self.tellParent();
            // Each pass writes nA, mText and nB in one post, then appends a record with nA = -n
            // and deletes it inside a transaction. The loop never ends on its own; the parent
            // kills it at an arbitrary point.
            for (int n = 1;; ++n) {
                table->edit();
                table->setFieldValue(QStringLiteral("nA"), n);
                table->setFieldValue(QStringLiteral("mText"), text(n));
                table->setFieldValue(QStringLiteral("nB"), n);
                table->post();
                table->startTransaction();
                table->append();
                table->setFieldValue(QStringLiteral("nA"), -n);
                table->post();
                table->deleteRecord();
                table->commit();
                table->first();
            }
            return 0;
        });
        ASSERT_TRUE(child.waitUntilReady());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        child.killNow();
        child.wait();

        LocalTable table(session);
        table.setDatabaseName(folder());
        table.setTableName(QStringLiteral("Shared"));
        table.open();
        // Whatever step the kill interrupted, the file must pass the check and still hold exactly
        // one record.
        EXPECT_TRUE(table.checkIntegrity()) << delay;
        ASSERT_EQ(table.recordCount(), 1) << delay;
        const int a = table.fieldByName(QStringLiteral("nA")).toInt();
        // A non-negative nA means the temporary -n record never became the survivor.
        EXPECT_GE(a, 0);
        if (delay == delaysMs[2]) {
            EXPECT_GT(a, 0) << "the writer never posted";
        }
        // nB and mText agreeing with nA shows the interrupted post landed completely or not at
        // all.
        EXPECT_EQ(table.fieldByName(QStringLiteral("nB")).toInt(), a) << delay;
        EXPECT_EQ(table.fieldByName(QStringLiteral("mText")).toString(), text(a)) << delay;
        // And it still takes writes.
        table.edit();
        table.setFieldValue(QStringLiteral("nA"), 0);
        table.setFieldValue(QStringLiteral("nB"), 0);
        table.setFieldValue(QStringLiteral("mText"), text(0));
        table.post();
    }
}

} // namespace
} // namespace zel::test
