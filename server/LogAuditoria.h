#pragma once
// The server's audit trail in a window of its own, beside the error log and
// the server log: newest first, filtered by administrator, by kind and by
// text. The reading is the caller's (the main window asks the server).

#include "framework/FormBase.h"

#include "engine/remote/HistoryProtocol.h"

#include <functional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class tCampo;

// Whether the entry passes the filters: administrator and kind equal (empty:
// any), the text found in any of its fields, without regard to case.
bool EntradaAuditoriaVisible(const zel::protocol::RemoteAuditEntry& entrada, const QString& administrador,
                             const QString& tipo, const QString& texto);

class TFormLogAuditoria : public tFormBase {
    Q_OBJECT
public:
    using tLector = std::function<QList<zel::protocol::RemoteAuditEntry>()>;
    enum Columna { ColFecha, ColAdministrador, ColDireccion, ColTipo, ColDetalle, NumColumnas };

    explicit TFormLogAuditoria(tLector leer, QWidget* parent = nullptr);

    // Reads the trail again, keeping the filters; a failure is reported and the list kept.
    void Actualizar();
    // The entries shown, newest first.
    QList<zel::protocol::RemoteAuditEntry> Visibles() const;

    QLabel* LblAdministrador;
    QComboBox* CmbAdministrador;
    QLabel* LblTipo;
    QComboBox* CmbTipo;
    QLabel* LblFiltro;
    QLineEdit* EdtFiltro;
    QTreeWidget* Lista;
    QLabel* LblCuenta;
    QPushButton* BtnActualizar;
    QPushButton* BtnCerrar;
    tCampo* CampoFecha;
    tCampo* CampoAdministrador;
    tCampo* CampoDireccion;
    tCampo* CampoTipo;
    tCampo* CampoDetalle;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void mostrar(const QList<zel::protocol::RemoteAuditEntry>& entradas);
    void llenarFiltro(QComboBox* combo, const QStringList& valores);
    void Filtrar();

    tLector leer_;
    QList<zel::protocol::RemoteAuditEntry> entradas_; // newest first
};
