#pragma once
// What the backup tests share: a data folder of known files, its contents
// read back byte for byte, and archives made straight with the engine.

#include "archive/BackupFile.h"
#include "backup/core/NombreBackup.h"
#include "core/Ficheros.h"
#include "core/Rutas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>

namespace zeltest {

// Name (as on disk) -> bytes of every file of a folder.
inline QMap<QString, QByteArray> Contenido(const QString& carpeta)
{
    QMap<QString, QByteArray> ficheros;
    const QFileInfoList lista = QDir(carpeta).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : lista) {
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly))
            ficheros.insert(info.fileName(), f.readAll());
    }
    return ficheros;
}

inline QMap<QString, QByteArray> SinMayusculas(const QMap<QString, QByteArray>& ficheros)
{
    QMap<QString, QByteArray> resultado;
    for (auto it = ficheros.begin(); it != ficheros.end(); ++it)
        resultado.insert(it.key().toLower(), it.value());
    return resultado;
}

// Bytes that compress about by half, the same for the same seed.
inline QByteArray Bytes(int tamano, quint32 semilla)
{
    QRandomGenerator generador(semilla);
    QByteArray bytes(tamano, Qt::Uninitialized);
    for (int i = 0; i < tamano; ++i)
        bytes[i] = (i / 64) % 2 ? char('a' + i % 7) : char(generador.generate() & 0xff);
    return bytes;
}

inline bool Escribir(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline bool Anadir(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

// Data files as the application leaves them, one in lower case.
inline void Llenar_Datos(const QString& carpeta)
{
    QDir(carpeta).removeRecursively();
    QDir().mkpath(carpeta);
    struct tFichero {
        const char* nombre;
        int tamano;
    };
    const tFichero ficheros[] = {
        {"BdEmpleados.dat", 300000}, {"BdRedUsuarios.dat", 40000}, {"bdusuarios.dat", 20000}, {"BdFamilias.DAT", 70000}};
    quint32 semilla = 1;
    for (const tFichero& f : ficheros)
        Escribir(QDir(carpeta).filePath(QLatin1String(f.nombre)), Bytes(f.tamano, semilla++));
}

// An archive of the BD files of datos, as the console writes it, with the given title.
inline bool Hacer_Archivo(const QString& datos, const QString& ruta, const QByteArray& titulo, int maxSize = 0)
{
    TBackupFile motor;
    motor.setBackupTitle(titulo);
    motor.setCompressionLevel(clMax);
    motor.setMaxSize(maxSize);
    // Every further volume goes beside the first, without asking.
    motor.setOnNeedDisk([](QObject*, quint16, bool& seguir) { seguir = true; });
    QStringList lista;
    ListarFicheros(QDir(datos).filePath(QStringLiteral("BD*.*")), lista, true, true, true);
    return motor.Backup(lista, ruta);
}

// The archive sealed with its own name.
inline bool Hacer_Archivo(const QString& datos, const QString& ruta, int maxSize = 0)
{
    return Hacer_Archivo(datos, ruta, Sellar_Titulo(zel::fileNamePart(ruta)), maxSize);
}

inline bool Cortar(const QString& ruta, qint64 tamano)
{
    QFile f(ruta);
    return f.resize(tamano);
}

} // namespace zeltest
