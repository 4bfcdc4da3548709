#pragma once
// Reading the logs the console shows: its own error log (the entries
// GrabarLog appends, each begun by a "***** " line, in Windows-1252) and the
// lines of the server's log. Only the end of a file is read, so a log of any
// size opens at once; damaged bytes never stop the reading.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

struct tEntradaLog {
    QString fecha;
    QString usuario;
    QString equipo;
    QString mensaje;

    // "fecha  usuario  equipo  mensaje" for the clipboard.
    QString Texto() const;
    bool operator==(const tEntradaLog&) const = default;
};

struct tLecturaLog {
    QList<tEntradaLog> entradas; // newest first
    bool recortado = false;      // only the end of the file was read
    QString error;               // empty when the file was read, or does not exist
};

// Bytes of the end of the error log the window reads.
inline constexpr qint64 kBytesLogErrores = 2 << 20;

// The entries of an error log text, newest first. When `principioCortado` the
// text begins inside an entry, which is left out.
QList<tEntradaLog> AnalizarLogErrores(QByteArrayView bytes, bool principioCortado);

// The last `maxBytes` of the error log, parsed. A missing file has no entries.
tLecturaLog LeerLogErrores(const QString& ruta, qint64 maxBytes = kBytesLogErrores);

// Lines of the server's log ("<ISO date> <message>", oldest first), newest
// first; each line one entry, its escapes kept as written and any control
// character left in it shown as an escape.
QList<tEntradaLog> AnalizarLogServidor(const QStringList& lineas);
