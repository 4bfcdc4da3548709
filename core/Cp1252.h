#pragma once
// The Windows-1252 code page of the byte formats (options file, INI files,
// error log, archive names and titles).
//
// Decoding never fails: the five bytes the code page leaves undefined (81, 8D,
// 8F, 90, 9D) decode to the control characters of the same value, so decoding
// and encoding again gives back the original bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zel {

// Returns the character of one Windows-1252 byte.
char16_t fromCp1252(unsigned char byte);
// Returns the byte of a character, or -1 when the code page has none for it.
int toCp1252(char32_t character);

QString fromCp1252(QByteArrayView bytes);
// Characters the code page cannot hold become '?' (one per character).
QByteArray toCp1252(QStringView text);
// True when every character of text has a Windows-1252 byte.
bool fitsCp1252(QStringView text);

} // namespace zel
