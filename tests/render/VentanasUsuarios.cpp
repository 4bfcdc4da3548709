// The users page and the user editor with the demo data, as the renderer draws
// them: the console logged in to a real server on loopback.
#include "app/Principal.h"
#include "core/Programa.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "settings/Comun.h"
#include "tests/render/Render.h"
#include "tests/server/ServerProcess.h"
#include "users/EditarUsuario.h"
#include "users/PaginaUsuarios.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// A demo installation with its server and the console connected to it. The
// server goes with this object, after the window.
class tConsolaConectada : public QObject {
public:
    // Members are destroyed in reverse order of declaration, so declaring the server first is what
    // makes it go after the window.
    zeltest::ServerProcess servidor;
    std::unique_ptr<TFormPrincipal> ventana;

    // Returns false if the demo cannot be laid out or the server cannot start; otherwise true only
    // when the users table is open and positioned on usuario's record.
    bool preparar(const QString& usuario)
    {
        if (!servidor.layOutDemo() || !servidor.start())
            return false;
        // The executable path points into the server's folder before Inicializar_Comun runs and
        // before the window is built.
        zel::setExecutablePath(QDir(servidor.root()).filePath(QStringLiteral("AdminEmpleadosZel")));
        Inicializar_Comun({});
        ventana = std::make_unique<TFormPrincipal>();
        zel::RemoteSession& admin = ventana->SesionAdmin();
        // Every connection field of the window's own admin session is set before Open, with the
        // first-connection user and password and encryption on.
        admin.RemoteAddress = QStringLiteral("127.0.0.1");
        admin.RemotePort = servidor.adminPort();
        admin.RemoteUser = QString::fromLatin1(zel::kFirstConnectionUser);
        admin.RemotePassword = QString::fromLatin1(zel::kFirstConnectionPassword);
        admin.RemoteEncryption = true;
        admin.Open();
        // The user name is copied into the window before the title update and the after-connect
        // step that follow.
        ventana->Datos_Conexion.Nombre_Usuario = admin.RemoteUser;
        ventana->MainPageControl->show();
        ventana->Actualizar_Titulo();
        ventana->Despues_Conectar();
        ventana->Poner_Pagina_Activa(ventana->tsUsuarios);
        ventana->Entrar_Pagina_Usuarios();
        // locate leaves the users table on the requested record; the page and any editor built
        // later use the table in that state.
        return ventana->TblUsuarios().isActive() &&
               ventana->TblUsuarios().locate(QStringLiteral("sUsuario"), {usuario});
    }
};

// Prepares a connected console, then builds an editor dialog from the window's session and tables.
// It returns nullptr if preparation fails.
std::unique_ptr<QWidget> editor(tModoEditor modo, const QString& usuario,
                                const std::function<void(zel::RemoteTable&)>& rellenar = {})
{
    auto consola = std::make_unique<tConsolaConectada>();
    if (!consola->preparar(usuario))
        return nullptr;
    tContextoEditor contexto;
    contexto.SesionAdmin = &consola->ventana->SesionAdmin();
    contexto.TblUsuarios = &consola->ventana->TblUsuarios();
    contexto.TblPrivilegios = &consola->ventana->TblPrivilegios();
    // meCrear takes the add action's icon, meEditar the edit action's, and any other mode the
    // delete action's.
    QAction* accion = modo == meCrear    ? consola->ventana->AccAnadirUsr
                      : modo == meEditar ? consola->ventana->AccEditarUsr
                                         : consola->ventana->AccEliminarUsr;
    contexto.Icono = accion->icon();
    TPaginaUsuarios* pagina = consola->ventana->PaginaUsuarios;
    // The lambda keeps a raw pointer to the page; that page stays alive because the console, and
    // with it the window, becomes a child of the dialog.
    contexto.Etiqueta = [pagina](const QString& campo) { return pagina->Etiqueta(campo); };
    auto dialogo = std::make_unique<TFormEditarUsuario>(modo, contexto);
    // Runs after the dialog is built, so these field values reach the table only after the editor
    // exists.
    if (rellenar)
        rellenar(consola->ventana->TblUsuarios());
    // After release, the dialog owns the console as its QObject child. Deleting the dialog deletes
    // the console, which destroys the window and then the server.
    consola.release()->setParent(dialogo.get());
    return dialogo;
}

} // namespace

ZEL_RENDER(FormPrincipal_usuarios, []() -> std::unique_ptr<QWidget> {
    auto consola = std::make_unique<tConsolaConectada>();
    if (!consola->preparar(QStringLiteral("maria")))
        return nullptr;
    // The window leaves the console first, and then the console becomes its child. Deleting the
    // window deletes the console, whose ventana is already empty, and that stops the server.
    std::unique_ptr<QWidget> ventana(consola->ventana.release());
    consola.release()->setParent(ventana.get());
    return ventana;
});
ZEL_RENDER(FormEditarUsuario_crear, []() -> std::unique_ptr<QWidget> {
    // The new record as the administrator has started filling it in.
    return editor(meCrear, QStringLiteral("admin"), [](zel::RemoteTable& tabla) {
        tabla.setFieldValue(QStringLiteral("sUsuario"), QStringLiteral("pedro"));
        tabla.setFieldValue(QStringLiteral("sPassword"), QStringLiteral("pedro2024"));
        tabla.setFieldValue(QStringLiteral("sNombreCompleto"), QStringLiteral("Pedro S\u00e1nchez Molina"));
        tabla.setFieldValue(QStringLiteral("mNotas"), QStringLiteral("Payroll manager since March."));
        tabla.setFieldValue(QStringLiteral("fCrear"), true);
    });
});
// The edit and delete renders show different demo users, located by name in preparar.
ZEL_RENDER(FormEditarUsuario_editar, []() -> std::unique_ptr<QWidget> { return editor(meEditar, QStringLiteral("maria")); });
ZEL_RENDER(FormEditarUsuario_eliminar, []() -> std::unique_ptr<QWidget> {
    return editor(meEliminar, QStringLiteral("lucia"));
});
