#pragma once
// The error code a call into the engine ends with, for tables of cases.

#include "engine/EngineError.h"

#include <QString>

#include <functional>

namespace zeltest {

// The code of the EngineError the call raises (its message into message);
// 0 when it raises none.
inline int codeOf(const std::function<void()>& call, QString* message = nullptr)
{
    try {
        call();
    } catch (const zel::EngineError& error) {
        if (message)
            *message = error.message();
        return error.code();
    }
    return 0;
}

} // namespace zeltest
