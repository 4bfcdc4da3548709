// The users model against the real server with a fresh demo installation:
// rights summaries and rights sets, the admin count, and the rebuild of the
// server accounts from the users table.
#include "users/CuentasUsuarios.h"
#include "tests/pages/UsuarioGuion.h"
#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "engine/TablesPassword.h"

#include <QTest>

using namespace Qt::StringLiterals;
using zeltest::ServerProcess;

namespace {

// This is the users database name as a QString, used for every database-rights call on the server.
const QString kBase = QString::fromLatin1(kBaseDatosUsuarios);

// A fresh demo installation with its server, the first administrator's
// administration session and a data session with the users table.
struct Instalacion {
    ServerProcess servidor;
    std::unique_ptr<zel::RemoteSession> admin;
    std::unique_ptr<zel::RemoteSession> datos;
    std::unique_ptr<zel::RemoteTable> usuarios;

    // The data session gets the tables password before Open. Preparar_Tabla_Usuarios then sets up
    // the computed columns that columnas_calculadas reads. The table is left closed, and each test
    // opens it when needed.
    bool preparar()
    {
        if (!servidor.layOutDemo() || !servidor.start())
            return false;
        admin = servidor.admin();
        datos = servidor.session(false, QString::fromLatin1(zel::kFirstConnectionUser),
                                 QString::fromLatin1(zel::kFirstConnectionPassword));
        datos->AddPassword(zel::tablesPassword());
        datos->Open();
        usuarios = std::make_unique<zel::RemoteTable>(*datos);
        usuarios->setDatabaseName(kBase);
        usuarios->setTableName(QStringLiteral("BdRedUsuarios"));
        Preparar_Tabla_Usuarios(*usuarios, std::make_shared<tNombresPerfiles>());
        return true;
    }

    QStringList cuentas() const
    {
        // Names are lowercased and sorted so comparisons ignore case and server order. For
        // example, "Admin" compares as "admin".
        QStringList nombres = admin->GetRemoteUserNames();
        for (QString& n : nombres)
            n = n.toLower();
        nombres.sort();
        return nombres;
    }

    // Logs in on the normal port; empty when it worked, else the error.
    QString entrar(const QString& usuario, const QString& clave) const
    {
        // Returns the engine error code as text when login fails, and an empty string when the
        // session opened and closed. Only EngineError is caught.
        auto sesion = servidor.session(false, usuario, clave);
        try {
            sesion->Open();
            sesion->Close();
            return QString();
        } catch (const zel::EngineError& e) {
            return QString::number(e.code());
        }
    }

    bool ir(const QString& usuario) const
    {
        // On success, locate moves the current record to that user, so later edits apply to it.
        return usuarios->locate(QStringLiteral("sUsuario"), {usuario});
    }
};

// How a case of the rebuild changes the table or the login first.
enum tCasoReconstruccion { cAdminSinClave, cUnicoAdminSinClave, cCuentaPropia, cNombreRepetido };

} // namespace

class TstCuentasUsuarios : public QObject {
    Q_OBJECT

private slots:
    void derechos_data()
    {
        QTest::addColumn<QString>("flags"); // A admin, C create, M modify, D delete, X aux. DBs., P print
        QTest::addColumn<QString>("resumen");
        QTest::addColumn<int>("conjunto");
        // A overrides every other flag with 127. X and P alone give 1, the same as no flag, so
        // they change the summary but not the set. For example, "CMDX" and "CMDXP" both give 15.
        QTest::newRow("administrator alone") << u"A"_s << u"Administrator (all rights granted)"_s << 127;
        QTest::newRow("administrator with everything") << u"ACMDXP"_s << u"Administrator (all rights granted)"_s << 127;
        QTest::newRow("no flag") << u""_s << u"Read"_s << 1;
        QTest::newRow("five record rights") << u"CMDXP"_s << u"All rights granted"_s << 15;
        QTest::newRow("aux. DBs. only") << u"X"_s << u"Read-Aux. DBs."_s << 1;
        QTest::newRow("create and print") << u"CP"_s << u"Read-Create-Print"_s << 3;
        QTest::newRow("modify and delete") << u"MD"_s << u"Read-Modify-Delete"_s << 13;
        QTest::newRow("all but print") << u"CMDX"_s << u"Read-Create-Modify-Delete-Aux. DBs."_s << 15;
        QTest::newRow("print only") << u"P"_s << u"Read-Print"_s << 1;
    }
    void derechos()
    {
        QFETCH(QString, flags);
        QFETCH(QString, resumen);
        QFETCH(int, conjunto);
        tDerechos d;
        // Each letter sets one right, and letters not listed stay false.
        d.Admin = flags.contains(u'A');
        d.Crear = flags.contains(u'C');
        d.Modificar = flags.contains(u'M');
        d.Eliminar = flags.contains(u'D');
        d.BdsAux = flags.contains(u'X');
        d.Imprimir = flags.contains(u'P');
        QCOMPARE(Resumen_Derechos(d), resumen);
        QCOMPARE(int(Conjunto_Derechos(d)), conjunto);
    }

    void credenciales_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("fine") << u"maria"_s << u"maria123"_s << u""_s;
        // These characters are in the server's code page, so they pass. "Año€2024" is eight
        // characters and accepted.
        QTest::newRow("accents of the code page") << QStringLiteral("Begoña") << QStringLiteral("Año€2024") << u""_s;
        // 15 characters is the limit, and 16 is rejected in the rows below.
        QTest::newRow("15 characters") << u"abcdefghijklmno"_s << u"123456789012345"_s << u""_s;
        QTest::newRow("blank name") << u"   "_s << u"x"_s << u"The user name cannot be blank."_s;
        QTest::newRow("blank password") << u"ana"_s << u""_s << u"The password cannot be blank."_s;
        QTest::newRow("name too long") << u"abcdefghijklmnop"_s << u"x"_s
                                       << u"The user name cannot be longer than 15 characters."_s;
        QTest::newRow("password too long") << u"ana"_s << u"1234567890123456"_s
                                           << u"The password cannot be longer than 15 characters."_s;
        // Ł is outside the code page, so the name is refused even though it is short.
        QTest::newRow("name outside the code page")
            << QStringLiteral("Zoë\u0141") << u"x"_s
            << u"The user name holds characters that the server cannot store; use letters, digits and the usual signs only."_s;
        QTest::newRow("password outside the code page")
            << u"ana"_s << QStringLiteral("клюк")
            << u"The password holds characters that the server cannot store; use letters, digits and the usual signs only."_s;
    }
    void credenciales()
    {
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(QString, mensaje);
        // An empty message means the pair is valid.
        QCOMPARE(Validar_Credenciales(usuario, clave), mensaje);
    }

    // The summary and profile name as the table computes them for the demo users.
    void columnas_calculadas()
    {
        Instalacion i;
        QVERIFY(i.preparar());
        i.usuarios->open();
        // lucia has no profile, so her profile column is empty while her summary shows all rights.
        const QList<std::tuple<QString, QString, QString>> esperado = {
            {u"admin"_s, u"Administrator (all rights granted)"_s, u"Administrator"_s},
            {u"jorge"_s, u"Read"_s, u"Read only"_s},
            {u"lucia"_s, u"All rights granted"_s, u""_s},
            {u"maria"_s, u"Read-Create-Modify-Print"_s, u"Personnel management"_s},
        };
        for (const auto& [usuario, resumen, perfil] : esperado) {
            QVERIFY2(i.ir(usuario), qPrintable(usuario));
            QCOMPARE(i.usuarios->fieldByName(QStringLiteral("sDerechos")).toString(), resumen);
            QCOMPARE(i.usuarios->fieldByName(QStringLiteral("sPrivilegios")).toString(), perfil);
        }
    }

    // The count is what is stored, not the record being edited.
    void contar_administradores()
    {
        Instalacion i;
        QVERIFY(i.preparar());
        i.usuarios->open();
        // Contar_Administradores reads stored records. jorge's unposted edit does not count until
        // post, after which it is 2.
        QCOMPARE(Contar_Administradores(*i.usuarios), 1);
        QVERIFY(i.ir(QStringLiteral("jorge")));
        i.usuarios->edit();
        i.usuarios->setFieldValue(QStringLiteral("fAdmin"), true);
        QCOMPARE(Contar_Administradores(*i.usuarios), 1);
        i.usuarios->post();
        QCOMPARE(Contar_Administradores(*i.usuarios), 2);
    }

    // Skipped while another client is connected; run when alone, ending with
    // one account per user, the demo users able to log in with their rights.
    void reconstruccion()
    {
        Instalacion i;
        QVERIFY(i.preparar());
        // A fresh install has only the administrator account, so maria cannot log in until the
        // rebuild.
        QCOMPARE(i.cuentas(), QStringList{u"admin"_s});
        QVERIFY(!i.entrar(QStringLiteral("maria"), QStringLiteral("maria123")).isEmpty());

        {
            // While this second client is connected, the rebuild is skipped. The accounts stay as
            // they were and the users table is left closed.
            zeltest::UsuarioGuion otro(i.servidor, {QString::fromLatin1(zel::kFirstConnectionUser),
                                                    QString::fromLatin1(zel::kFirstConnectionPassword)});
            QVERIFY(otro.abierta());
            const tResultadoSincronizacion r = Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios);
            QVERIFY(!r.ejecutada);
            QCOMPARE(i.cuentas(), QStringList{u"admin"_s});
            QVERIFY(!i.usuarios->isActive());
        }
        // The other client closes when the block ends. The test waits until only the
        // administration session is counted.
        QVERIFY(zeltest::waitUntil([&] { return i.admin->GetRemoteConnectedSessionCount() == 1; }));

        const tResultadoSincronizacion r = Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios);
        QVERIFY(r.ejecutada);
        QCOMPARE(r.guardadas.first(), QStringLiteral("admin"));
        // The server's account is "Admin" and the table's is "admin". Because names match without
        // case, nothing is removed.
        QVERIFY(r.eliminadas.isEmpty()); // "Admin" became the table's "admin"
        QCOMPARE(i.cuentas(), (QStringList{u"admin"_s, u"jorge"_s, u"lucia"_s, u"maria"_s}));
        const QList<std::tuple<QString, QString, int, bool>> demo = {
            {u"admin"_s, u"admin"_s, 127, true},
            {u"maria"_s, u"maria123"_s, 7, false},
            {u"jorge"_s, u"jorge123"_s, 1, false},
            {u"lucia"_s, u"lucia123"_s, 15, false},
        };
        for (const auto& [usuario, clave, conjunto, administrador] : demo) {
            // The database rights set must match each user's rights. Every account gets
            // kConexionesPorCuenta connections, and only admin is an administrator.
            QCOMPARE(i.admin->GetRemoteDatabaseUser(kBase, usuario), uint16_t(conjunto));
            const zel::RemoteUserInfo info = i.admin->GetRemoteUser(usuario);
            QCOMPARE(info.maxConnections, kConexionesPorCuenta);
            QCOMPARE(info.isAdmin, administrador);
            QCOMPARE(i.entrar(usuario, clave), QString());
        }
        // The first-connection password is gone; the console's session follows its account.
        QVERIFY(!i.entrar(QString::fromLatin1(zel::kFirstConnectionUser),
                          QString::fromLatin1(zel::kFirstConnectionPassword))
                     .isEmpty());
        // The console's own session now carries the table's password for admin.
        QCOMPARE(i.admin->RemotePassword, QStringLiteral("admin"));

        // In step: nothing more to do.
        QVERIFY(!Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios).ejecutada);
    }

    // Accounts without a record go, after the table's users are in place; a
    // name shared by two records gets one account.
    void sobrantes_y_repetidos()
    {
        Instalacion i;
        QVERIFY(i.preparar());
        // "antiguo" has an account and database rights but no record, so the rebuild must remove
        // both.
        i.admin->AddRemoteUser(QStringLiteral("antiguo"), QStringLiteral("x"), {}, true, 5);
        i.admin->AddRemoteDatabaseUser(kBase, QStringLiteral("antiguo"), 127);
        i.usuarios->open();
        i.usuarios->append();
        // "MARIA" differs from maria only in case, so both records share one account.
        i.usuarios->setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("MARIA"));
        i.usuarios->setFieldValue(QStringLiteral("sPassword"), QStringLiteral("otra"));
        i.usuarios->setFieldValue(QStringLiteral("sNombreCompleto"), QStringLiteral("Repetida"));
        i.usuarios->post();
        const tResultadoSincronizacion r = Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios);
        QVERIFY(r.ejecutada);
        QVERIFY(i.usuarios->isActive()); // opened by the caller, left open
        QCOMPARE(r.eliminadas, QStringList{u"antiguo"_s});
        QCOMPARE(i.cuentas(), (QStringList{u"admin"_s, u"jorge"_s, u"lucia"_s, u"maria"_s}));
        QStringList autorizadas = i.admin->GetRemoteDatabaseUserNames(kBase);
        // Four users are authorized: antiguo's rights are gone and the shared name is counted
        // once.
        QCOMPARE(autorizadas.size(), 4);
    }

    // What the rebuild never does: write an administrator without a password
    // (its account stays), remove the account the console is logged in with,
    // or count a name shared by two records twice (which would rebuild at
    // every connection). A new user makes the counts differ each time.
    void cuentas_protegidas_data()
    {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QStringList>("rechazadas");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QStringList>("cuentas");
        const QStringList demo = {u"admin"_s, u"jorge"_s, u"lucia"_s, u"maria"_s};
        // jorge is made administrator without a password. He is refused, and his account stays a
        // non-administrator with his old password. The new user is still created.
        QTest::newRow("administrator without a password")
            << int(cAdminSinClave) << QStringList{u"jorge"_s} << false << demo + QStringList{u"nuevo"_s};
        // Blanking the only administrator's password makes the rebuild throw, so the accounts stay
        // exactly the demo ones.
        QTest::newRow("the only administrator without a password")
            << int(cUnicoAdminSinClave) << QStringList() << true << demo;
        // The console's own account, which has no record, survives with its rights.
        QTest::newRow("logged-in account without a user")
            << int(cCuentaPropia) << QStringList() << false
            << QStringList{u"admin"_s, u"consola"_s, u"jorge"_s, u"lucia"_s, u"maria"_s, u"nuevo"_s};
        QTest::newRow("a name shared by two records")
            << int(cNombreRepetido) << QStringList() << false << demo + QStringList{u"nuevo"_s};
    }
    void cuentas_protegidas()
    {
        QFETCH(int, caso);
        QFETCH(QStringList, rechazadas);
        QFETCH(bool, error);
        QFETCH(QStringList, cuentas);
        Instalacion i;
        QVERIFY(i.preparar());
        // A first rebuild brings the accounts in step, so the case's change is what makes the next
        // rebuild run.
        QVERIFY(Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios).ejecutada);
        i.usuarios->open();
        // A failed QVERIFY inside this lambda returns from the lambda only. The failure is still
        // recorded.
        auto poner = [&](const QString& usuario, const QString& campo, const QVariant& valor) {
            QVERIFY(i.ir(usuario));
            i.usuarios->edit();
            i.usuarios->setFieldValue(campo, valor);
            i.usuarios->post();
        };
        auto anadir = [&](const QString& usuario, const QString& clave) {
            i.usuarios->append();
            i.usuarios->setFieldValue(QStringLiteral("sUsuario"), usuario);
            i.usuarios->setFieldValue(QStringLiteral("sPassword"), clave);
            i.usuarios->setFieldValue(QStringLiteral("sNombreCompleto"), usuario);
            i.usuarios->post();
        };
        switch (caso) {
        case cAdminSinClave:
            poner(u"jorge"_s, u"fAdmin"_s, true);
            poner(u"jorge"_s, u"sPassword"_s, QString());
            break;
        case cUnicoAdminSinClave:
            // Two spaces count as a blank password.
            poner(u"admin"_s, u"sPassword"_s, u"  "_s);
            break;
        case cCuentaPropia:
            i.admin->AddRemoteUser(u"consola"_s, u"consola-1"_s, QString(), true, 5);
            i.admin->AddRemoteDatabaseUser(kBase, u"consola"_s, 127);
            // The console logs in again as consola, so that account becomes the logged-in one.
            i.admin->Close();
            i.admin->RemoteUser = u"consola"_s;
            i.admin->RemotePassword = u"consola-1"_s;
            i.admin->Open();
            break;
        case cNombreRepetido:
            anadir(u"MARIA"_s, u"otra"_s);
            break;
        }
        anadir(u"nuevo"_s, u"nuevo-1"_s);

        if (error) {
            // This is the only administrator without a password, so the rebuild refuses the whole
            // operation instead of writing it.
            QVERIFY_THROWS_EXCEPTION(zel::EngineError, Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios));
        } else {
            const tResultadoSincronizacion r = Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios);
            QVERIFY(r.ejecutada);
            QCOMPARE(r.rechazadas, rechazadas);
            // A refused user must not appear among the saved ones.
            QVERIFY(!r.guardadas.contains(u"jorge"_s) || rechazadas.isEmpty());
            QCOMPARE(i.entrar(u"nuevo"_s, u"nuevo-1"_s), QString());
            // In step now: the next connection leaves the accounts alone.
            QVERIFY(!Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios).ejecutada);
        }
        // The accounts are compared in both branches, so the error case also proves the server was
        // left unchanged.
        QCOMPARE(i.cuentas(), cuentas);
        // The refused administrators log in as before.
        QCOMPARE(i.entrar(u"jorge"_s, u"jorge123"_s), QString());
        QCOMPARE(i.entrar(u"admin"_s, u"admin"_s), QString());
        QCOMPARE(i.admin->GetRemoteUser(u"jorge"_s).isAdmin, false);
        // consola keeps the full set of 127 it was given before the rebuild.
        if (caso == cCuentaPropia)
            QCOMPARE(i.admin->GetRemoteDatabaseUser(kBase, u"consola"_s), uint16_t(127));
    }

    // A users table without an administrator leaves the server as it is.
    void sin_administrador()
    {
        Instalacion i;
        QVERIFY(i.preparar());
        i.usuarios->open();
        QVERIFY(i.ir(QStringLiteral("admin")));
        i.usuarios->edit();
        // With no administrator left in the table, the rebuild throws. The server keeps its single
        // account, and the first-connection login still works.
        i.usuarios->setFieldValue(QStringLiteral("fAdmin"), false);
        i.usuarios->post();
        QVERIFY_THROWS_EXCEPTION(zel::EngineError,
                                 Sincronizar_Usuarios_Servidor(*i.admin, *i.datos, *i.usuarios));
        QCOMPARE(i.cuentas(), QStringList{u"admin"_s});
        QCOMPARE(i.entrar(QString::fromLatin1(zel::kFirstConnectionUser),
                          QString::fromLatin1(zel::kFirstConnectionPassword)),
                 QString());
    }
};

// No widget is shown here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TstCuentasUsuarios)
#include "tst_cuentas_usuarios.moc"
