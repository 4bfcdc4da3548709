#pragma once
// What the backup and restore dialogs share: no closing while the archive
// engine runs, a path field whose double click chooses the path, and the
// date of the last backup.

#include "framework/FormBase.h"

class QLabel;
class QLineEdit;

class tFormBackup : public tFormBase {
    Q_OBJECT
public:
    explicit tFormBackup(QWidget* parent = nullptr) : tFormBase(parent) {}

    // A backup, a restore or a look into the archive is running: the dialog cannot be closed.
    bool Ocupado = false;

    // Lets the user choose the path of the dialog's path field.
    virtual void BtnDirBackupClick() = 0;

protected:
    // A named, empty panel at zona of padre.
    static QWidget* Panel(const QString& nombre, QWidget* padre, const QRect& zona);
    // From now on a double click on campo chooses its path.
    void Elegir_Con_Doble_Clic(QLineEdit* campo);
    // Shows in etiqueta, highlighted, the date of the last backup and how long ago it was, or that there is none.
    static void Mostrar_Ultimo_Backup(QLabel* etiqueta);

    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

public slots:
    void reject() override;

private:
    QLineEdit* campoRuta_ = nullptr;
};
