/*
 * Keeps the server's history samples across refreshes and draws them as three charts. Pedido
 * builds the request for the samples after the last one held, the caller sends it with the status
 * batch, Recibir checks the answer (and hides the panel for a server that does not know it), and
 * Mostrar merges the samples and redraws. arranque_ ties the held samples to one start of the
 * server, and a different start replaces them all. Changing the range only redraws the held
 * samples, without asking the server.
 */
#include "server/PanelHistoria.h"

#include "server/GraficoHistoria.h"

#include "engine/EngineError.h"
#include "engine/ErrorCodes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using zel::protocol::RemoteHistory;
using zel::protocol::RemoteHistorySample;

namespace {

// One hour in milliseconds, the unit of the samples' times and of the chart axes.
constexpr qint64 kHoraMs = 3600 * 1000;

// One series of the samples, as chart points.
template <typename Valor>
QList<QPointF> puntosDe(const QList<RemoteHistorySample>& muestras, qint64 desde, Valor valor)
{
    // Samples older than desde are skipped here but stay in muestras_, so a wider range can show
    // them later.
    QList<QPointF> puntos;
    for (const RemoteHistorySample& m : muestras) {
        const qint64 x = m.time.toMSecsSinceEpoch();
        if (x >= desde)
            puntos.append(QPointF(double(x), double(valor(m))));
    }
    return puntos;
}

} // namespace

// Builds the label, the range selector and the three charts, then draws them empty.
tPanelHistoria::tPanelHistoria(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelHistoria"));

    LblRangoHistoria = new QLabel(QStringLiteral("&Historia"), this);
    LblRangoHistoria->setObjectName(QStringLiteral("LblRangoHistoria"));
    CmbRangoHistoria = new QComboBox(this);
    CmbRangoHistoria->setObjectName(QStringLiteral("CmbRangoHistoria"));
    CmbRangoHistoria->addItems({QStringLiteral("Última hora"), QStringLiteral("Últimas 6 horas"),
                                QStringLiteral("Último día")});
    CmbRangoHistoria->setCurrentIndex(rgHora);
    LblRangoHistoria->setBuddy(CmbRangoHistoria);

    GraficoSesiones = new tGraficoHistoria(QStringLiteral("GraficoSesiones"), QStringLiteral("Sesiones"), this);
    GraficoMemoria = new tGraficoHistoria(QStringLiteral("GraficoMemoria"), QStringLiteral("Memoria (MB)"), this);
    GraficoInicios =
        new tGraficoHistoria(QStringLiteral("GraficoInicios"), QStringLiteral("Inicios de sesión"), this);

    auto* rango = new QHBoxLayout;
    rango->setContentsMargins(0, 0, 0, 0);
    rango->addWidget(LblRangoHistoria);
    rango->addWidget(CmbRangoHistoria, 1);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(4, 4, 4, 4);
    columna->setSpacing(3);
    columna->addLayout(rango);
    columna->addWidget(GraficoSesiones, 1);
    columna->addWidget(GraficoMemoria, 1);
    columna->addWidget(GraficoInicios, 1);

    // Connected only after the three charts exist, since dibujar uses all of them; changing the
    // range redraws from the held samples.
    connect(CmbRangoHistoria, &QComboBox::currentIndexChanged, this, &tPanelHistoria::dibujar);
    dibujar();
}

// The range selector's index chooses the span; for example, rgSeisHoras gives 6 * 3,600,000 =
// 21,600,000 ms.
qint64 tPanelHistoria::DuracionRango() const
{
    switch (CmbRangoHistoria->currentIndex()) {
    case rgSeisHoras: return 6 * kHoraMs;
    case rgDia: return 24 * kHoraMs;
    default: return kHoraMs;
    }
}

std::optional<zel::frame::Message> tPanelHistoria::Pedido(const zel::RemoteSession& sesion) const
{
    // A session already refused once is not asked again; a new session (another id) is.
    if (sinHistoria_ && *sinHistoria_ == sesion.SessionId())
        return std::nullopt;
    // An invalid time, sent when nothing is held yet, asks for the whole history.
    return zel::RemoteSession::HistoryRequest(muestras_.isEmpty() ? QDateTime() : muestras_.last().time);
}

std::optional<RemoteHistory> tPanelHistoria::Recibir(zel::RemoteSession& sesion,
                                                     const zel::RemoteSession::Answer& respuesta)
{
    // The server does not know the request, so the panel forgets its samples and hides until a
    // later session answers.
    if (respuesta.status == zel::ErrorCode::UnknownRequest) {
        sinHistoria_ = sesion.SessionId();
        muestras_.clear();
        setVisible(false);
        return std::nullopt;
    }
    // An answer that is not accepted throws here, before any state changes.
    RemoteHistory historia = zel::RemoteSession::ReadHistory(respuesta.accepted());
    // Another run of the server (or another server): its whole history.
    if (!muestras_.isEmpty() && historia.startedAt != arranque_)
        historia = sesion.GetRemoteHistory(QDateTime());
    // A successful answer clears the refusal, so a server that now knows the request shows the
    // panel again.
    sinHistoria_.reset();
    setVisible(true);
    return historia;
}

// Must receive what Recibir returned, so that a new start comes with its whole history.
void tPanelHistoria::Mostrar(const RemoteHistory& historia)
{
    if (historia.startedAt != arranque_) {
        // The first answer, or one of another run of the server: Leer asked for the whole history.
        muestras_ = historia.samples;
        arranque_ = historia.startedAt;
    } else {
        // Only samples later than the last one held are added, so a sample sent again at the
        // boundary is not added twice.
        const QDateTime ultima = muestras_.isEmpty() ? QDateTime() : muestras_.last().time;
        for (const RemoteHistorySample& muestra : historia.samples)
            if (!ultima.isValid() || muestra.time > ultima)
                muestras_.append(muestra);
    }
    // A day of samples at most.
    if (muestras_.size() > zel::protocol::kMaxHistorySamples)
        muestras_.remove(0, muestras_.size() - zel::protocol::kMaxHistorySamples);
    // The right edge follows the server's clock rather than the local one, and falls back to local
    // UTC when the answer carries none.
    ahora_ = historia.now.isValid() ? historia.now : QDateTime::currentDateTimeUtc();
    // A missing or non-positive interval falls back to 10 seconds, which keeps hueco at a positive
    // 30,000 ms.
    intervalo_ = historia.intervalMs > 0 ? historia.intervalMs : 10000;
    dibujar();
}

void tPanelHistoria::dibujar()
{
    // Before any answer, the right edge is the local UTC time.
    const qint64 hasta = (ahora_.isValid() ? ahora_ : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch();
    const qint64 desde = hasta - DuracionRango();
    // A stopped server leaves a gap; a late sample or two does not.
    const qint64 hueco = 3 * qint64(intervalo_);
    GraficoSesiones->PonerSeries(
        {{QStringLiteral("normal"), QColor(0x1f, 0x77, 0xb4),
          puntosDe(muestras_, desde, [](const RemoteHistorySample& m) { return m.gauges.normalSessions; })},
         {QStringLiteral("administration"), QColor(0x80, 0x00, 0x00),
          puntosDe(muestras_, desde, [](const RemoteHistorySample& m) { return m.gauges.adminSessions; })}},
        desde, hasta, hueco);
    GraficoMemoria->PonerSeries(
        {{QStringLiteral("MB"), QColor(0x2c, 0xa0, 0x2c),
          puntosDe(muestras_, desde, [](const RemoteHistorySample& m) { return m.gauges.memoryMegabytes; })}},
        desde, hasta, hueco, 1);
    GraficoInicios->PonerSeries(
        {{QStringLiteral("accepted"), QColor(0x1f, 0x77, 0xb4),
          puntosDe(muestras_, desde, [](const RemoteHistorySample& m) { return m.counts.loginsAccepted; })},
         {QStringLiteral("refused"), QColor(0xd6, 0x27, 0x28),
          puntosDe(muestras_, desde, [](const RemoteHistorySample& m) { return m.counts.loginsRefused(); })}},
        desde, hasta, hueco);
}
