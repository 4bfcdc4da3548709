#pragma once
// Lets tests answer the program's notices, questions, plain message boxes and
// folder choices, and read what was shown (documents handed to the desktop
// are recorded, not opened). While an instance lives, the
// dialogs are built and laid out as usual but not run; each is recorded and
// answered from the queue (or with its default answer when the queue is empty).

#include "core/Avisos.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TFormAvisos;

namespace zel {

struct ShownDialog {
    enum Window { Notice, Question, PlainMessage, PlainQuestion, FolderChoice, OpenedDocument };
    Window window = Notice;
    QString caption;            // the window caption as shown
    QString text;
    tTipoAviso kind = avInformacion;
    tBotonesAviso buttons = baAceptar;
    bool defaultSecond = false; // the second button is the default one
    bool beep = false;
    bool answer = true;         // what the program was told
    QString folder;             // folder choices: the folder offered / chosen
};

class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Answers for the next questions (message dialog and plain), in order.
    void answerNext(bool yes);
    // The next folder choice picks this folder; an empty text cancels it.
    void chooseFolderNext(const QString& folder);

    const QList<ShownDialog>& shown() const { return shown_; }
    int count() const { return int(shown_.size()); }
    const ShownDialog& last() const { return shown_.back(); }
    void clear() { shown_.clear(); }

    // Called with each message dialog, laid out, just before it would be run.
    std::function<void(TFormAvisos&)> inspect;

    // The active instance, or null when dialogs run for real.
    static ScriptedDialogs* active();

    // Used by the framework: records the dialog and returns the answer to give.
    bool take(ShownDialog dialog, bool defaultAnswer);
    std::optional<QString> takeFolder(const QString& offered);

private:
    ScriptedDialogs* previous_;
    QList<bool> answers_;
    QList<QString> folders_;
    QList<ShownDialog> shown_;
};

} // namespace zel
