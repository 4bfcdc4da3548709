#pragma once
// Restoring a backup: the action that checks the server, warns and stops it
// for the duration, and the dialog that chooses an archive, proves it is a
// backup of this program, compares its date with the last backup and
// restores it over the data folder. The data folder is either wholly
// restored or left exactly as it was.
//
// Before restoring, the dialog can show what the archive holds and check it
// from end to end; both only read the archive.

#include "archive/BackupFile.h"
#include "backup/EnlaceBackup.h"
#include "backup/FormBackup.h"

#include <QDate>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFormRestaurarBackup : public tFormBackup {
    Q_OBJECT
public:
    explicit TFormRestaurarBackup(QWidget* parent = nullptr);
    ~TFormRestaurarBackup() override;

    QWidget* PanelInfoExt;
    QWidget* PanelInfo;
    QLabel* LblInfo;
    QWidget* PanelDatos;
    QGroupBox* GroupBox2;
    QLabel* LblFechaUltBackup;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* edFichBackup;
    QToolButton* BtnDirBackup;
    QWidget* Panel2;
    QProgressBar* ProgressBar;
    QWidget* Panel3;
    QPushButton* BtnContenido;
    QPushButton* BtnVerificar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    TBackupFile* MiBackup;
    QFileDialog* OpenDlg;

    static constexpr int kAncho = 562;
    static constexpr int kAlto = 428;

    // The archive's title names a backup of this program (after a question
    // for a backup of the Personal edition).
    bool Es_Backup_Programa();
    // The archive's title deciphers to a whole archive file name.
    bool Acceso_Backup();

    void BtnAceptarClick();
    void BtnDirBackupClick() override;
    void BtnContenidoClick();
    void BtnVerificarClick();

protected:
    void FormShow() override;

private:
    void Actualizar_Boton_Aceptar();
    QString Titulo_Descifrado();
    // Asks the one or two questions before a restore; true to go on.
    bool Confirmar_Restauracion(const QString& fichero);
    void Ejecutar_Restauracion(const QString& fichero);
    // Disables the buttons and shows the busy cursor, or the reverse.
    void Poner_Ocupado(bool ocupado);
};

// Runs the dialog; true when a restore was started in it.
bool Mostrar_Restaurar_Backup();

// The main window's AccRestore.
void AccRestoreExecute(const tEnlaceBackup& enlace);

// The day of a file's last write, local time; invalid for a missing file.
QDate Dia_Fichero(const QString& ruta);
