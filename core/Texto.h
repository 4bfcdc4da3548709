#pragma once
// Spanish-aware text case and list splitting.

#include <QString>
#include <QStringList>

// Capitals: á é í ñ ó ú become Á É Í Ñ Ó Ú; otherwise only ASCII letters change.
QString MayusculasEsp(const QString& texto);
// Small letters: Á É Í Ñ Ó Ú become á é í ñ ó ú; otherwise only ASCII letters change.
QString MinusculasEsp(const QString& texto);
// The first character through MayusculasEsp, the rest unchanged.
QString PrimeraMayuscula(const QString& texto);
// Clears lista and adds the pieces of texto between semicolons; a trailing
// semicolon adds no empty piece, two in a row add one.
void DividirLista(const QString& texto, QStringList& lista);
