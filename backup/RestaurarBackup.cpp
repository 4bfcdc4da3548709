/*
 * Restores the data folder from a backup archive. AccRestoreExecute checks that no other session
 * is connected and asks the user to go on. It then stops the server, opens an audit report and
 * runs TFormRestaurarBackup, and afterwards reactivates the server and runs the after-connection
 * hooks. In the dialog the user picks an archive, and can list its contents or verify that it
 * reads through. On Restaurar the file must exist, carry this program's title and grant access. It
 * is then confirmed against the last backup date before Restaurar_Datos replaces the data.
 * Poner_Ocupado toggles the controls and the closing guard around every long step.
 */
#include "backup/RestaurarBackup.h"

#include "backup/ContenidoBackup.h"
#include "backup/HacerBackup.h"
#include "backup/RevisionBackup.h"
#include "backup/core/NombreBackup.h"
#include "archive/EngineHooks.h"
#include "backup/core/ProcedimientoBackup.h"
#include "core/Avisos.h"
#include "core/Fechas.h"
#include "core/FormatosPrograma.h"
#include "core/Rutas.h"
#include "engine/remote/OperationReport.h"
#include "framework/Acciones.h"
#include "framework/Colores.h"
#include "framework/Controles.h"
#include "framework/Cursor.h"
#include "framework/Excepcion.h"
#include "framework/Fuentes.h"
#include "framework/Hints.h"
#include "framework/Imagenes.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>

#include <exception>

namespace {

// Buttons built here do not become default on focus; BtnAceptar turns both default flags back on
// after creation.
QPushButton* boton(const QString& nombre, const QString& texto, QWidget* padre, int x, QStyle::StandardPixmap icono)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(nombre);
    b->setIcon(padre->style()->standardIcon(icono));
    b->setAutoDefault(false);
    b->setGeometry(x, 7, 110, 30);
    return b;
}

} // namespace

QDate Dia_Fichero(const QString& ruta)
{
    const QFileInfo info(ruta);
    // A missing file yields a null QDate. The modification time is converted to local time, so the
    // day matches the user's calendar.
    return info.exists() ? info.lastModified().toLocalTime().date() : QDate();
}

TFormRestaurarBackup::TFormRestaurarBackup(QWidget* parent) : tFormBackup(parent)
{
    setObjectName(QStringLiteral("FormRestaurarBackup"));
    setWindowTitle(QStringLiteral("Restaurar copia de seguridad"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kAncho, kAlto);

    constexpr int kAltoBotones = 44;
    constexpr int kAltoProgreso = 63;
    constexpr int kAltoDatos = 210;
    // The warning panel gets whatever height kAlto leaves above the data, progress and button
    // bands.
    const int altoInfo = kAlto - kAltoBotones - kAltoProgreso - kAltoDatos;
    PanelInfoExt = Panel(QStringLiteral("PanelInfoExt"), this, QRect(0, 0, kAncho, altoInfo));
    // The inner panel is inset 8 pixels on every side inside the outer one.
    PanelInfo = Panel(QStringLiteral("PanelInfo"), PanelInfoExt, QRect(8, 8, kAncho - 16, altoInfo - 16));
    PanelInfo->setAutoFillBackground(true);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    LblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LblInfo->setGeometry(8, 4, kAncho - 32, altoInfo - 24);

    PanelDatos = Panel(QStringLiteral("PanelDatos"), this, QRect(0, altoInfo, kAncho, kAltoDatos));
    GroupBox2 = new QGroupBox(QStringLiteral(" \u00daltima copia de seguridad "), PanelDatos);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(10, 6, kAncho - 20, 56);
    LblFechaUltBackup = new QLabel(GroupBox2);
    LblFechaUltBackup->setObjectName(QStringLiteral("LblFechaUltBackup"));
    LblFechaUltBackup->setGeometry(14, 24, kAncho - 48, 22);
    GroupBox1 = new QGroupBox(QStringLiteral(" Copia de seguridad a restaurar "), PanelDatos);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(10, 70, kAncho - 20, kAltoDatos - 78);
    Label1 = new QLabel(QStringLiteral("Seleccione el fichero que contiene la copia de seguridad con los datos que "
                                       "desea restaurar:"),
                        GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(14, 22, kAncho - 48, 36);
    edFichBackup = new QLineEdit(GroupBox1);
    edFichBackup->setObjectName(QStringLiteral("edFichBackup"));
    edFichBackup->setGeometry(14, 66, kAncho - 150, 24);
    Label1->setBuddy(edFichBackup);
    BtnDirBackup = new QToolButton(GroupBox1);
    BtnDirBackup->setObjectName(QStringLiteral("BtnDirBackup"));
    BtnDirBackup->setText(QStringLiteral("&Buscar"));
    PonerHint(BtnDirBackup, QStringLiteral("Buscar copia de seguridad"));
    BtnDirBackup->setAutoRaise(true);
    BtnDirBackup->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnDirBackup->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BtnDirBackup->setGeometry(kAncho - 128, 64, 96, 28);

    Panel2 = Panel(QStringLiteral("Panel2"), this, QRect(0, kAlto - kAltoBotones - kAltoProgreso, kAncho, kAltoProgreso));
    ProgressBar = new QProgressBar(Panel2);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setGeometry(14, 22, kAncho - 28, 18);

    Panel3 = Panel(QStringLiteral("Panel3"), this, QRect(0, kAlto - kAltoBotones, kAncho, kAltoBotones));
    BtnContenido = boton(QStringLiteral("BtnContenido"), QStringLiteral("C&ontenido"), Panel3, 10,
                         QStyle::SP_FileDialogContentsView);
    PonerHint(BtnContenido, QStringLiteral("Contenido|Ver los ficheros que guarda la copia de seguridad"));
    BtnVerificar = boton(QStringLiteral("BtnVerificar"), QStringLiteral("&Verificar"), Panel3, 126,
                         QStyle::SP_DialogApplyButton);
    PonerHint(BtnVerificar, QStringLiteral("Verificar|Comprobar que la copia de seguridad se puede leer entera"));
    BtnAceptar = boton(QStringLiteral("BtnAceptar"), QStringLiteral("&Restaurar"), Panel3, kAncho - 240,
                       QStyle::SP_DialogOkButton);
    BtnAceptar->setDefault(true);
    BtnAceptar->setAutoDefault(true);
    // Enabled only while a file is named and no work runs; see Actualizar_Boton_Aceptar.
    BtnAceptar->setEnabled(false);
    PonerHint(BtnAceptar, QStringLiteral("Restaurar|Restaurar la copia de seguridad"));
    BtnCancelar = boton(QStringLiteral("BtnCancelar"), QStringLiteral("&Cancelar"), Panel3, kAncho - 120,
                        QStyle::SP_DialogCancelButton);

    MiBackup = new TBackupFile(this);
    MiBackup->setObjectName(QStringLiteral("MiBackup"));
    MiBackup->setBackupTitle(QByteArrayLiteral("T\xedtulo"));
    MiBackup->setBackupMode(bmAll);
    MiBackup->setCompressionLevel(clMax);
    MiBackup->setRestoreMode(rmAll);
    MiBackup->setMaxSize(0);
    MiBackup->setSetArchiveFlag(false);
    MiBackup->setRestoreFullPath(false);
    MiBackup->setSaveFileID(false);
    MiBackup->setOnProgress([this](QObject*, const QString&, TPercentage percent, bool&) {
        ProgressBar->setValue(percent);
    });

    // The file dialog is created once and reused on each browse, so its filter, folder and title
    // are set again every time in BtnDirBackupClick.
    OpenDlg = new QFileDialog(this);
    OpenDlg->setObjectName(QStringLiteral("OpenDlg"));
    OpenDlg->setOption(QFileDialog::DontUseNativeDialog);
    OpenDlg->setOption(QFileDialog::ReadOnly, false);
    OpenDlg->setFileMode(QFileDialog::ExistingFile);
    OpenDlg->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDlg->setSizeGripEnabled(true);
    OpenDlg->setModal(true);

    connect(edFichBackup, &QLineEdit::textChanged, this, &TFormRestaurarBackup::Actualizar_Boton_Aceptar);
    Elegir_Con_Doble_Clic(edFichBackup);
    // Builds, for a member handler, a slot that runs it through EjecutarProtegido. Every working
    // button uses it, while Cancel goes straight to reject.
    auto protegido = [this](void (TFormRestaurarBackup::*manejador)()) {
        return [this, manejador] { EjecutarProtegido(this, [this, manejador] { (this->*manejador)(); }); };
    };
    connect(BtnDirBackup, &QToolButton::clicked, this, protegido(&TFormRestaurarBackup::BtnDirBackupClick));
    connect(BtnAceptar, &QPushButton::clicked, this, protegido(&TFormRestaurarBackup::BtnAceptarClick));
    connect(BtnContenido, &QPushButton::clicked, this, protegido(&TFormRestaurarBackup::BtnContenidoClick));
    connect(BtnVerificar, &QPushButton::clicked, this, protegido(&TFormRestaurarBackup::BtnVerificarClick));
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormRestaurarBackup::reject);

    // FormCreate.
    ponerContextoAyuda(540);
    EstiloPanel(PanelInfo, 1);
    ColorearControles(PanelDatos, 1);
    PrepararControles(PanelDatos);
    Construir();
}

TFormRestaurarBackup::~TFormRestaurarBackup() = default;

void TFormRestaurarBackup::FormShow()
{
    setWindowIcon(IconoMenu(8));
    Mostrar_Ultimo_Backup(LblFechaUltBackup);
    // With no recorded backup the field stays empty. Otherwise it is prefilled with the file the
    // last backup would have been named in the saved folder, but only when that file exists.
    if (Opciones.Fecha_Ultimo_Backup == 0) {
        edFichBackup->clear();
    } else {
        const QDate ultimo = zel::fromSerialDateTime(Opciones.Fecha_Ultimo_Backup).date();
        const QString esperado = Combinar_Ruta(Elegir_Carpeta(Opciones.Carpeta_Backup.text(), QString()),
                                               Nombre_Fichero_Backup(ultimo));
        edFichBackup->setText(Existe_Fichero(esperado) ? esperado : QString());
    }
    LblInfo->setText(QStringLiteral("Warning: if you restore a backup, the current information of the program will "
                                    "be replaced by the information contained in the backup file.\r\rBe sure to "
                                    "restore the more recent data."));
    // Called explicitly because setting an empty field to empty emits no textChanged, and the
    // buttons must still reflect the field.
    Actualizar_Boton_Aceptar();
    edFichBackup->setFocus();
}

void TFormRestaurarBackup::Actualizar_Boton_Aceptar()
{
    const bool lleno = !edFichBackup->text().isEmpty();
    BtnAceptar->setEnabled(lleno && !Ocupado);
    BtnContenido->setEnabled(lleno && !Ocupado);
    BtnVerificar->setEnabled(lleno && !Ocupado);
}

void TFormRestaurarBackup::BtnDirBackupClick()
{
    const QString extension = QStringLiteral(".bck");
    OpenDlg->setNameFilter(QStringLiteral("%1 (*%2)").arg(QStringLiteral("Backup "), extension));
    OpenDlg->setDefaultSuffix(extension.mid(1));
    const QString actual = edFichBackup->text();
    // The folder of the current path is preferred over the saved backup folder, so a second browse
    // opens where the first one ended.
    OpenDlg->setDirectory(!actual.isEmpty() ? QFileInfo(actual).absolutePath()
                                            : Elegir_Carpeta(Opciones.Carpeta_Backup.text(), QString()));
    // Clears any earlier selection so nothing is preselected.
    OpenDlg->selectFile(QString());
    OpenDlg->setWindowTitle(QStringLiteral("Select the backup file to restore"));
    // Cancelling leaves the field unchanged; on acceptance the first chosen file is shown with
    // native separators.
    if (OpenDlg->exec() == QDialog::Accepted && !OpenDlg->selectedFiles().isEmpty())
        edFichBackup->setText(QDir::toNativeSeparators(OpenDlg->selectedFiles().constFirst()));
    edFichBackup->setFocus();
}

void TFormRestaurarBackup::Poner_Ocupado(bool ocupado)
{
    // Ocupado is set before Actualizar_Boton_Aceptar, which reads it to disable Restaurar,
    // Contenido and Verificar while the dialog is busy.
    Ocupado = ocupado;
    BtnCancelar->setEnabled(!ocupado);
    BtnDirBackup->setEnabled(!ocupado);
    edFichBackup->setReadOnly(ocupado);
    Actualizar_Boton_Aceptar();
    if (ocupado)
        PonerCursor(Qt::WaitCursor);
    else
        QuitarCursor();
}

QString TFormRestaurarBackup::Titulo_Descifrado()
{
    // A file that is not an archive is told by the dialog's own warning; the
    // engine reports only a file it cannot read at all.
    MiBackup->setOnError([](QObject*, int error, const QString& texto) {
        if (error != TBackupFile::ErrArchiveType)
            zel::archive::showErrorDialog(texto);
    });
    // The handler lives only for this one read. The guard removes it on every exit, including a
    // throw from Titulo_Backup, so later engine runs keep no handler.
    const auto sinManejador = qScopeGuard([this] { MiBackup->setOnError({}); });
    return Titulo_Backup(*MiBackup, edFichBackup->text());
}

bool TFormRestaurarBackup::Es_Backup_Programa()
{
    // A title of this program passes. One from the Personal version passes only if the user
    // agrees. Any other origin is refused.
    switch (Origen_Backup(Titulo_Descifrado())) {
    case tOrigenBackup::Programa:
        return true;
    case tOrigenBackup::Personal:
        return PreguntarAviso(QString(),
                              QStringLiteral("Warning: the selected backup file belongs to the Personal version of "
                                             "this program.\r\rDo you want to restore it in the Multiuser version?"),
                              true, avConfirmacion, baSiNo);
    case tOrigenBackup::Ajeno:
        break;
    }
    return false;
}

bool TFormRestaurarBackup::Acceso_Backup()
{
    // The title is read again here rather than reused from Es_Backup_Programa, so the archive is
    // opened once per check.
    return Titulo_Completo(Titulo_Descifrado());
}

bool TFormRestaurarBackup::Confirmar_Restauracion(const QString& fichero)
{
    // A missing file gives a null day, which is earlier than any valid day.
    const QDate diaFichero = Dia_Fichero(fichero);
    const QDateTime ultimo = Opciones.Fecha_Ultimo_Backup != 0
                                 ? zel::fromSerialDateTime(Opciones.Fecha_Ultimo_Backup)
                                 : QDateTime();
    // When the last recorded backup is newer than the file's day, two questions must both be
    // answered yes, the second as a warning. Example: a file modified three days before the last
    // backup gets both questions; one modified on that same day gets one.
    if (ultimo.isValid() && ultimo.date() > diaFichero) {
        const QString textoUltimo = zel::dateToText(ultimo.date());
        return PreguntarAviso(QString(),
                              QStringLiteral("This backup is going to be restored\r%1\r\rThe last backup was done on "
                                             "%2, do you still want to start restoring now?")
                                  .arg(fichero, textoUltimo),
                              true, avConfirmacion, baSiNo)
               && PreguntarAviso(QString(),
                                 QStringLiteral("Do you still want to restore the backup dated %1 although the last "
                                                "backup was done on %2?")
                                     .arg(zel::dateToText(diaFichero), textoUltimo),
                                 true, avAdvertencia, baSiNo);
    }
    return PreguntarAviso(QString(),
                          QStringLiteral("This backup is going to be restored\r%1\r\rDo you want to start restoring "
                                         "now?")
                              .arg(fichero),
                          true, avConfirmacion, baSiNo);
}

void TFormRestaurarBackup::BtnAceptarClick()
{
    const QString fichero = edFichBackup->text();
    // The checks run in order: existence, then the title's origin, then access, then the user's
    // confirmation. Any refusal leaves the dialog open for another choice.
    if (!Existe_Fichero(fichero)) {
        MostrarAviso(QStringLiteral("Warning"), QStringLiteral("The backup file does no exist"), avAdvertencia);
        return;
    }
    if (!Es_Backup_Programa()) {
        MostrarAviso(QStringLiteral("Warning"), QStringLiteral("The selected file is not a backup of this program"),
                     avAdvertencia);
        return;
    }
    if (!Acceso_Backup()) {
        MostrarAviso(QStringLiteral("Warning"), QStringLiteral("Access to the selected backup is not granted"),
                     avAdvertencia);
        return;
    }
    if (!Confirmar_Restauracion(fichero))
        return;
    // Accepted is set first, so the guard closes the dialog with that result even when the restore
    // fails or throws. Mostrar_Restaurar_Backup then returns true, and AccRestoreExecute
    // reactivates the server and reruns the connection steps.
    setResult(QDialog::Accepted);
    // The dialog closes however the restore ends; the caller reports a failure.
    const auto cerrar = qScopeGuard([this] { accept(); });
    Ejecutar_Restauracion(fichero);
}

void TFormRestaurarBackup::Ejecutar_Restauracion(const QString& fichero)
{
    // The local destructor releases the busy state on every exit, including an exception from
    // Restaurar_Datos.
    Poner_Ocupado(true);
    struct tFin {
        TFormRestaurarBackup* f;
        ~tFin() { f->Poner_Ocupado(false); }
    } fin{this};

    ProgressBar->setValue(0);
    // Every file the restore replaces is kept until the restore has completed.
    const tResultadoRestauracion resultado =
        Restaurar_Datos(*MiBackup, fichero, Carpeta_Datos(), Combinar_Ruta(Carpeta_Temporal(), QStringLiteral("Restore")));
    // A recovery note, when present, is shown before the failure and the final outcome.
    if (!resultado.recuperacion.isEmpty())
        MostrarAviso(QStringLiteral("Warning"), resultado.recuperacion, avInformacion);
    // A failure comes back in the result rather than being thrown, and is reported here.
    if (resultado.fallo)
        Informar(resultado.fallo);
    // There are three outcomes. The data is restored; or it fails with nothing left to undo, so
    // the data folder is unchanged; or it fails with files that could not be put back, which
    // Texto_Sin_Deshacer describes.
    if (resultado.restaurado) {
        MostrarAviso(QStringLiteral("Warning"), QStringLiteral("The restore operation has finished successfully"),
                     avInformacion);
    } else if (resultado.sinDeshacer.isEmpty()) {
        MostrarAviso(QStringLiteral("Warning"),
                     QStringLiteral("An error has been found while restoring the backup\r\rNothing has been "
                                    "restored: the data folder is exactly as it was before the restore."),
                     avAdvertencia);
    } else {
        MostrarAviso(QStringLiteral("Warning"),
                     QStringLiteral("An error has been found while restoring the backup\r\r")
                         + Texto_Sin_Deshacer(resultado),
                     avAdvertencia);
    }
}

void TFormRestaurarBackup::BtnContenidoClick()
{
    const QString fichero = edFichBackup->text();
    if (!Existe_Fichero(fichero)) {
        MostrarAviso(QStringLiteral("Warning"), QStringLiteral("The backup file does no exist"), avAdvertencia);
        return;
    }
    // The contents dialog is modal and parented to this one; it reads the archive itself when
    // first shown.
    TFormContenidoBackup contenido(fichero, this);
    contenido.exec();
}

void TFormRestaurarBackup::BtnVerificarClick()
{
    const QString fichero = edFichBackup->text();
    if (!Existe_Fichero(fichero)) {
        MostrarAviso(QStringLiteral("Warning"), QStringLiteral("The backup file does no exist"), avAdvertencia);
        return;
    }
    zel::archive::ArchiveReport informe;
    {
        // The inner block bounds the busy state: the guard frees the controls before the result
        // message appears.
        Poner_Ocupado(true);
        const auto libre = qScopeGuard([this] { Poner_Ocupado(false); });
        // Starting at -1 makes the first percentage always reach the bar, and repeats are skipped.
        // Events are processed on every callback, so the window keeps repainting, while Ocupado
        // refuses any attempt to close it.
        int ultimo = -1;
        informe = Revisar_Archivo(fichero, [this, &ultimo](int porcentaje) {
            if (porcentaje != ultimo) {
                ultimo = porcentaje;
                ProgressBar->setValue(porcentaje);
            }
            QCoreApplication::processEvents();
        });
    }
    ProgressBar->setValue(0);
    // A sound archive is reported as information, any other as a warning.
    MostrarAviso(QString(), Texto_Verificacion(informe), informe.sound() ? avInformacion : avAdvertencia);
}

bool Mostrar_Restaurar_Backup()
{
    TFormRestaurarBackup dialogo;
    // Any restore attempt that got past the confirmations closes the dialog as Accepted, whatever
    // its outcome.
    return dialogo.exec() == QDialog::Accepted;
}

void AccRestoreExecute(const tEnlaceBackup& enlace)
{
    // Only the connection check is wrapped here, so an engine error ends the action before any
    // question is asked.
    try {
        if (!Servidor_Libre(enlace)) {
            MostrarAviso(QString(), Texto_Sin_Conexion(), avAdvertencia);
            return;
        }
    } catch (...) {
        Informar(std::current_exception());
        return;
    }
    if (!PreguntarAviso(QStringLiteral("Warning"),
                        QStringLiteral("Restoring a backup brings back not only the information databases of the "
                                       "program but also the users of the server, as they were when the backup was "
                                       "made. The backup to restore should be the last one available.\r\rDo you want "
                                       "to go on restoring a backup?"),
                        true, avConfirmacion, baSiNo))
        return;
    // Both flags live outside the try, so the reactivation below also runs after an exception.
    bool restaurado = false;
    bool estabaActivo = false;
    try {
        estabaActivo = enlace.Servidor_Activo();
        if (estabaActivo)
            Parar_Servidor(enlace);
        zel::RemoteOperationReport informe(enlace.SesionAdmin, zel::protocol::Operation::Restore,
                                           Registrar_Fallo_Anotacion);
        restaurado = Mostrar_Restaurar_Backup();
        informe.finish(restaurado, restaurado ? QStringLiteral("backup restored") : QStringLiteral("nothing restored"));
    } catch (...) {
        Informar(std::current_exception());
    }
    // The server is started again when this action stopped it, and also after an accepted dialog
    // even if it was inactive before; the after-connection sequence follows. The navigator is
    // repainted in every case that got past the questions.
    if (estabaActivo || restaurado) {
        enlace.AccActivar->trigger();
        if (enlace.Despues_Conectar)
            enlace.Despues_Conectar();
    }
    if (enlace.Repintar_Navegador)
        enlace.Repintar_Navegador();
}
