#pragma once
// A window that lists the entries of a log newest first (date, user,
// computer, message) with a text filter, copying to the clipboard and a
// refresh that reads the log again. The reading is the caller's: the
// console's error log from its file, the server's over the administration
// session.

#include "framework/FormBase.h"
#include "framework/LecturaLog.h"

#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class tCampo;

class TFormVerLog : public tFormBase {
    Q_OBJECT
public:
    using tLector = std::function<tLecturaLog()>;

    TFormVerLog(tLector leer, QWidget* parent = nullptr);

    // Reads the log again; a failure is reported and the list kept.
    void Actualizar();
    // The entries shown (filtered), newest first.
    QList<tEntradaLog> Visibles() const;
    // The text Copiar puts on the clipboard: the selected entries shown, or
    // every entry shown when none is selected, one per line.
    QString TextoCopia() const;
    void Copiar();

    QLabel* LblFiltro;
    QLineEdit* EdtFiltro;
    QTreeWidget* Lista;
    QLabel* LblRecortado;
    QLabel* LblCuenta;
    QPushButton* BtnCopiar;
    QPushButton* BtnActualizar;
    QPushButton* BtnCerrar;
    tCampo* CampoFecha;
    tCampo* CampoUsuario;
    tCampo* CampoEquipo;
    tCampo* CampoMensaje;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* evento) override;
    // Ctrl+C on the list copies whole entries, not the current cell.
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void mostrar(const tLecturaLog& lectura);
    void Filtrar();
    void ponerCuenta();
    bool teclaPropia(QKeyEvent* evento);

    tLector leer_;
    QList<tEntradaLog> entradas_;
};

// The console's error log.
class TFormLogErrores : public TFormVerLog {
    Q_OBJECT
public:
    explicit TFormLogErrores(const QString& fichero, QWidget* parent = nullptr);
};

// The last lines of the server's log; the reader asks the server.
class TFormLogServidor : public TFormVerLog {
    Q_OBJECT
public:
    explicit TFormLogServidor(tLector leer, QWidget* parent = nullptr);
};
