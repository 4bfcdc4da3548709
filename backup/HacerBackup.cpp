/*
 * Makes a backup of the data folder. AccBackupExecute first uses Servidor_Libre to check that no
 * other session is connected. It then stops the server with Parar_Servidor, opens a
 * RemoteOperationReport for the audit trail and runs TFormHacerBackup modally. On success it
 * stores the backup date, and it reactivates the server it stopped however it exits. The dialog
 * settles a destination folder and a file name taken from today's date. Ejecutar_Backup then
 * drives the archive engine in a retry loop, while Ocupado keeps the dialog from closing.
 */
#include "backup/HacerBackup.h"

#include "backup/core/NombreBackup.h"
#include "backup/core/ProcedimientoBackup.h"
#include "core/Avisos.h"
#include "core/Fechas.h"
#include "core/Ficheros.h"
#include "core/Rutas.h"
#include "engine/remote/OperationReport.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Acciones.h"
#include "framework/Carpetas.h"
#include "framework/Colores.h"
#include "framework/Controles.h"
#include "framework/Cursor.h"
#include "framework/DialogosSistema.h"
#include "framework/Excepcion.h"
#include "framework/Fuentes.h"
#include "framework/Hints.h"
#include "framework/Imagenes.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"
#include "structure/FicherosObsoletos.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>

namespace {

// Archives written to a floppy drive are cut into volumes of this size.
constexpr int kTamanoDisquete = 1440000;

// A folder on the first or second floppy drive, as the administrator writes it ("A:\", "b:/copias").
bool Es_Disquete(const QString& carpeta)
{
    // Trimming and upper-casing let " a:/copias" and "B:" match; "C:\datos" and a single character
    // do not.
    const QString texto = carpeta.trimmed().toUpper();
    return texto.size() >= 2 && (texto[0] == u'A' || texto[0] == u'B') && texto[1] == u':';
}

} // namespace

QString Texto_Sin_Conexion()
{
    return QStringLiteral("To perform this operation a connection to the server must be established, and then the "
                          "server must be deactivated to avoid other users connections while the operation is "
                          "running.\r\rRemember that after deactivating the server all established connections will "
                          "be logged off.");
}

bool Servidor_Libre(const tEnlaceBackup& enlace)
{
    // Without an open administration session the connected sessions cannot be counted, so the
    // server is not treated as free.
    if (!enlace.SesionAdmin || !enlace.SesionAdmin->Active())
        return false;
    const int32_t conectadas = enlace.SesionAdmin->GetRemoteConnectedSessionCount();
    // Zero or a negative count means no session is connected at all.
    if (conectadas <= 0)
        return true;
    // One session may be the console's own: only then is it closed, and counted again.
    if (conectadas > 1 || !enlace.Cerrar_Sesion_Datos || !enlace.Cerrar_Sesion_Datos())
        return false;
    // The count is read again, so a closing callback that returns true still has to leave the
    // server with no session.
    return enlace.SesionAdmin->GetRemoteConnectedSessionCount() <= 0;
}

bool Parar_Servidor(const tEnlaceBackup& enlace)
{
    // An inactive server needs no stopping; the false result tells the caller nothing was stopped.
    if (!enlace.Servidor_Activo())
        return false;
    enlace.AccDesactivar->trigger();
    // The action reports its own failure; the data must not be touched then.
    if (enlace.Servidor_Activo())
        throw tErrorBaseDatos(QStringLiteral("The server could not be deactivated"));
    return true;
}

void Registrar_Fallo_Anotacion(const zel::EngineError& error)
{
    const QString mensaje = QStringLiteral("The operation could not be noted in the server's audit trail");
    // The error is classified under the message and logged, then the global exception state is
    // cleared so that no pending error is left behind by the failed audit note.
    ExcepcionGlobal()->Clasificar(error, mensaje);
    GrabarLog(mensaje);
    ExcepcionGlobal()->Limpiar();
}

TFormHacerBackup::TFormHacerBackup(QWidget* parent) : tFormBackup(parent)
{
    setObjectName(QStringLiteral("FormHacerBackup"));
    setWindowTitle(QStringLiteral("Realizar una copia de seguridad"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kAncho, kAlto);

    constexpr int kAltoBotones = 44;
    constexpr int kAltoProgreso = 52;
    // With kAlto 301 the data panel is 301 - 44 - 52 = 205 pixels high, the progress panel starts
    // at 205 and the buttons at 257.
    const int altoDatos = kAlto - kAltoBotones - kAltoProgreso;
    PanelDatos = Panel(QStringLiteral("PanelDatos"), this, QRect(0, 0, kAncho, altoDatos));
    GroupBox1 = new QGroupBox(QStringLiteral(" \u00daltima copia de seguridad "), PanelDatos);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(10, 8, kAncho - 20, 56);
    LblFechaUltBackup = new QLabel(GroupBox1);
    LblFechaUltBackup->setObjectName(QStringLiteral("LblFechaUltBackup"));
    LblFechaUltBackup->setGeometry(14, 24, kAncho - 48, 22);

    gbDirectorio = new QGroupBox(QStringLiteral(" Directorio destino "), PanelDatos);
    gbDirectorio->setObjectName(QStringLiteral("gbDirectorio"));
    // The folder group fills the data panel below the last-backup group: 205 - 80 = 125 pixels
    // high.
    gbDirectorio->setGeometry(10, 72, kAncho - 20, altoDatos - 80);
    Label1 = new QLabel(QStringLiteral("&Seleccione el directorio donde desea guardar una copia de seguridad de los "
                                       "datos del programa:"),
                        gbDirectorio);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(14, 22, kAncho - 48, 36);
    edDirBackup = new QLineEdit(gbDirectorio);
    edDirBackup->setObjectName(QStringLiteral("edDirBackup"));
    edDirBackup->setGeometry(14, 64, kAncho - 150, 24);
    Label1->setBuddy(edDirBackup);
    BtnDirBackup = new QToolButton(gbDirectorio);
    BtnDirBackup->setObjectName(QStringLiteral("BtnDirBackup"));
    BtnDirBackup->setText(QStringLiteral("&Buscar"));
    BtnDirBackup->setAutoRaise(true);
    BtnDirBackup->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnDirBackup->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BtnDirBackup->setGeometry(kAncho - 128, 62, 96, 28);

    Panel2 = Panel(QStringLiteral("Panel2"), this, QRect(0, altoDatos, kAncho, kAltoProgreso));
    LblNombreFich = new QLabel(Panel2);
    LblNombreFich->setObjectName(QStringLiteral("LblNombreFich"));
    LblNombreFich->setGeometry(14, 4, kAncho - 28, 20);
    ProgressBar = new QProgressBar(Panel2);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setGeometry(14, 26, kAncho - 28, 18);

    Panel3 = Panel(QStringLiteral("Panel3"), this, QRect(0, kAlto - kAltoBotones, kAncho, kAltoBotones));
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), Panel3);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BtnAceptar->setDefault(true);
    // Stays disabled until the folder field has text; Actualizar_Boton_Aceptar keeps it in step
    // with the field.
    BtnAceptar->setEnabled(false);
    PonerHint(BtnAceptar, QStringLiteral("Hacer la copia|Hacer la copia de seguridad de los datos"));
    BtnAceptar->setGeometry(kAncho - 240, 7, 110, 30);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), Panel3);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BtnCancelar->setAutoDefault(false);
    BtnCancelar->setGeometry(kAncho - 120, 7, 110, 30);

    MiBackup = new TBackupFile(this);
    MiBackup->setObjectName(QStringLiteral("MiBackup"));
    // The engine's fixed settings come from Preparar_Motor_Backup; the volume size is set per run
    // in Ejecutar_Backup.
    Preparar_Motor_Backup(*MiBackup);
    MiBackup->setOnProgress([this](QObject*, const QString&, TPercentage percent, bool&) {
        // The engine's percentage goes straight to the bar, whose range is 0 to 100; the last
        // argument is left untouched.
        ProgressBar->setValue(percent);
    });
    // The engine's message, with the file or the archive it concerns.
    MiBackup->setOnError([this](QObject*, int error, const QString& texto) {
        QString detalle;
        // A read failure names the data file being read, when the engine reports one. Write and
        // overwrite failures name the archive. Any other error shows the engine's text alone.
        if (error == TBackupFile::ErrReadFile && !MiBackup->CurrentFile().isEmpty())
            detalle = MiBackup->CurrentFile();
        else if (error == TBackupFile::ErrWriteArchive || error == TBackupFile::ErrOverwrite)
            detalle = Fichero_Backup;
        zel::showPlainError(detalle.isEmpty() ? texto : texto + QStringLiteral("\r\r") + detalle);
    });

    connect(edDirBackup, &QLineEdit::textChanged, this, &TFormHacerBackup::Actualizar_Boton_Aceptar);
    Elegir_Con_Doble_Clic(edDirBackup);
    connect(BtnDirBackup, &QToolButton::clicked, this,
            [this] { EjecutarProtegido(this, [this] { BtnDirBackupClick(); }); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { EjecutarProtegido(this, [this] { BtnAceptarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormHacerBackup::reject);

    // FormCreate.
    ponerContextoAyuda(530);
    PonerHint(BtnDirBackup, QStringLiteral("Select a folder"));
    ColorearControles(PanelDatos, 1);
    PrepararControles(PanelDatos);
    Construir();
}

void TFormHacerBackup::FormShow()
{
    setWindowIcon(IconoMenu(7));
    // Each showing refills the folder from the saved option before computing the file name and the
    // button state, so both use the refilled folder.
    edDirBackup->setText(Elegir_Carpeta(Opciones.Carpeta_Backup.text(), QString()));
    Calcular_Nombre_Fichero();
    Actualizar_Boton_Aceptar();
    Mostrar_Ultimo_Backup(LblFechaUltBackup);
    PonerEstiloFuente(LblNombreFich, true, ColorDiseno(ColorResaltado));
    // With no folder the cursor waits in the field; otherwise focus goes to Aceptar, the default
    // button, so Enter starts the backup.
    if (edDirBackup->text().isEmpty())
        edDirBackup->setFocus();
    else
        BtnAceptar->setFocus();
}

void TFormHacerBackup::Actualizar_Boton_Aceptar()
{
    BtnAceptar->setEnabled(!edDirBackup->text().isEmpty());
}

void TFormHacerBackup::Calcular_Nombre_Fichero()
{
    // The name is derived from today's date, so two backups made on the same day share one path
    // and trigger the overwrite question in BtnAceptarClick.
    const QString nombre = Nombre_Fichero_Backup(QDate::currentDate());
    LblNombreFich->setText(nombre);
    Fichero_Backup = Combinar_Ruta(edDirBackup->text(), nombre);
}

void TFormHacerBackup::BtnDirBackupClick()
{
    Buscar_Carpeta(QStringLiteral("Select the destination folder for the backup file"),
                   Elegir_Carpeta(edDirBackup->text(), QString()), edDirBackup);
}

void TFormHacerBackup::BtnAceptarClick()
{
    const QString carpeta = edDirBackup->text();
    // The folder is tested as a directory, so a path that names a plain file counts as missing and
    // is offered for creation.
    if (!QFileInfo(Combinar_Ruta(carpeta, QString())).isDir()) {
        if (!PreguntarAviso(QStringLiteral("Warning"),
                            QStringLiteral("The following folder does not exist:\r%1\r\rDo you want to create it?")
                                .arg(carpeta),
                            true, avConfirmacion, baSiNo))
            return;
        // One level: the parent must exist.
        if (!QDir().mkdir(Combinar_Ruta(carpeta, QString()))) {
            MostrarAviso(QStringLiteral("Error"),
                         QStringLiteral("The following folder cannot be created:\r\r%1").arg(carpeta), avAdvertencia);
            return;
        }
    }
    // The name is computed again at accept time, so a dialog left open past midnight writes under
    // the new day's name.
    Calcular_Nombre_Fichero();
    if (Existe_Fichero(Fichero_Backup)
        && !PreguntarAviso(QStringLiteral("Warning"),
                           QStringLiteral("The following backup file already exists:\r%1\r\rDo you want to overwrite "
                                          "it?")
                               .arg(Fichero_Backup),
                           true, avConfirmacion, baSiNo))
        return;
    // Accepted is set before the work, so the guard's accept closes the dialog with that result
    // even when Ejecutar_Backup throws. Backup_Hecho, not the dialog result, tells the caller
    // whether an archive was made.
    setResult(QDialog::Accepted);
    // The dialog closes however the backup ends; the caller reports a failure.
    const auto cerrar = qScopeGuard([this] { accept(); });
    // The folder of the final path is saved with a trailing separator and cut to 255 characters
    // before the backup runs, so it is remembered even if the backup fails.
    Opciones.Carpeta_Backup.setText(zel::withTrailingSeparator(QFileInfo(Fichero_Backup).path()).left(255));
    Guardar_Opciones();
    Ejecutar_Backup();
}

void TFormHacerBackup::Ejecutar_Backup()
{
    // Both buttons stay disabled for good: once this returns, the guard in BtnAceptarClick closes
    // the dialog.
    BtnAceptar->setEnabled(false);
    BtnCancelar->setEnabled(false);
    Ocupado = true;
    PonerCursor(Qt::WaitCursor);
    // The local destructor clears Ocupado and the wait cursor on every exit, including the returns
    // inside the loop and a thrown exception.
    struct tFin {
        TFormHacerBackup* f;
        ~tFin()
        {
            f->Ocupado = false;
            QuitarCursor();
        }
    } fin{this};

    Borrar_Ficheros_Obsoletos(Carpeta_Datos(), QStringLiteral("Bd*"));
    ProgressBar->setValue(0);
    // Example: a folder "a:\copias" gives volumes of kTamanoDisquete bytes, while "D:\copias" sets
    // the limit to 0.
    MiBackup->setMaxSize(Es_Disquete(edDirBackup->text()) ? kTamanoDisquete : 0);
    for (;;) {
        // Each attempt writes the same archive path. The loop ends either on success or when the
        // user declines another try.
        if (Escribir_Backup(*MiBackup, Carpeta_Datos(), Fichero_Backup, zel::fileNamePart(Fichero_Backup))) {
            Backup_Hecho = true;
            MostrarAviso(QString(), QStringLiteral("The backup operation has finished successfully"), avInformacion);
            return;
        }
        if (!PreguntarAviso(QString(),
                            QStringLiteral("The backup has not been completed.\r\rDo you want to make the backup "
                                           "again?"),
                            true, avConfirmacion, baSiNo))
            return;
    }
}

bool Mostrar_Hacer_Backup()
{
    TFormHacerBackup dialogo;
    // The dialog is accepted even after a failed backup whose retry was declined, so Backup_Hecho
    // decides the result.
    return dialogo.exec() == QDialog::Accepted && dialogo.Backup_Hecho;
}

void AccBackupExecute(const tEnlaceBackup& enlace)
{
    // Declared outside the try, so the server can be reactivated after an exception as well as on
    // the normal path.
    bool estabaActivo = false;
    try {
        if (!Servidor_Libre(enlace)) {
            MostrarAviso(QString(), Texto_Sin_Conexion(), avAdvertencia);
            return;
        }
        estabaActivo = enlace.Servidor_Activo();
        // If Parar_Servidor throws, estabaActivo is already true, so the reactivation below is
        // still attempted.
        if (estabaActivo)
            Parar_Servidor(enlace);
        // The report is opened before the dialog, and finish is called whether or not a backup was
        // made. Audit failures go to Registrar_Fallo_Anotacion instead of surfacing as errors.
        zel::RemoteOperationReport informe(enlace.SesionAdmin, zel::protocol::Operation::Backup,
                                           Registrar_Fallo_Anotacion);
        const bool hecho = Mostrar_Hacer_Backup();
        informe.finish(hecho, hecho ? QStringLiteral("backup made") : QStringLiteral("no backup made"));
        if (hecho) {
            // The date is stored only for a completed archive. Both dialogs show it as the last
            // backup, and the restore dialog uses it to find the expected file.
            Opciones.Fecha_Ultimo_Backup = zel::toSerialDateTime(QDateTime::currentDateTime());
            Guardar_Opciones();
        }
    } catch (...) {
        Informar(std::current_exception());
    }
    // Runs after the catch, so a server this action stopped is started again whatever happened in
    // between.
    if (estabaActivo)
        enlace.AccActivar->trigger();
}
