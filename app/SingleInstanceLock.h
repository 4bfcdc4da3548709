#pragma once
// A lock shared by every process of the user's session, keyed by a name: an
// exclusive flock on a file in the runtime folder ($XDG_RUNTIME_DIR, else
// /tmp). The kernel releases it when the holder ends, however it ends.

#include <QString>

namespace zel {

class SingleInstanceLock {
public:
    // Tries to take the lock named name without waiting.
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this object holds the lock; false when another holder has it
    // or the lock file could not be opened.
    bool isHeld() const { return fd_ >= 0; }
    // The lock file could not be opened or locked for a reason other than
    // another holder: the system's text for it; empty otherwise.
    QString errorString() const { return error_; }

    // The lock file of name: letters and digits kept, everything else "_".
    static QString lockFilePath(const QString& name);

private:
    int fd_ = -1;
    QString error_;
};

} // namespace zel
