/*
 * Splits "short|long" hints at their first bar and sets the parts as tool tip and status tip.
 */
#include "framework/Hints.h"

#include <QAction>
#include <QWidget>

QString HintCorto(const QString& hint)
{
    const qsizetype barra = hint.indexOf(QLatin1Char('|'));
    return barra < 0 ? hint : hint.left(barra);
}

QString HintLargo(const QString& hint)
{
    const qsizetype barra = hint.indexOf(QLatin1Char('|'));
    // Only the first bar splits: "a|b|c" gives short "a" and long "b|c".
    return barra < 0 ? hint : hint.mid(barra + 1);
}

void PonerHint(QObject* componente, const QString& hint)
{
    if (auto* accion = qobject_cast<QAction*>(componente)) {
        accion->setToolTip(HintCorto(hint));
        accion->setStatusTip(HintLargo(hint));
    } else if (auto* control = qobject_cast<QWidget*>(componente)) {
        control->setToolTip(HintCorto(hint));
        control->setStatusTip(HintLargo(hint));
    }
}
