/*
 * Builds the session password from ClaveTablas, passing the length so that zero bytes inside it
 * are kept.
 */
#include "engine/TablesPassword.h"

#include "core/CryptoTwofish.h"

namespace zel {

QString tablesPassword()
{
    const std::string password = ClaveTablas();
    return QString::fromLatin1(password.data(), qsizetype(password.size()));
}

} // namespace zel
