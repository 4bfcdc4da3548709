#pragma once
// The one exception type of the engine (local tables, remote tables, server).

#include "engine/ErrorCodes.h"

#include <QString>

#include <stdexcept>

namespace zel {

class EngineError : public std::runtime_error
{
public:
    // message is the full text shown to the user; it names the table when there is one.
    EngineError(int code, const QString& message, const QString& tableName = {});

    int code() const noexcept { return code_; }
    QString message() const { return message_; }
    // The table the error is about, as the caller named it; empty when none.
    QString tableName() const { return tableName_; }

private:
    int code_;
    QString message_;
    QString tableName_;
};

} // namespace zel
