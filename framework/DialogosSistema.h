#pragma once
// The platform's plain message boxes, for the few places that do not use the
// program's own message dialog (missing translations, the error log's retry
// question, start-up failures before any window exists).

#include <QString>

namespace zel {

// A message box with the text and an OK button, captioned with the program's title.
void showPlainMessage(const QString& text);
// Yes / No with the question icon; true for Yes.
bool askPlainQuestion(const QString& title, const QString& text);
// OK / Cancel with the information icon; true for OK.
bool askPlainOkCancel(const QString& text);
// The text with the error icon and an OK button.
void showPlainError(const QString& text);

} // namespace zel
