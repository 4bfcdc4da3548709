#pragma once
// Text that shows every character it holds: the characters that would break
// or rearrange a line when shown (control characters, NUL included, line and
// paragraph separators, bidirectional controls) written as escapes.

#include <QString>

// \0 \t \n \r for those; \xHH for the other ASCII controls; \uHHHH for the
// rest. With doubledBackslashes a backslash becomes \\, so that the result
// reads back unambiguously (the server's log); without, text that already
// went through this keeps its escapes as they are.
QString escapeControls(const QString& text, bool doubledBackslashes = true);
