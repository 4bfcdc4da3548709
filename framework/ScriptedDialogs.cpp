/*
 * Instances form a stack: each new one becomes active and its destructor restores the previous
 * one, so they must be destroyed in reverse order of creation. The framework reports each dialog
 * through take or takeFolder, which consume queued answers and record what was shown.
 */
#include "framework/ScriptedDialogs.h"

namespace zel {

namespace {
ScriptedDialogs* activeInstance = nullptr;
}

ScriptedDialogs::ScriptedDialogs() : previous_(activeInstance)
{
    activeInstance = this;
}

ScriptedDialogs::~ScriptedDialogs()
{
    activeInstance = previous_;
}

ScriptedDialogs* ScriptedDialogs::active()
{
    return activeInstance;
}

void ScriptedDialogs::answerNext(bool yes)
{
    answers_.append(yes);
}

void ScriptedDialogs::chooseFolderNext(const QString& folder)
{
    folders_.append(folder);
}

bool ScriptedDialogs::take(ShownDialog dialog, bool defaultAnswer)
{
    const bool asks = dialog.window == ShownDialog::Question || dialog.window == ShownDialog::PlainQuestion;
    // Only questions consume a queued answer; other kinds get defaultAnswer and leave the queue
    // alone.
    dialog.answer = asks && !answers_.isEmpty() ? answers_.takeFirst() : defaultAnswer;
    shown_.append(dialog);
    return dialog.answer;
}

std::optional<QString> ScriptedDialogs::takeFolder(const QString& offered)
{
    ShownDialog d;
    d.window = ShownDialog::FolderChoice;
    d.folder = offered;
    std::optional<QString> chosen;
    // An empty entry is still consumed, so it cancels exactly one choice, recorded with answer
    // false and the offered folder.
    if (!folders_.isEmpty() && !folders_.front().isEmpty())
        chosen = folders_.front();
    if (!folders_.isEmpty())
        folders_.removeFirst();
    d.answer = chosen.has_value();
    if (chosen)
        d.folder = *chosen;
    shown_.append(d);
    return chosen;
}

} // namespace zel
