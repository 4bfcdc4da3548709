/*
 * Checks a client address against the blocked list first, so a blocked match beats any authorised
 * one. Both the address and each list entry are trimmed and normalised before they are compared.
 */
#include "dbserver/AddressRules.h"

#include "core/DireccionesIP.h"

namespace zel::server {

namespace {

bool listed(const QString& address, const QStringList& list)
{
    for (const QString& entry : list) {
        const QString text = entry.trimmed();
        // An empty entry never matches, but "*" matches any address.
        if (text == QLatin1String("*") || (!text.isEmpty() && QuitarCerosIP(text) == address))
            return true;
    }
    return false;
}

} // namespace

bool addressAllowed(const QString& address, const QStringList& authorised, const QStringList& blocked)
{
    const QString plain = QuitarCerosIP(address.trimmed());
    if (listed(plain, blocked))
        return false;
    return listed(plain, authorised);
}

bool isLoopback(const QString& address)
{
    return QuitarCerosIP(address.trimmed()) == QLatin1String("127.0.0.1");
}

} // namespace zel::server
