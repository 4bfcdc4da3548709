#pragma once
// IPv4 address texts: the padded form of the dialogs (010.001.000.025) and the
// plain form of files and sessions (10.1.0.25).

#include <QString>

// Each of the four groups (trimmed; empty or invalid counts as 0) with at least
// three digits; "000.000.000.000" gives the empty text. The first three groups
// end at the next dot, the rest is the fourth.
QString NormalizarIP(const QString& texto);
// True when the first three groups (trimmed) and the fourth (as it stands) are
// all numbers from 0 to 255.
bool ValidarIP(const QString& texto);
// Each group between dots without leading zeros (invalid counts as 0); an empty
// last group is dropped, so an empty text stays empty.
QString QuitarCerosIP(const QString& texto);
// The computer's host name and its first IPv4 address in the padded form.
// Returns false with textoError set when either cannot be had.
bool DireccionLocal(QString& nombreHost, QString& direccion, QString& textoError);
