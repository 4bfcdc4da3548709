// The message dialog: captions, layout, buttons, keys and beeps.
#include "framework/Colores.h"
#include "framework/FormAvisos.h"
#include "framework/Fuentes.h"
#include "framework/Graficos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Halves x as a double before passing it to Redondear, so an odd difference is not cut down the
// way integer division would cut it; for example, 7 becomes 3.5 before rounding.
int mitad(int x)
{
    return Redondear(x / 2.0);
}

// Bold 12-pixel Arial, the same font that fuenteMensaje checks on the label. disposicion uses
// these metrics to predict the label's line height and width.
QFontMetrics medidasMensaje()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    return QFontMetrics(f);
}

// A single paragraph with no \r, long enough to need wrapping in the "long wraps at 500" row.
const QString kLargo = QStringLiteral(
    "The connection to the database server cannot be established due to one of these reasons: the server is not "
    "running, the server is not active, or the address or the port of the connection is not correct.");

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name, which reads them with QFETCH.
class TstAvisos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PonerEstiloActivo(true);
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
        // Every pixel expectation below depends on Arial resolving to this font. A failure in
        // initTestCase stops the whole run before any test slot executes.
        QVERIFY(QFontInfo(QFont(QStringLiteral("Arial"))).family().contains(QStringLiteral("Liberation Sans")));
    }

    void tituloAviso_data()
    {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("esperado");
        // An empty title takes the kind's own caption, and a given title always wins. Kind 9 lies
        // outside the named kinds and still falls back to "Error".
        QTest::newRow("error") << QString() << int(avError) << "Error";
        QTest::newRow("information") << QString() << int(avInformacion) << "Information";
        QTest::newRow("warning") << QString() << int(avAdvertencia) << "Warning";
        QTest::newRow("confirmation") << QString() << int(avConfirmacion) << "Confirmation";
        QTest::newRow("own caption") << "Delete record" << int(avConfirmacion) << "Delete record";
        QTest::newRow("outside the kinds") << QString() << 9 << "Error";
    }
    void tituloAviso()
    {
        QFETCH(QString, titulo);
        QFETCH(int, tipo);
        QFETCH(QString, esperado);
        // The free function and the window title of a created dialog must give the same caption.
        QCOMPARE(TituloAviso(titulo, tTipoAviso(tipo)), esperado);
        auto form = TFormAvisos::Crear(titulo, QStringLiteral("Text"), false, tTipoAviso(tipo), baAceptar);
        QCOMPARE(form->windowTitle(), esperado);
    }

    void disposicion_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("centrado");
        QTest::addColumn<bool>("envuelto");
        QTest::addColumn<int>("lineas");
        // A line count of -1 means the count is not compared, because only the wrapped row uses
        // it. Lines are split by \r, and only the single-line rows expect centred text.
        QTest::newRow("short one line") << "Short text" << true << false << 1;
        QTest::newRow("short with a return") << "Short\rtext" << false << false << 2;
        QTest::newRow("blank line") << "First\r\rThird" << false << false << 3;
        QTest::newRow("long wraps at 500") << kLargo << false << true << -1;
        QTest::newRow("many lines") << "1\r2\r3\r4\r5\r6\r7\r8" << false << false << 8;
        QTest::newRow("empty") << QString() << true << false << 1;
        QTest::newRow("markup stays text") << "<b>bold</b>" << true << false << 1;
    }
    void disposicion()
    {
        QFETCH(QString, texto);
        QFETCH(bool, centrado);
        QFETCH(bool, envuelto);
        QFETCH(int, lineas);
        auto form = TFormAvisos::Crear(QString(), texto, false, avInformacion, baAceptar);
        const QFontMetrics m = medidasMensaje();
        QLabel* lbl = form->LblMensaje;
        QCOMPARE(lbl->text(), texto);
        QCOMPARE(lbl->textFormat(), Qt::PlainText);
        QCOMPARE(form->alturaUnaLinea(), m.height());
        QCOMPARE(bool(lbl->alignment() & Qt::AlignHCenter), centrado);
        QCOMPARE(lbl->wordWrap(), envuelto);

        // The label's height must be an exact multiple of the line height, so the quotient n is
        // the number of lines; for example, three lines of height h give 3h.
        const int n = lbl->height() / m.height();
        QCOMPARE(lbl->height() % m.height(), 0);
        if (lineas > 0)
            QCOMPARE(n, lineas);
        if (envuelto) {
            QVERIFY(n > 1);
            QVERIFY(lbl->width() <= 500);
            QVERIFY(lbl->width() > 200);
        } else {
            // An unwrapped label is exactly as wide as its widest \r-separated line. Empty text is
            // measured as one space, so the label never has zero width.
            int natural = 0;
            for (const QString& l : QString(texto).split(QLatin1Char('\r')))
                natural = std::max(natural, m.horizontalAdvance(l));
            QCOMPARE(lbl->width(), texto.isEmpty() ? m.horizontalAdvance(QStringLiteral(" ")) : natural);
        }
        // Window size from the label.
        QCOMPARE(form->width(), std::max(lbl->width(), 200) + 38 + 60);
        QCOMPARE(form->height(), std::max(48 + lbl->height() + 80, 150));
        QCOMPARE(form->PnlBotones->height(), 48);
        // The message area fills the window above the 48-pixel button panel.
        QCOMPARE(form->PanelDatos->height(), form->height() - 48);
        // Label and icon positions inside the message area.
        const int altoPanel = form->PanelDatos->height(), anchoPanel = form->PanelDatos->width();
        // The label is centred in the message area, then moved up 4 and right by a net 16 pixels
        // (20 − 4).
        QCOMPARE(lbl->y(), mitad(altoPanel - lbl->height()) - 4);
        QCOMPARE(lbl->x(), mitad(anchoPanel - lbl->width()) + 20 - 4);
        QCOMPARE(form->ImgIcono->size(), QSize(38, 38));
        // The 38-pixel icon sits 10 pixels to the left of the label.
        QCOMPARE(form->ImgIcono->x(), lbl->x() - 38 - 10);
        // With several lines the icon lines up with the label's top. With one line it is centred
        // vertically, using the same −4 offset as the label.
        if (n > 1)
            QCOMPARE(form->ImgIcono->y(), lbl->y());
        else
            QCOMPARE(form->ImgIcono->y(), mitad(altoPanel - 38) - 4);
    }

    void anchoCorto()
    {
        auto form = TFormAvisos::Crear(QString(), QStringLiteral("Done."), false, avInformacion, baAceptar);
        // "Done." is narrower than 200 and has a single line, so the floors give (200 + 38 + 60) ×
        // 150 = 298 × 150.
        QCOMPARE(form->size(), QSize(298, 150));
    }

    void fuenteMensaje()
    {
        auto form = TFormAvisos::Crear(QString(), QStringLiteral("Text"), false, avError, baAceptar);
        const QFont f = form->LblMensaje->font();
        QVERIFY(f.bold());
        QCOMPARE(f.pixelSize(), 12);
        QCOMPARE(form->LblMensaje->palette().color(QPalette::WindowText), ColorDiseno(ColorResaltado));
        // The dialog's own font is 11 pixels, while the message label uses 12 pixels and bold.
        QCOMPARE(form->font().pixelSize(), 11);
    }

    void botones_data()
    {
        QTest::addColumn<int>("botones");
        QTest::addColumn<bool>("segundo");
        QTest::addColumn<QString>("primero");
        QTest::addColumn<QString>("segundoTexto");
        QTest::addColumn<bool>("segundoVisible");
        QTest::addColumn<bool>("defectoSegundo");
        // The Yes and No captions start with a space, and & marks the mnemonic letter. The segundo
        // flag makes the second button the default, and the accept-only row hides the second
        // button.
        QTest::newRow("yes/no, default yes") << int(baSiNo) << false << " &Yes" << " &No" << true << false;
        QTest::newRow("yes/no, default no") << int(baSiNo) << true << " &Yes" << " &No" << true << true;
        QTest::newRow("accept/cancel") << int(baAceptarCancelar) << false << "&Accept" << "&Cancel" << true << false;
        QTest::newRow("accept/cancel, default cancel")
            << int(baAceptarCancelar) << true << "&Accept" << "&Cancel" << true << true;
        QTest::newRow("accept only") << int(baAceptar) << false << "&Accept" << QString() << false << false;
    }
    void botones()
    {
        QFETCH(int, botones);
        QFETCH(bool, segundo);
        QFETCH(QString, primero);
        QFETCH(QString, segundoTexto);
        QFETCH(bool, segundoVisible);
        QFETCH(bool, defectoSegundo);
        auto form = TFormAvisos::Crear(QString(), QStringLiteral("Question?"), segundo, avConfirmacion,
                                       tBotonesAviso(botones));
        QPushButton* a = form->BtnAceptar;
        QPushButton* c = form->BtnCancelar;
        QCOMPARE(a->text(), primero);
        QCOMPARE(c->isVisibleTo(form.get()), segundoVisible);
        if (segundoVisible)
            QCOMPARE(c->text(), segundoTexto);
        QCOMPARE(a->isDefault(), !defectoSegundo);
        QCOMPARE(c->isDefault(), defectoSegundo);
        // Both buttons are 100 × 30 and sit 9 pixels below the top of their panel.
        QCOMPARE(a->size(), QSize(100, 30));
        QCOMPARE(a->y(), 9);
        const int ancho = form->PnlBotones->width();
        if (segundoVisible) {
            // Two buttons with a 40-pixel gap span 240 pixels, so the pair is centred as one block
            // and the second starts 140 pixels after the first. A lone button is centred on its
            // own 100 pixels.
            QCOMPARE(a->x(), mitad(ancho - 240));
            QCOMPARE(c->x(), a->x() + 140);
        } else {
            QCOMPARE(a->x(), mitad(ancho - 100));
        }
        // The second button carries an icon even when it is hidden.
        QVERIFY(!a->icon().isNull());
        QVERIFY(!c->icon().isNull());
    }

    void iconos()
    {
        // The loop runs through every integer value between avError and avConfirmacion. Each icon
        // must be 38 × 38 and its image must differ from the icon of each lower value.
        for (int t = avError; t <= avConfirmacion; ++t) {
            const QPixmap p = IconoAviso(tTipoAviso(t));
            QCOMPARE(p.size(), QSize(38, 38));
            for (int u = 0; u < t; ++u)
                QVERIFY(p.toImage() != IconoAviso(tTipoAviso(u)).toImage());
        }
    }

    // The real dialog, answered with the keyboard, the mouse and the close box.
    void teclas_data()
    {
        QTest::addColumn<int>("botones");
        QTest::addColumn<bool>("segundo");
        QTest::addColumn<QString>("accion");
        QTest::addColumn<bool>("esperado");
        // Escape answers No on every Yes/No or Accept/Cancel dialog, whichever button is the
        // default, but answers Yes on an accept-only dialog. The close box answers No even on an
        // accept-only dialog.
        QTest::newRow("yes/no default yes: Enter") << int(baSiNo) << false << "enter" << true;
        QTest::newRow("yes/no default no: Enter") << int(baSiNo) << true << "enter" << false;
        QTest::newRow("yes/no default no: Escape") << int(baSiNo) << true << "escape" << false;
        QTest::newRow("yes/no default yes: Escape") << int(baSiNo) << false << "escape" << false;
        QTest::newRow("yes/no default no: close box") << int(baSiNo) << true << "close" << false;
        QTest::newRow("yes/no default no: click Yes") << int(baSiNo) << true << "click first" << true;
        QTest::newRow("yes/no default yes: click No") << int(baSiNo) << false << "click second" << false;
        QTest::newRow("yes/no default no: Alt+Y") << int(baSiNo) << true << "alt+y" << true;
        QTest::newRow("accept/cancel: Escape") << int(baAceptarCancelar) << false << "escape" << false;
        QTest::newRow("accept only: Enter") << int(baAceptar) << false << "enter" << true;
        QTest::newRow("accept only: Escape") << int(baAceptar) << false << "escape" << true;
        QTest::newRow("accept only: close box") << int(baAceptar) << false << "close" << false;
    }
    void teclas()
    {
        QFETCH(int, botones);
        QFETCH(bool, segundo);
        QFETCH(QString, accion);
        QFETCH(bool, esperado);
        bool visto = false;
        // EjecutarAviso blocks in the dialog's own event loop, so this zero-delay timer fires
        // while the dialog is showing. A failed check inside the lambda returns only from the
        // lambda, which is why visto is checked afterwards.
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<TFormAvisos*>(QApplication::activeModalWidget());
            QVERIFY(form);
            // The global FormAvisos points at the dialog while it runs and is null again once
            // EjecutarAviso returns.
            QCOMPARE(FormAvisos, form);
            visto = true;
            QVERIFY(QTest::qWaitForWindowActive(form));
            QWidget* foco = form->focusWidget();
            // The default button must already hold the keyboard focus when the dialog becomes
            // active.
            QCOMPARE(foco, segundo ? form->BtnCancelar : form->BtnAceptar);
            if (accion == QLatin1String("enter"))
                QTest::keyClick(foco, Qt::Key_Return);
            else if (accion == QLatin1String("escape"))
                QTest::keyClick(foco, Qt::Key_Escape);
            else if (accion == QLatin1String("alt+y"))
                QTest::keyClick(form->windowHandle(), Qt::Key_Y, Qt::AltModifier); // through the shortcut map
            else if (accion == QLatin1String("close"))
                form->close();
            else if (accion == QLatin1String("click first"))
                QTest::mouseClick(form->BtnAceptar, Qt::LeftButton);
            else if (accion == QLatin1String("click second"))
                QTest::mouseClick(form->BtnCancelar, Qt::LeftButton);
            // A mnemonic clicks after a short animation; a failed check must not hang the test.
            (void)QTest::qWaitFor([form] { return !form->isVisible(); }, 1000);
            // If the dialog is still visible after a second, a queued reject lets EjecutarAviso
            // return, so the test fails on its comparisons instead of waiting forever.
            if (form->isVisible())
                QTimer::singleShot(0, form, &QDialog::reject);
        });
        const bool respuesta = TFormAvisos::EjecutarAviso(QString(), QStringLiteral("Go on?"), segundo,
                                                          avConfirmacion, tBotonesAviso(botones));
        QVERIFY(visto);
        QCOMPARE(respuesta, esperado);
        QCOMPARE(FormAvisos, nullptr);
    }

    void colocacion()
    {
        QTimer::singleShot(0, this, [&] {
            QWidget* form = QApplication::activeModalWidget();
            QVERIFY(form);
            const QRect monitor = form->screen()->geometry();
            // Expects the dialog to be centred on its own screen, using integer division.
            QCOMPARE(form->pos(), QPoint(monitor.left() + (monitor.width() - form->width()) / 2,
                                         monitor.top() + (monitor.height() - form->height()) / 2));
            form->close();
        });
        MostrarAviso(QString(), QStringLiteral("Centred"), avInformacion);
    }

    void pitidos_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("pitido");
        // Error and warning dialogs beep; information and confirmation dialogs do not.
        QTest::newRow("error") << int(avError) << true;
        QTest::newRow("information") << int(avInformacion) << false;
        QTest::newRow("warning") << int(avAdvertencia) << true;
        QTest::newRow("confirmation") << int(avConfirmacion) << false;
    }
    void pitidos()
    {
        QFETCH(int, tipo);
        QFETCH(bool, pitido);
        // While guion exists, the dialogs that are opened are recorded in it, and the checks below
        // read that record.
        zel::ScriptedDialogs guion;
        MostrarAviso(QString(), QStringLiteral("Notice"), tTipoAviso(tipo));
        PreguntarAviso(QString(), QStringLiteral("Question"), true, tTipoAviso(tipo), baSiNo);
        QCOMPARE(guion.count(), 2);
        QCOMPARE(guion.shown()[0].beep, pitido);
        QCOMPARE(guion.shown()[1].beep, pitido);
        QCOMPARE(SonidoAviso(tTipoAviso(tipo)), pitido);
    }

    // Notices from code without windows reach the dialog and can be scripted.
    void guion()
    {
        zel::ScriptedDialogs guion;
        // Queued answers are used in order by the questions. MostrarAviso consumes none, so true
        // answers the first PreguntarAviso and false answers the second.
        guion.answerNext(true);
        guion.answerNext(false);
        int inspeccionados = 0;
        // The inspect callback runs for every recorded dialog, notices included, which gives five
        // calls.
        guion.inspect = [&](TFormAvisos& form) {
            ++inspeccionados;
            QVERIFY(form.LblMensaje->width() > 0);
        };
        MostrarAviso(QString(), QStringLiteral("Saved"), avInformacion);
        QVERIFY(PreguntarAviso(QStringLiteral("Warning"), QStringLiteral("Continue?"), false, avConfirmacion, baSiNo));
        QVERIFY(!PreguntarAviso(QString(), QStringLiteral("Really?"), true, avConfirmacion, baSiNo));
        // With no answer queued the default button answers.
        QVERIFY(!PreguntarAviso(QString(), QStringLiteral("Default no"), true, avConfirmacion, baSiNo));
        QVERIFY(PreguntarAviso(QString(), QStringLiteral("Default yes"), false, avConfirmacion, baSiNo));
        QCOMPARE(inspeccionados, 5);
        QCOMPARE(guion.count(), 5);
        const zel::ShownDialog& aviso = guion.shown()[0];
        QCOMPARE(aviso.window, zel::ShownDialog::Notice);
        // An empty caption is recorded as the kind's default caption, and a notice always records
        // the Accept button set.
        QCOMPARE(aviso.caption, QStringLiteral("Information"));
        QCOMPARE(aviso.text, QStringLiteral("Saved"));
        QCOMPARE(aviso.kind, avInformacion);
        QCOMPARE(aviso.buttons, baAceptar);
        QCOMPARE(guion.shown()[1].caption, QStringLiteral("Warning"));
        QCOMPARE(guion.shown()[1].window, zel::ShownDialog::Question);
        // defaultSecond records the segundo argument of each question.
        QVERIFY(guion.shown()[2].defaultSecond);
        QVERIFY(!guion.shown()[4].defaultSecond);
    }

    void preguntasDeRegistro_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        // "-" is a row marker that selects ConfirmarCancelarCambios. Any other name goes to
        // ConfirmarBorrarRegistro, and a non-empty name is appended in quotes after a blank line.
        QTest::newRow("cancel changes") << "-" << "Cancel modifications"
                                        << "Do you want to CANCEL the modifications made to this record?";
        QTest::newRow("delete, no name") << QString() << "Delete record" << "Do you want to DELETE this record?";
        QTest::newRow("delete, named") << "Admin" << "Delete record"
                                       << "Do you want to DELETE this record?\r\r\"Admin\"";
    }
    void preguntasDeRegistro()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        zel::ScriptedDialogs guion;
        guion.answerNext(true);
        // The first call consumes the queued true. The second call has no answer queued, so the
        // default button answers, and both questions default to No.
        QVERIFY(nombre == QLatin1String("-") ? ConfirmarCancelarCambios() : ConfirmarBorrarRegistro(nombre));
        // Unanswered, they default to No.
        QVERIFY(!(nombre == QLatin1String("-") ? ConfirmarCancelarCambios() : ConfirmarBorrarRegistro(nombre)));
        const zel::ShownDialog& d = guion.shown()[0];
        QCOMPARE(d.caption, titulo);
        QCOMPARE(d.text, texto);
        QCOMPARE(d.kind, avConfirmacion);
        QCOMPARE(d.buttons, baSiNo);
        QVERIFY(d.defaultSecond);
    }
};

// QTEST_MAIN creates the application and runs the class. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstAvisos)
#include "tst_avisos.moc"
