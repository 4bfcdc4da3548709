// The archive engine's disk prompt, error report and message processing go
// through the console's dialogs once the console has installed its hooks.
#include "app/GanchosArchivo.h"
#include "archive/EngineHooks.h"
#include "framework/ScriptedDialogs.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TstGanchosArchivo : public QObject {
    Q_OBJECT

private slots:
    // Installs the hooks once for the whole run, so every test below reaches the engine's entry
    // points with the console's dialogs already behind them.
    void initTestCase() { InstalarGanchosArchivo(); }

    void peticionDeDiscoConAceptarYCancelar()
    {
        // The same check runs for an accepted and a cancelled prompt; each pass makes a fresh
        // script, so count() starts at zero and the scripted answer must come back unchanged.
        for (const bool respuesta : {true, false}) {
            zel::ScriptedDialogs guion;
            guion.answerNext(respuesta);
            QCOMPARE(zel::archive::askForDisk(u"Insert disk 2"_s), respuesta);
            QCOMPARE(guion.count(), 1);
            QCOMPARE(guion.last().window, zel::ShownDialog::PlainQuestion);
            QCOMPARE(guion.last().buttons, baAceptarCancelar);
            QCOMPARE(guion.last().text, u"Insert disk 2"_s);
        }
    }

    void informeDeErrorConIconoDeError()
    {
        zel::ScriptedDialogs guion;
        // No answer is scripted here, because the report is a plain message and not a question.
        zel::archive::showErrorDialog(u"Cannot read archive"_s);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().window, zel::ShownDialog::PlainMessage);
        QCOMPARE(guion.last().kind, avError);
        QCOMPARE(guion.last().text, u"Cannot read archive"_s);
    }

    void procesarMensajesAtiendeLosPendientes()
    {
        bool atendido = false;
        // A zero-delay single shot fires only when events are processed, so the flag being set
        // proves processPendingMessages ran the event loop.
        QTimer::singleShot(0, this, [&] { atendido = true; });
        zel::archive::processPendingMessages();
        QVERIFY(atendido);
    }
};

QTEST_MAIN(TstGanchosArchivo)
#include "tst_ganchos_archivo.moc"
