#pragma once
// Table keys: the password is stretched once per password and file salt (the
// cipher's own key derivation, done here so that it runs once per process and
// not on every open), and handed to the cipher as a raw key with its salt.

#include <QByteArray>
#include <QString>

namespace zel {

inline constexpr int SaltSize = 16;

// The salt for new files keyed with this password: random, drawn once per process and
// password. Files sharing a password gain nothing from distinct salts (cracking one
// password opens them all anyway), and a shared salt lets one derivation serve them all.
QByteArray saltForNewFiles(const QString& password);
// The key text for sqlite3_key / ATTACH ... KEY: x'<key><salt>' in hex.
QByteArray rawKey(const QString& password, const QByteArray& salt);

} // namespace zel
