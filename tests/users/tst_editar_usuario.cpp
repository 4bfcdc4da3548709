// The user editor driven with key presses and clicks, against the real server:
// the refusals that keep the user list usable, the rights and areas rules,
// the fixed address, and the server account kept in step with the record.
#include "tests/users/Escena.h"

#include "core/Avisos.h"

#include <QLabel>
#include <QTextEdit>

#include <optional>

using namespace Qt::StringLiterals;
using zeltest::Escena;

namespace {

const QString kUltimoAdmin = u"This is the last administrator user.\r\rCurrent operation cannot be accomplished "
                             "because at least there must be one user with administrator rights."_s;
const QString kTodasAreas = u"This user has been granted access to all the information about employees"_s;

const QStringList kBasicas = {u"chbAccesoInfoGeneral"_s,   u"chbAccesoTitulaciones"_s, u"chbAccesoCursos"_s,
                              u"chbAccesoCertificados"_s,  u"chbAccesoConocimientos"_s, u"chbAccesoExperiencia"_s,
                              u"chbAccesoAusencias"_s,     u"chbAccesoRetrasos"_s,      u"chbAccesoHorasExtras"_s};

// What goes wrong at the first OK of a save.
enum tFallo { fNinguno, fEstadoServidor, fSinAutorizacion };
// What is changed before leaving, and how the dialog is left.
enum tCambio { cNada, cNombre, cNotas, cDerecho };
enum tSalida { sCancelar, sEscape, sCierre };

// While it lives the server cannot store any change: its state file is a
// link into a folder that does not exist.
class EstadoBloqueado {
public:
    explicit EstadoBloqueado(const zeltest::ServerProcess& servidor)
        : ruta_(servidor.statePath()), aparte_(ruta_ + u".aparte"_s)
    {
        puesto_ = QFile::rename(ruta_, aparte_) && QFile::link(u"/sin-carpeta-zel/estado"_s, ruta_);
    }
    ~EstadoBloqueado()
    {
        QFile::remove(ruta_);
        QFile::rename(aparte_, ruta_);
    }
    bool puesto() const { return puesto_; }

private:
    QString ruta_;
    QString aparte_;
    bool puesto_ = false;
};

// Fills in a new user and saves it.
void rellenar(TFormEditarUsuario* d, const QString& usuario, const QString& clave)
{
    zeltest::escribir(d->edUsuario, usuario);
    zeltest::escribir(d->edPassword, clave);
    zeltest::escribir(d->edNombre, u"Usuario de prueba"_s);
}

} // namespace

class TstEditarUsuario : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    std::unique_ptr<Escena> e;

private slots:
    void initTestCase() { zeltest::PrepararFramework(carpeta); }

    // Each test gets a fresh installation: the tests change users and accounts.
    void init()
    {
        e = std::make_unique<Escena>();
        QVERIFY(e->preparar());
    }
    void cleanup() { e.reset(); }

    // The only administrator can neither lose the right nor be deleted.
    void ultimo_administrador()
    {
        zel::ScriptedDialogs guion;
        QVERIFY(e->ir(u"admin"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            QCOMPARE(d->windowTitle(), u"Edit user"_s);
            QCOMPARE(d->Administradores(), 1);
            QVERIFY(!d->BtnAceptar->isEnabled());
            zeltest::clic(d->chbAdmin);
            QVERIFY(d->BtnAceptar->isEnabled());
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            QCOMPARE(guion.last().text, kUltimoAdmin);
            QCOMPARE(guion.last().kind, avError);
            QVERIFY(d->isVisible());
            QCOMPARE(e->usuarios->state(), zel::DatasetState::Edit);
            guion.answerNext(true); // cancel the modifications
            QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
        });
        QCOMPARE(guion.last().text, u"Do you want to CANCEL the modifications made to this record?"_s);
        QCOMPARE(e->usuarios->state(), zel::DatasetState::Browse);
        QVERIFY(e->usuarios->fieldByName(u"fAdmin"_s).toBool());

        guion.clear();
        e->editar("AccEliminarUsr", [&](TFormEditarUsuario* d) {
            QCOMPARE(d->windowTitle(), u"Delete user"_s);
            QVERIFY(d->BtnAceptar->isEnabled());
            QVERIFY(!d->PanelDatos->isEnabled());
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text, kUltimoAdmin);
        QVERIFY(e->ir(u"admin"_s));
        QCOMPARE(e->pagina->PanelNumUsuarios->text(), u"4"_s);
    }

    // With two administrators the logged-in one (named in another case) keeps
    // the right; the count is the stored one, taken at opening.
    void usuario_conectado_y_cuenta_guardada()
    {
        zel::ScriptedDialogs guion;
        e->entrarAdmin(u"ADMIN"_s, u"admin"_s);
        QVERIFY(e->ir(u"jorge"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            zeltest::clic(d->chbAdmin);
            QCOMPARE(guion.last().text, kTodasAreas);
            QCOMPARE(zeltest::areasMarcadas(d).size(), 20);
            for (QCheckBox* c : {d->chbCrear, d->chbModificar, d->chbEliminar, d->chbBdsAux, d->chbImprimir}) {
                QVERIFY(c->isChecked());
                QVERIFY(!c->isEnabled());
            }
            QVERIFY(e->usuarios->fieldByName(u"fImportar"_s).toBool());
            QVERIFY(e->usuarios->fieldByName(u"fExportar"_s).toBool());
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QCOMPARE(guion.count(), 1); // the areas message, once
        QCOMPARE(e->admin->GetRemoteDatabaseUser(u"EmpleadosZELMU"_s, u"jorge"_s), uint16_t(127));
        QVERIFY(e->admin->GetRemoteUser(u"jorge"_s).isAdmin);

        guion.clear();
        QVERIFY(e->ir(u"admin"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            QCOMPARE(d->Administradores(), 2);
            zeltest::clic(d->chbAdmin);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            QCOMPARE(guion.last().text, u"The administrator rights cannot be removed from the user currently "
                                        "connected to the server."_s);
            QVERIFY(d->isVisible());
            guion.answerNext(true);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        e->editar("AccEliminarUsr", [&](TFormEditarUsuario* d) { QTest::mouseClick(d->BtnAceptar, Qt::LeftButton); });
        QCOMPARE(guion.last().text, u"The user currently connected to the server cannot be deleted."_s);
        QVERIFY(e->ir(u"admin"_s));

        // Two stored administrators, jorge and admin: jorge loses the right,
        // and then the count says jorge was not the last one.
        QVERIFY(e->ir(u"jorge"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            zeltest::clic(d->chbAdmin);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QVERIFY(!e->usuarios->fieldByName(u"fAdmin"_s).toBool());
        QCOMPARE(e->usuarios->fieldByName(u"sDerechos"_s).toString(), u"All rights granted"_s);
        QCOMPARE(e->admin->GetRemoteDatabaseUser(u"EmpleadosZELMU"_s, u"jorge"_s), uint16_t(15));
        QVERIFY(!e->admin->GetRemoteUser(u"jorge"_s).isAdmin);
    }

    // Create and modify rights; auxiliary databases follow them.
    void derechos_derivados()
    {
        zel::ScriptedDialogs guion;
        QVERIFY(e->ir(u"lucia"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            QVERIFY(d->chbBdsAux->isChecked());
            QVERIFY(d->chbBdsAux->isEnabled());
            zeltest::clic(d->chbModificar);
            QVERIFY(!d->chbBdsAux->isChecked());
            QVERIFY(!d->chbBdsAux->isEnabled());
            zeltest::clic(d->chbModificar);
            QVERIFY(d->chbBdsAux->isEnabled());
            QVERIFY(!d->chbBdsAux->isChecked());
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QCOMPARE(guion.count(), 0);
        QCOMPARE(e->usuarios->fieldByName(u"sDerechos"_s).toString(), u"Read-Create-Modify-Delete-Print"_s);
    }

    // A profile copies its rights and sets the areas; a click on a right afterwards
    // leaves the user without a profile.
    void perfiles()
    {
        zel::ScriptedDialogs guion;
        QVERIFY(e->ir(u"jorge"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            QCOMPARE(d->luPrivilegios->currentText(), u"Read only"_s);
            zeltest::elegirPerfil(d, u"Personnel management"_s);
            QCOMPARE(d->luPrivilegios->currentText(), u"Personnel management"_s);
            QVERIFY(d->chbCrear->isChecked());
            QVERIFY(d->chbModificar->isChecked());
            QVERIFY(!d->chbEliminar->isChecked());
            QVERIFY(d->chbImprimir->isChecked());
            QCOMPARE(zeltest::areasMarcadas(d), kBasicas);
            QCOMPARE(guion.count(), 0);
            zeltest::clic(d->chbEliminar);
            QCOMPARE(d->luPrivilegios->currentIndex(), -1);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QVERIFY(e->usuarios->fieldByName(u"pPrivilegios"_s).isNull());
        QCOMPARE(e->usuarios->fieldByName(u"sPrivilegios"_s).toString(), QString());
        QCOMPARE(e->usuarios->fieldByName(u"sDerechos"_s).toString(), u"Read-Create-Modify-Delete-Print"_s);
        QCOMPARE(e->admin->GetRemoteDatabaseUser(u"EmpleadosZELMU"_s, u"jorge"_s), uint16_t(15));

        // The administrators' profile: all areas, one message, and the profile kept.
        QVERIFY(e->ir(u"maria"_s));
        guion.clear();
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            zeltest::elegirPerfil(d, u"Administrator"_s);
            QVERIFY(d->chbAdmin->isChecked());
            QCOMPARE(zeltest::areasMarcadas(d).size(), 20);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text, kTodasAreas);
        QCOMPARE(e->usuarios->fieldByName(u"sPrivilegios"_s).toString(), u"Administrator"_s);
        QVERIFY(e->admin->GetRemoteUser(u"maria"_s).isAdmin);
    }

    // A profile deleted after the list was filled: the choice is reported as a
    // database error and leaves the rights and the record as they were.
    void perfil_desaparecido()
    {
        zel::ScriptedDialogs guion;
        QVERIFY(e->ir(u"jorge"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            const bool crear = d->chbCrear->isChecked();
            const bool eliminar = d->chbEliminar->isChecked();
            const QStringList areas = zeltest::areasMarcadas(d);
            QVERIFY(e->privilegios->locate(u"sPerfil"_s, {u"Administrator"_s}));
            e->privilegios->deleteRecord();
            zeltest::elegirPerfil(d, u"Administrator"_s);
            QCOMPARE(guion.count(), 1);
            QCOMPARE(guion.last().kind, avError);
            QVERIFY2(guion.last().text.endsWith(u"profile not found"_s), qPrintable(guion.last().text));
            QVERIFY(!d->chbAdmin->isChecked());
            QCOMPARE(d->chbCrear->isChecked(), crear);
            QCOMPARE(d->chbEliminar->isChecked(), eliminar);
            QVERIFY(d->chbEliminar->isEnabled());
            QCOMPARE(zeltest::areasMarcadas(d), areas);
            QVERIFY(!e->usuarios->fieldByName(u"fAdmin"_s).toBool());
            d->done(QDialog::Rejected);
        });
    }

    // A new user: basic areas, the address saved as typed, an account that logs
    // in with its rights set; deleted, it cannot log in any more.
    void crear_y_eliminar()
    {
        zel::ScriptedDialogs guion;
        e->editar("AccAnadirUsr", [&](TFormEditarUsuario* d) {
            QCOMPARE(d->windowTitle(), u"Create user"_s);
            QCOMPARE(zeltest::areasMarcadas(d), kBasicas);
            QVERIFY(!d->BtnAceptar->isEnabled());
            rellenar(d, u"pedro"_s, u"pedro-1"_s);
            QVERIFY(d->BtnAceptar->isEnabled());
            zeltest::clic(d->chbCrear);
            zeltest::clic(d->chbConexionFija);
            QVERIFY(!d->edIp->isReadOnly());
            // "." at the start of a group is dropped; elsewhere it moves to the next group.
            d->edIp->setFocus();
            d->edIp->home(false);
            QTest::keyClicks(d->edIp, u".192..168.1.20"_s);
            QCOMPARE(d->edIp->displayText(), u"192.168.1  .20 "_s);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QCOMPARE(guion.count(), 0);
        QVERIFY(e->ir(u"pedro"_s));
        QCOMPARE(e->usuarios->fieldByName(u"sIpConexion"_s).toString(), u"192.168.1  .20 "_s);
        QCOMPARE(e->usuarios->fieldByName(u"sDerechos"_s).toString(), u"Read-Create"_s);
        QCOMPARE(e->pagina->PanelNumUsuarios->text(), u"5"_s);
        QCOMPARE(e->admin->GetRemoteDatabaseUser(u"EmpleadosZELMU"_s, u"pedro"_s), uint16_t(3));
        QCOMPARE(e->admin->GetRemoteUser(u"pedro"_s).maxConnections, uint16_t(100));
        QCOMPARE(e->entrar(u"pedro"_s, u"pedro-1"_s), QString());

        // Editing pads the address.
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            QVERIFY(!d->edUsuario->isEnabled() || d->edUsuario->isReadOnly());
            zeltest::escribir(d->edNombre, u"Pedro Gil"_s);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QCOMPARE(e->usuarios->fieldByName(u"sIpConexion"_s).toString(), u"192.168.001.020"_s);

        // Delete: No keeps everything, Yes removes record and account.
        guion.answerNext(false);
        e->editar("AccEliminarUsr", [&](TFormEditarUsuario* d) { QTest::mouseClick(d->BtnAceptar, Qt::LeftButton); });
        QCOMPARE(guion.last().text, u"Do you want to DELETE this record?\r\r\"pedro\""_s);
        QVERIFY(e->ir(u"pedro"_s));
        guion.answerNext(true);
        e->editar("AccEliminarUsr", [&](TFormEditarUsuario* d) { QTest::mouseClick(d->BtnAceptar, Qt::LeftButton); });
        QVERIFY(!e->ir(u"pedro"_s));
        QCOMPARE(e->pagina->PanelNumUsuarios->text(), u"4"_s);
        QVERIFY(!e->admin->GetRemoteUserNames().contains(u"pedro"_s));
        QVERIFY(!e->entrar(u"pedro"_s, u"pedro-1"_s).isEmpty());
    }

    // Refusals before anything is saved or sent, and a server that refuses the account.
    void entradas_rechazadas()
    {
        zel::ScriptedDialogs guion;
        e->editar("AccAnadirUsr", [&](TFormEditarUsuario* d) {
            rellenar(d, u"sinip"_s, u"x1"_s);
            zeltest::clic(d->chbConexionFija);
            d->edIp->setFocus();
            d->edIp->home(false);
            QTest::keyClicks(d->edIp, u"10.1..7"_s); // third group left blank
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            QCOMPARE(guion.last().kind, avAdvertencia);
            QCOMPARE(guion.last().text, u"If you want this user to always connect from the same computer, you must "
                                        "enter the IP address of this computer."_s);
            QCOMPARE(e->usuarios->state(), zel::DatasetState::Insert);
            zeltest::clic(d->chbConexionFija);

            // A password outside the code page never reaches the server.
            zeltest::escribir(d->edPassword, QString());
            for (QChar letra : u"\u043a\u043b\u044e\u0447"_s)
                QTest::sendKeyEvent(QTest::Click, d->edPassword, Qt::Key_unknown, QString(letra), Qt::NoModifier);
            QCOMPARE(d->edPassword->text().size(), 4);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            QCOMPARE(guion.last().kind, avError);
            QVERIFY(guion.last().text.startsWith(u"The password holds characters"_s));
            QCOMPARE(e->usuarios->state(), zel::DatasetState::Insert);

            // A name the table already has: refused before anything is written.
            zeltest::escribir(d->edUsuario, u"MARIA"_s);
            zeltest::escribir(d->edPassword, u"x1"_s);
            const int antes = zeltest::Errores(guion);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            QCOMPARE(zeltest::Errores(guion), antes + 1);
            QVERIFY(d->isVisible());
            QCOMPARE(e->usuarios->state(), zel::DatasetState::Insert);
            guion.answerNext(true); // cancel the modifications
            QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
        });
        QCOMPARE(e->usuarios->recordCount(), 4);
        QVERIFY(!e->ir(u"MARIA"_s));
        // The account of maria is untouched.
        QCOMPARE(e->entrar(u"maria"_s, u"maria123"_s), QString());
    }

    // A save refused, by the dialog before anything is written or by the
    // server after the record is saved, keeps the dialog open with every edit;
    // what is typed afterwards is saved by the next OK, which succeeds once
    // the cause is gone. The same name is never saved twice.
    void guardar_tras_un_rechazo_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("usuario"); // the user edited, or the name typed for a new one
        QTest::addColumn<int>("fallo");
        QTest::addColumn<QString>("aviso");   // the refusal's text; empty: the server's error, or none
        QTest::addColumn<int>("registros");   // records stored after the first OK
        QTest::addColumn<QString>("otroNombre");
        const QString repetido = u"There is already a user named \"MARIA\" (user names do not tell capitals from "
                                 "small letters).\r\rPlease, choose another user name."_s;
        const QString cuenta = u"The server already has an account named \"CONSOLA\" that belongs to no user of "
                               "this list.\r\rPlease, choose another user name."_s;
        QTest::newRow("new user named as a stored one in capitals")
            << int(meCrear) << u"MARIA"_s << int(fNinguno) << repetido << 4 << u"marta"_s;
        QTest::newRow("new user named as a server account without a user")
            << int(meCrear) << u"CONSOLA"_s << int(fNinguno) << cuenta << 4 << u"marta"_s;
        QTest::newRow("new user the server cannot store")
            << int(meCrear) << u"pedro"_s << int(fEstadoServidor) << QString() << 5 << QString();
        QTest::newRow("edit the server cannot store")
            << int(meEditar) << u"jorge"_s << int(fEstadoServidor) << QString() << 4 << QString();
        QTest::newRow("edit of a user whose authorisation is missing")
            << int(meEditar) << u"jorge"_s << int(fSinAutorizacion) << QString() << 4 << QString();
    }
    void guardar_tras_un_rechazo()
    {
        QFETCH(int, modo);
        QFETCH(QString, usuario);
        QFETCH(int, fallo);
        QFETCH(QString, aviso);
        QFETCH(int, registros);
        QFETCH(QString, otroNombre);
        const bool crear = modo == meCrear;
        const QString clave = crear ? u"clave-1"_s : usuario + u"123"_s;
        const bool rechazado = fallo == fEstadoServidor || !aviso.isEmpty();
        if (fallo == fSinAutorizacion)
            e->admin->DeleteRemoteDatabaseUser(u"EmpleadosZELMU"_s, usuario);
        if (!crear)
            QVERIFY(e->ir(usuario));
        zel::ScriptedDialogs guion;
        std::optional<EstadoBloqueado> bloqueo;
        e->editar(crear ? "AccAnadirUsr" : "AccEditarUsr", [&](TFormEditarUsuario* d) {
            if (crear)
                rellenar(d, usuario, clave);
            zeltest::clic(d->chbCrear);
            if (fallo == fEstadoServidor) {
                bloqueo.emplace(e->servidor);
                QVERIFY(bloqueo->puesto());
            }
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            QCOMPARE(d->isVisible(), rechazado);
            QCOMPARE(zeltest::Errores(guion), rechazado ? 1 : 0);
            if (!aviso.isEmpty())
                QCOMPARE(guion.last().text, aviso);
            QCOMPARE(e->usuarios->recordCount(), registros);
            if (!rechazado)
                return;
            QCOMPARE(e->usuarios->state(), registros > 4 || !crear ? zel::DatasetState::Edit
                                                                   : zel::DatasetState::Insert);
            // Once saved, the new user's name stays.
            QCOMPARE(d->edUsuario->isReadOnly(), !crear || registros > 4);
            bloqueo.reset();
            if (!otroNombre.isEmpty())
                zeltest::escribir(d->edUsuario, otroNombre);
            d->mNotas->setFocus();
            QTest::keyClicks(d->mNotas, u"Tras el rechazo"_s);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        const QString guardado = otroNombre.isEmpty() ? usuario : otroNombre;
        QCOMPARE(e->usuarios->state(), zel::DatasetState::Browse);
        QCOMPARE(e->usuarios->recordCount(), crear ? 5 : 4);
        QVERIFY(e->ir(guardado));
        QCOMPARE(e->usuarios->fieldByName(u"mNotas"_s).toString().contains(u"Tras el rechazo"_s), rechazado);
        QVERIFY(e->usuarios->fieldByName(u"fCrear"_s).toBool());
        QCOMPARE(e->admin->GetRemoteDatabaseUser(u"EmpleadosZELMU"_s, guardado), uint16_t(3));
        QCOMPARE(e->entrar(guardado, clave), QString());
        // A refused name's owner keeps its account.
        QCOMPARE(e->entrar(u"maria"_s, u"maria123"_s), QString());
        QVERIFY(e->admin->GetRemoteUserNames().contains(u"consola"_s));
    }

    // Cancelling: no question without changes; after any change Cancel, Esc
    // and the close box ask first: No keeps every edit, Yes drops them all.
    void cerrar_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("cambio");
        QTest::addColumn<int>("salida");
        QTest::newRow("edit, nothing changed, Cancel") << int(meEditar) << int(cNada) << int(sCancelar);
        QTest::newRow("edit, a right ticked, Esc") << int(meEditar) << int(cDerecho) << int(sEscape);
        QTest::newRow("new user, nothing typed, Cancel") << int(meCrear) << int(cNada) << int(sCancelar);
        QTest::newRow("new user, name typed, Cancel") << int(meCrear) << int(cNombre) << int(sCancelar);
        QTest::newRow("new user, notes typed, Esc") << int(meCrear) << int(cNotas) << int(sEscape);
        QTest::newRow("new user, a right ticked, close box") << int(meCrear) << int(cDerecho) << int(sCierre);
    }
    void cerrar()
    {
        QFETCH(int, modo);
        QFETCH(int, cambio);
        QFETCH(int, salida);
        const bool crear = modo == meCrear;
        zel::ScriptedDialogs guion;
        QVERIFY(e->ir(u"maria"_s));
        const bool imprimir = e->usuarios->fieldByName(u"fImprimir"_s).toBool();
        auto salir = [salida](TFormEditarUsuario* d) {
            if (salida == sCancelar)
                QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
            else if (salida == sEscape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        };
        e->editar(crear ? "AccAnadirUsr" : "AccEditarUsr", [&](TFormEditarUsuario* d) {
            QCOMPARE(d->focusWidget(), crear ? d->edUsuario : d->edPassword);
            if (cambio == cNombre)
                QTest::keyClicks(d->edUsuario, u"pedro"_s);
            else if (cambio == cNotas)
                QTest::keyClicks(d->mNotas, u"Nuevo"_s);
            else if (cambio == cDerecho)
                zeltest::clic(d->chbImprimir);
            if (cambio != cNada) {
                guion.answerNext(false);
                salir(d);
                QCOMPARE(guion.count(), 1);
                QCOMPARE(guion.last().text, u"Do you want to CANCEL the modifications made to this record?"_s);
                QVERIFY(d->isVisible());
                QCOMPARE(d->edUsuario->text(), cambio == cNombre ? u"pedro"_s : crear ? QString() : u"maria"_s);
                QCOMPARE(d->chbImprimir->isChecked(), (cambio == cDerecho) != (!crear && imprimir));
                guion.answerNext(true);
            }
            salir(d);
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(guion.count(), cambio == cNada ? 0 : 2);
        QCOMPARE(e->usuarios->state(), zel::DatasetState::Browse);
        QCOMPARE(e->usuarios->recordCount(), 4);
        QVERIFY(e->ir(u"maria"_s));
        QCOMPARE(e->usuarios->fieldByName(u"fImprimir"_s).toBool(), imprimir);
    }

    // A disabled OK says which required fields are blank; Enter then leaves
    // the dialog open, and filling them in enables OK.
    void aceptar_pide_lo_que_falta()
    {
        zel::ScriptedDialogs guion;
        const auto rotulo = [](const QLabel* l) { return l->text().remove(QLatin1Char('&')); };
        e->editar("AccAnadirUsr", [&](TFormEditarUsuario* d) {
            QVERIFY(!d->BtnAceptar->isEnabled());
            QCOMPARE(d->BtnAceptar->toolTip(), u"Fill in first: %1, %2, %3"_s.arg(
                                                   rotulo(d->LblUsuario), rotulo(d->LblPassword), rotulo(d->LblNombre)));
            zeltest::escribir(d->edUsuario, u"pedro"_s);
            zeltest::escribir(d->edPassword, u"pedro-1"_s);
            QVERIFY(!d->BtnAceptar->isEnabled());
            QCOMPARE(d->BtnAceptar->toolTip(), u"Fill in first: %1"_s.arg(rotulo(d->LblNombre)));
            QTest::keyClick(d->edPassword, Qt::Key_Return);
            QVERIFY(d->isVisible());
            zeltest::escribir(d->edNombre, u"Pedro Gil"_s);
            QVERIFY(d->BtnAceptar->isEnabled());
            QVERIFY(d->BtnAceptar->toolTip().isEmpty());
            // A password of blanks is no password.
            zeltest::escribir(d->edPassword, u"   "_s);
            QVERIFY(!d->BtnAceptar->isEnabled());
            QCOMPARE(d->BtnAceptar->toolTip(), u"Fill in first: %1"_s.arg(rotulo(d->LblPassword)));
            QTest::keyClick(d->edPassword, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY(d->isVisible());
            d->done(QDialog::Rejected);
        });
        QCOMPARE(guion.count(), 0);
        QVERIFY(!e->ir(u"pedro"_s));

        QVERIFY(e->ir(u"lucia"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            QVERIFY(!d->BtnAceptar->isEnabled());
            QCOMPARE(d->BtnAceptar->toolTip(), u"Nothing has been changed yet"_s);
            zeltest::escribir(d->edNombre, QString());
            QCOMPARE(d->BtnAceptar->toolTip(), u"Fill in first: %1"_s.arg(rotulo(d->LblNombre)));
            QTest::keyClick(d->edNombre, Qt::Key_Return);
            QVERIFY(d->isVisible());
            d->done(QDialog::Rejected);
        });
        QVERIFY(!e->usuarios->fieldByName(u"sNombreCompleto"_s).toString().isEmpty());
    }

    // Enter and the keypad's Enter save from any box.
    void aceptar_con_enter_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("modificadores");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void aceptar_con_enter()
    {
        QFETCH(int, tecla);
        QFETCH(int, modificadores);
        zel::ScriptedDialogs guion;
        QVERIFY(e->ir(u"lucia"_s));
        e->editar("AccEditarUsr", [&](TFormEditarUsuario* d) {
            zeltest::escribir(d->edNombre, u"Lucia Pardo"_s);
            QTest::keyClick(d->edNombre, Qt::Key(tecla), Qt::KeyboardModifiers(modificadores));
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(guion.count(), 0);
        QCOMPARE(e->usuarios->fieldByName(u"sNombreCompleto"_s).toString(), u"Lucia Pardo"_s);
    }
};

QTEST_MAIN(TstEditarUsuario)
#include "tst_editar_usuario.moc"
