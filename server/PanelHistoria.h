#pragma once
// The history charts of the status page, beside the session list: sessions,
// memory and logins (accepted and refused) over the last hour, six hours or
// day, as the administrator chooses. The panel keeps the samples it has read
// and asks the server only for those after the last one, in one request per
// refresh. A server that keeps no history (an older one) hides the panel.

#include "engine/remote/HistoryProtocol.h"
#include "engine/remote/RemoteSession.h"

#include <QList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class tGraficoHistoria;

class tPanelHistoria : public QWidget {
    Q_OBJECT
public:
    enum tRango { rgHora, rgSeisHoras, rgDia };

    explicit tPanelHistoria(QWidget* parent = nullptr);

    // The request for the samples after the last one held (all of them the
    // first time); nullopt when this session's server does not know it.
    std::optional<zel::frame::Message> Pedido(const zel::RemoteSession& sesion) const;
    // The answer to Pedido: when the server was restarted meanwhile, asks it
    // again for its whole history. nullopt, and the panel hidden, when the
    // server does not know the request; other failures throw the engine's error.
    std::optional<zel::protocol::RemoteHistory> Recibir(zel::RemoteSession& sesion,
                                                        const zel::RemoteSession::Answer& respuesta);
    // Adds the answer's samples to those held and draws the chosen range.
    void Mostrar(const zel::protocol::RemoteHistory& historia);

    // Milliseconds the chosen range covers.
    qint64 DuracionRango() const;
    const QList<zel::protocol::RemoteHistorySample>& Muestras() const { return muestras_; }

    QLabel* LblRangoHistoria;
    QComboBox* CmbRangoHistoria;
    tGraficoHistoria* GraficoSesiones;
    tGraficoHistoria* GraficoMemoria;
    tGraficoHistoria* GraficoInicios;

private:
    void dibujar();

    QList<zel::protocol::RemoteHistorySample> muestras_; // oldest first
    QDateTime arranque_;  // the server's start the samples were read from
    QDateTime ahora_;     // the server's clock at the last answer: the right edge
    int32_t intervalo_ = 10000;
    std::optional<int32_t> sinHistoria_; // the session that did not know the request
};
