// The main window and its dialogs, as the renderer draws them.
#include "app/Principal.h"
#include "core/Programa.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Imagenes.h"
#include "help/About.h"
#include "help/Ayuda.h"
#include "server/ConexionServidor.h"
#include "server/ConfigServidor.h"
#include "server/PaginaConfig.h"
#include "server/PaginaEstado.h"
#include "settings/Comun.h"
#include "tests/render/PaginasServidor.h"
#include "tests/render/Render.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QTemporaryDir>

namespace {

// The main window reads and writes its files in an installation folder of its own.
void instalacionPrincipal()
{
    // Static and shared by every main-window render in the process, so they all install into one
    // folder.
    static QTemporaryDir carpeta;
    QDir(carpeta.path()).mkpath(QStringLiteral("DbServer"));
    // The help pages the build lays out beside the programs, so the help window shows a real topic.
    const QDir ayuda(QDir(qEnvironmentVariable("ZEL_BIN")).filePath(QStringLiteral("AdminEmpleadosZel.help")));
    QDir(carpeta.path()).mkpath(QStringLiteral("AdminEmpleadosZel.help"));
    // Only plain files are copied; subfolders of the help folder are skipped.
    for (const QString& pagina : ayuda.entryList(QDir::Files))
        QFile::copy(ayuda.filePath(pagina), carpeta.filePath(QStringLiteral("AdminEmpleadosZel.help/") + pagina));
    zel::setExecutablePath(carpeta.filePath(QStringLiteral("AdminEmpleadosZel")));
    // Runs after the executable path and help pages are in place in the folder.
    Inicializar_Comun({});
}

zel::RemoteSession& sesion()
{
    // One session, built on first use and kept until the program ends, serves both connection
    // dialogs.
    static zel::RemoteSession s;
    return s;
}

tDatosConexion datosEjemplo()
{
    // Sample connection data; the address is written with zero-padded groups, as an operator might
    // type it.
    tDatosConexion datos;
    datos.Nombre_Usuario = QStringLiteral("Admin");
    datos.Password = QStringLiteral("zelad");
    datos.Direccion_Ip = QStringLiteral("127.000.000.001");
    datos.Puerto = 12006;
    return datos;
}

// Every picture of the image lists on one sheet, one list a row.
std::unique_ptr<QWidget> hojaImagenes()
{
    // The grid and every label are parented to the sheet, so deleting the sheet deletes them too.
    auto hoja = std::make_unique<QWidget>();
    auto* rejilla = new QGridLayout(hoja.get());
    const tListaImagenes listas[] = {tListaImagenes::Menu,        tListaImagenes::MenuHot, tListaImagenes::MenuDis,
                                     tListaImagenes::Acciones,    tListaImagenes::AccionesHot,
                                     tListaImagenes::Leds,        tListaImagenes::Usuarios};
    int fila = 0;
    // One row for each list and one column for each image index: a list of five pictures fills
    // columns 0 to 4 of its row.
    for (tListaImagenes lista : listas) {
        for (int i = 0; i < NumeroImagenes(lista); ++i) {
            auto* imagen = new QLabel(hoja.get());
            imagen->setPixmap(Imagen(lista, i));
            rejilla->addWidget(imagen, fila, i);
        }
        ++fila;
    }
    return hoja;
}

// The window with its pages shown and one of them active.
std::unique_ptr<TFormPrincipal> ventanaEnPagina(QWidget* TFormPrincipal::*pagina)
{
    // pagina is a member pointer, applied to the new window to pick which of its pages becomes
    // active.
    instalacionPrincipal();
    auto ventana = std::make_unique<TFormPrincipal>();
    // The pages are mounted and the page control shown before a page is made active, so the page
    // chosen already exists.
    ventana->Montar_Paginas();
    ventana->MainPageControl->show();
    ventana->Poner_Pagina_Activa((*ventana).*pagina);
    return ventana;
}

} // namespace

ZEL_RENDER(FormPrincipal_desconectado, [] {
    // Without Montar_Paginas, the window is drawn as constructed, with no pages mounted.
    instalacionPrincipal();
    return std::make_unique<TFormPrincipal>();
});
ZEL_RENDER(FormPrincipal_paginas, [] {
    // The same steps as ventanaEnPagina on the status page, with no page content filled in.
    instalacionPrincipal();
    auto ventana = std::make_unique<TFormPrincipal>();
    ventana->Montar_Paginas();
    ventana->MainPageControl->show();
    ventana->Poner_Pagina_Activa(ventana->tsStatus);
    return ventana;
});
// The pages with the content a connected console shows.
ZEL_RENDER(FormPrincipal_estado, [] {
    auto ventana = ventanaEnPagina(&TFormPrincipal::tsStatus);
    // The page is filled after it becomes active, with the content a connected console shows.
    LlenarPaginaEstado(*ventana->PaginaEstado);
    return ventana;
});
ZEL_RENDER(FormPrincipal_configuracion, [] {
    auto ventana = ventanaEnPagina(&TFormPrincipal::tsServer);
    LlenarPaginaConfig(*ventana->PaginaConfig);
    return ventana;
});
ZEL_RENDER(FormPrincipal_configuracion_edicion, [] {
    auto ventana = ventanaEnPagina(&TFormPrincipal::tsServer);
    LlenarPaginaConfig(*ventana->PaginaConfig);
    // Triggering the action runs it as if the user had chosen it, so the page is drawn in edit
    // mode.
    ventana->AccEditarConfig->trigger();
    return ventana;
});
ZEL_RENDER(FormConexionServidor_primera, [] {
    // Passed true with the full sample data; the next render passes false and clears the password.
    return std::make_unique<TFormConexionServidor>(sesion(), true, datosEjemplo());
});
ZEL_RENDER(FormConexionServidor, [] {
    tDatosConexion datos = datosEjemplo();
    datos.Password.clear();
    return std::make_unique<TFormConexionServidor>(sesion(), false, datos);
});
ZEL_RENDER(FormConfigServidor, [] {
    // Only the administration address is set; the other fields keep their defaults.
    tDireccionesServidor d;
    d.Direccion_Admin = QStringLiteral("192.168.001.010");
    return std::make_unique<TFormConfigServidor>(d);
});
ZEL_RENDER(AboutBox, [] { return std::make_unique<TAboutBox>(); });
ZEL_RENDER(FormAyuda, [] {
    auto ventana = std::make_unique<TFormAyuda>();
    ventana->MostrarPagina(PaginaAyuda(210));
    return ventana;
});
ZEL_RENDER(Imagenes, [] { return hojaImagenes(); });
