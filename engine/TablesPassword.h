#pragma once
// The application's table password as the engine's sessions take it.

#include <QString>

namespace zel {

// ClaveTablas (core/CryptoTwofish.h) as a session password: its bytes taken
// as Latin-1 characters. Everything that adds the tables' password to a session uses this.
QString tablesPassword();

} // namespace zel
