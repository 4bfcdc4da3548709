#pragma once
// The users page on its own window against the real server with a fresh demo
// installation whose accounts were rebuilt from the users table: the test
// plays the main window's part (sessions, tables and their events).

#include "users/CuentasUsuarios.h"
#include "users/EditarUsuario.h"
#include "users/PaginaUsuarios.h"
#include "tests/mainwindow/Consola.h"
#include "tests/pages/Escenario.h"
#include "tests/server/ServerProcess.h"

#include "engine/EngineError.h"
#include "engine/TablesPassword.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace zeltest {

using namespace Qt::StringLiterals;

struct Escena {
    ServerProcess servidor;
    std::unique_ptr<zel::RemoteSession> admin;
    std::unique_ptr<zel::RemoteSession> datos;
    std::unique_ptr<zel::RemoteTable> usuarios;
    std::unique_ptr<zel::RemoteTable> privilegios;
    std::unique_ptr<TPaginaUsuarios> pagina;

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
        privilegios = std::make_unique<zel::RemoteTable>(*datos);
        for (zel::RemoteTable* t : {usuarios.get(), privilegios.get()})
            t->setDatabaseName(QString::fromLatin1(kBaseDatosUsuarios));
        usuarios->setTableName(u"BdRedUsuarios"_s);
        privilegios->setTableName(u"BdRedPrivilegios"_s);
        tEnlaceUsuarios enlace;
        enlace.SesionAdmin = admin.get();
        enlace.TblUsuarios = usuarios.get();
        enlace.TblPrivilegios = privilegios.get();
        pagina = std::make_unique<TPaginaUsuarios>(std::move(enlace));
        TPaginaUsuarios* p = pagina.get();
        usuarios->setAfterOpen([p](zel::Dataset&) { p->Actualizar_Num_Usuarios(); });
        usuarios->setAfterPost([p](zel::Dataset&) { p->Actualizar_Num_Usuarios(); });
        usuarios->setAfterDelete([p](zel::Dataset&) { p->Actualizar_Num_Usuarios(); });
        usuarios->setAfterScroll([p](zel::Dataset&) { p->Despues_Desplazar_Usuarios(); });
        // The accounts of the demo users, as after the console's first connection;
        // then the console logs in with an administrator account of its own, so
        // that no user of the table is the logged-in one.
        if (!Sincronizar_Usuarios_Servidor(*admin, *datos, *usuarios).ejecutada)
            return false;
        admin->AddRemoteUser(u"consola"_s, u"consola-1"_s, QString(), true, 5);
        entrarAdmin(u"consola"_s, u"consola-1"_s);
        pagina->resize(989, 420);
        pagina->show();
        if (!QTest::qWaitForWindowExposed(pagina.get()))
            return false;
        usuarios->open();
        privilegios->open();
        return true;
    }

    // The administration session logs in again with another account.
    void entrarAdmin(const QString& usuario, const QString& clave)
    {
        admin->Close();
        admin->RemoteUser = usuario;
        admin->RemotePassword = clave;
        admin->Open();
    }

    QAction* accion(const char* nombre) const { return pagina->findChild<QAction*>(QLatin1String(nombre)); }

    bool ir(const QString& usuario) const { return usuarios->locate(u"sUsuario"_s, {usuario}); }

    // Opens the editor with the action and runs hacer on it while it is shown.
    void editar(const char* accionNombre, std::function<void(TFormEditarUsuario*)> hacer)
    {
        bool abierto = false;
        alAbrirse<TFormEditarUsuario>([&abierto, hacer](TFormEditarUsuario* d) {
            abierto = true;
            QPointer<TFormEditarUsuario> vivo = d;
            hacer(d);
            // A failed check leaves the dialog as it was: close it without questions.
            if (vivo && vivo->isVisible() && QTest::currentTestFailed())
                vivo->done(QDialog::Rejected);
        });
        accion(accionNombre)->trigger();
        QVERIFY2(abierto, accionNombre);
    }

    // Logs in on the normal port as an application user: empty when it worked.
    QString entrar(const QString& usuario, const QString& clave) const
    {
        QString err;
        const int codigo = runZeltool({u"user"_s, u"--address"_s, u"127.0.0.1"_s, u"--port"_s,
                                       QString::number(servidor.mainPort()), u"--user"_s, usuario, u"--password"_s,
                                       clave, u"--hold"_s, u"0"_s},
                                      nullptr, &err);
        return codigo == 0 ? QString() : err.trimmed();
    }
};

inline void clic(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}

// Chooses a profile from the open list with the keyboard.
inline void elegirPerfil(TFormEditarUsuario* d, const QString& perfil)
{
    QComboBox* lista = d->luPrivilegios;
    lista->setFocus();
    QTest::keyClick(lista, Qt::Key_F4);
    QAbstractItemView* vista = lista->view();
    const int destino = lista->findText(perfil);
    for (int i = 0; i <= lista->count() && vista->currentIndex().row() != destino; ++i)
        QTest::keyClick(vista, vista->currentIndex().row() < destino ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(vista, Qt::Key_Return);
}

inline QStringList areasMarcadas(const TFormEditarUsuario* d)
{
    QStringList marcadas;
    for (const QCheckBox* c : d->chbAccesos)
        if (c->isChecked())
            marcadas << c->objectName();
    return marcadas;
}

} // namespace zeltest
