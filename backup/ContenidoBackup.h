#pragma once
// The files an archive holds, with their sizes and dates, read from the
// archive itself (every volume) without restoring anything.

#include "archive/ArchiveVerifier.h"
#include "framework/FormBase.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TFormContenidoBackup : public tFormBase {
    Q_OBJECT
public:
    enum Columna { colNombre, colTamano, colFecha };

    explicit TFormContenidoBackup(const QString& fichero, QWidget* parent = nullptr);

    // Reads the archive and fills the list; done once, when first shown.
    void Leer_Contenido();
    // Shows a report already read.
    void Mostrar_Contenido(const zel::archive::ArchiveReport& informe);
    bool Leido() const { return leido_; }

    QLabel* LblFichero;
    QTreeWidget* ListaFicheros;
    QLabel* LblResumen;
    QProgressBar* ProgressBar;
    QPushButton* BtnCerrar;

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* evento) override;

public slots:
    void reject() override;

private:
    QString fichero_;
    bool leyendo_ = false;
    bool leido_ = false;
};

// "12,345,678" style size text of a number of bytes.
QString Texto_Tamano(qint64 bytes);
