#pragma once
// Reads values from an INI file the way the console writes it: sections in
// square brackets, key=value lines, section and key names without regard to
// case, Windows-1252 text.

#include <QString>

namespace zel::server {

// The value of key in section; fallback when the file, section or key is missing.
QString readIniValue(const QString& path, const QString& section, const QString& key, const QString& fallback);

} // namespace zel::server
