#pragma once
// Making a backup: the action that checks the server and stops it for the
// duration, and the dialog that chooses the destination folder, names and
// seals the archive and runs the archive engine over the data folder.

#include "archive/BackupFile.h"
#include "backup/EnlaceBackup.h"
#include "backup/FormBackup.h"
#include "engine/EngineError.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFormHacerBackup : public tFormBackup {
    Q_OBJECT
public:
    explicit TFormHacerBackup(QWidget* parent = nullptr);

    QWidget* PanelDatos;
    QGroupBox* GroupBox1;
    QLabel* LblFechaUltBackup;
    QGroupBox* gbDirectorio;
    QLabel* Label1;
    QLineEdit* edDirBackup;
    QToolButton* BtnDirBackup;
    QWidget* Panel2;
    QLabel* LblNombreFich;
    QProgressBar* ProgressBar;
    QWidget* Panel3;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    TBackupFile* MiBackup;

    // Full path of the archive to write.
    QString Fichero_Backup;
    // The engine completed an archive in this dialog.
    bool Backup_Hecho = false;

    static constexpr int kAncho = 562;
    static constexpr int kAlto = 301;

    void BtnAceptarClick();
    void BtnDirBackupClick() override;

protected:
    void FormShow() override;

private:
    void Actualizar_Boton_Aceptar();
    void Calcular_Nombre_Fichero();
    // Steps of the backup once the folder and the name are settled.
    void Ejecutar_Backup();
};

// Runs the dialog; true when it made a complete archive.
bool Mostrar_Hacer_Backup();

// The main window's AccBackup: checks that nobody else is connected, stops the
// server while the dialog is open, records the date of a completed backup and
// starts the server again on every way out.
void AccBackupExecute(const tEnlaceBackup& enlace);

// The warning shown when the server is not ready for a backup or a restore.
QString Texto_Sin_Conexion();
// SesionAdmin open and no connected session but the console's own. The data
// session is closed only when it is the one session counted. Engine errors
// propagate.
bool Servidor_Libre(const tEnlaceBackup& enlace);
// Stops the server when it is active; returns whether it was. Throws
// tErrorBaseDatos when it stays active.
bool Parar_Servidor(const tEnlaceBackup& enlace);
// Logs, without a message on screen, that a backup or restore could not be
// noted in the server's audit trail; never throws.
void Registrar_Fallo_Anotacion(const zel::EngineError& error);
