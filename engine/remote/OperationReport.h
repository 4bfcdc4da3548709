#pragma once
// Tells the server's audit trail that a console's long operation (backup,
// restore, structure check) began, and how it ended. Reporting never stops
// the operation: a server that does not know the request (an older one) is
// left alone, and any other failure goes to onFailure, for the caller's log
// (onFailure must not throw: it may run in the destructor).

#include "engine/EngineError.h"
#include "engine/remote/HistoryProtocol.h"

#include <QString>

#include <functional>

namespace zel {

class RemoteSession;

class RemoteOperationReport {
public:
    using Failure = std::function<void(const EngineError&)>;

    // Reports the start on session, when it is open.
    RemoteOperationReport(RemoteSession* session, protocol::Operation operation, Failure onFailure = {});
    // An operation that did not finish() ended in a failure.
    ~RemoteOperationReport();
    RemoteOperationReport(const RemoteOperationReport&) = delete;
    RemoteOperationReport& operator=(const RemoteOperationReport&) = delete;

    // Reports the end; the result is cut to what a note may carry.
    void finish(bool succeeded, const QString& result);

private:
    void send(protocol::OperationPhase phase, bool succeeded, const QString& result);

    RemoteSession* session_;
    protocol::Operation operation_;
    Failure onFailure_;
    bool finished_ = false;
};

} // namespace zel
