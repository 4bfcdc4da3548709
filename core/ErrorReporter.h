#pragma once
// Where code without windows reports a failure it has handled: the failure and
// the caller's own message. The window framework installs the error reporter
// here at start-up; until then the report is shown as an error notice.

#include <QString>
#include <exception>
#include <functional>

namespace zel {

using ErrorReporter = std::function<void(const std::exception& error, const QString& message)>;

// Replaces the current reporter and returns the previous one.
ErrorReporter installErrorReporter(ErrorReporter reporter);
void reportError(const std::exception& error, const QString& message);

} // namespace zel
