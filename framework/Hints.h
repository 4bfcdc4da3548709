#pragma once
// Hints are "short|long": the short part is the tool tip, the long part the
// status-bar text; a hint without "|" is both.

#include <QString>

class QObject;

QString HintCorto(const QString& hint);
QString HintLargo(const QString& hint);

// Sets tool tip and status tip of a widget or an action; other objects are left alone.
void PonerHint(QObject* componente, const QString& hint);
