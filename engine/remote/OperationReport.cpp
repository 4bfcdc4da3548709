/*
 * Reports a console operation to the server in two notes. Started is sent from the constructor,
 * and Ended comes from finish() or, if finish() never ran, from the destructor as a failure. Every
 * send is best effort: errors are swallowed or handed to the failure callback.
 */
#include "engine/remote/OperationReport.h"

#include "engine/ErrorCodes.h"
#include "engine/remote/RemoteSession.h"

namespace zel {

namespace {

QString cutNote(QString text)
{
    // Each pass chops a quarter of the UTF-8 excess in UTF-16 units, at least one unit. For
    // example, 2100 bytes gives an excess of 52, so 13 units go.
    while (text.toUtf8().size() > qsizetype(protocol::kMaxOperationNoteBytes))
        text.chop(std::max<qsizetype>(1, (text.toUtf8().size() - protocol::kMaxOperationNoteBytes) / 4));
    return text;
}

} // namespace

RemoteOperationReport::RemoteOperationReport(RemoteSession* session, protocol::Operation operation, Failure onFailure)
    : session_(session)
    , operation_(operation)
    , onFailure_(std::move(onFailure))
{
    send(protocol::OperationPhase::Started, true, {});
}

RemoteOperationReport::~RemoteOperationReport()
{
    if (!finished_)
        send(protocol::OperationPhase::Ended, false, QStringLiteral("interrupted by an error"));
}

void RemoteOperationReport::finish(bool succeeded, const QString& result)
{
    if (finished_)
        return;
    finished_ = true;
    send(protocol::OperationPhase::Ended, succeeded, result);
}

void RemoteOperationReport::send(protocol::OperationPhase phase, bool succeeded, const QString& result)
{
    // Nothing may escape from here, because send also runs from the destructor.
    try {
        if (!session_ || !session_->Active())
            return;
        session_->NoteRemoteOperation({operation_, phase, succeeded, cutNote(result)});
    } catch (const EngineError& error) {
        if (error.code() != ErrorCode::UnknownRequest && onFailure_)
            onFailure_(error);
    } catch (const std::exception&) {
        // Nothing but the engine's errors leaves a call; the report is not worth more.
    }
}

} // namespace zel
