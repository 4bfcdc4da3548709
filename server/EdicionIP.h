#pragma once
// The address fields of the login and server-address dialogs: four groups of
// three digits with their dots, blanks shown as spaces.

#include <QString>

class QLineEdit;

// The text of an empty address field.
inline constexpr const char* kIPVacia = "   .   .   .   ";

// Whether a typed character may enter an address field with the caret at
// posicion: digits and backspace always, a dot unless it would start a group.
bool TeclaIPPermitida(QChar tecla, int posicion);

// Gives the field its mask (15 characters) and the key filter above.
void PrepararEdicionIP(QLineEdit* edicion);

// The field's text as it shows, blanks included ("192.168.1  .10 ").
QString TextoIP(const QLineEdit* edicion);
