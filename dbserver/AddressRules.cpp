#include "dbserver/AddressRules.h"

namespace zel::server {

namespace {

// "010.001.000.025" and "10.1.0.25" are the same address.
QString plainAddress(const QString& text)
{
    const QStringList groups = text.trimmed().split(u'.');
    if (groups.size() != 4)
        return text.trimmed();
    QStringList plain;
    for (const QString& group : groups) {
        bool ok = false;
        const int value = group.trimmed().toInt(&ok);
        if (!ok)
            return text.trimmed();
        plain.append(QString::number(value));
    }
    return plain.join(u'.');
}

bool listed(const QString& address, const QStringList& list)
{
    for (const QString& entry : list)
        if (entry.trimmed() == QLatin1String("*") || (!entry.trimmed().isEmpty() && plainAddress(entry) == address))
            return true;
    return false;
}

} // namespace

bool addressAllowed(const QString& address, const QStringList& authorised, const QStringList& blocked)
{
    const QString plain = plainAddress(address);
    if (listed(plain, blocked))
        return false;
    return listed(plain, authorised);
}

} // namespace zel::server
