#pragma once
// The three places where the archive engine needs the windows: the standard
// message dialog for the disk prompt and for an error report that no handler
// takes, and the processing of pending window messages after every chunk. The
// window framework installs its own functions at start-up.
//
// Until then the prompt and the report go through the notices of Avisos.h (the
// prompt answering Cancel by default: without a person nobody can insert a
// disk), and processing messages does nothing.

#include <QString>
#include <functional>

namespace zel::archive {

struct EngineHooks {
    // An information dialog with OK and Cancel; returns true for OK.
    std::function<bool(const QString& text)> diskPrompt;
    // An error dialog with a single OK button.
    std::function<void(const QString& text)> errorDialog;
    std::function<void()> processMessages;
};

// Replaces the hooks and returns the previous ones. Empty members fall back to
// the defaults above.
EngineHooks installEngineHooks(EngineHooks hooks);

bool askForDisk(const QString& text);
void showErrorDialog(const QString& text);
void processPendingMessages();

} // namespace zel::archive
