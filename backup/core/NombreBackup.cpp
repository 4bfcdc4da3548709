/*
 * Builds backup file names and seals a name into an archive title with the application key. It
 * also tells who made an archive from its deciphered title. Text becomes Windows-1252 bytes before
 * encryption and comes back the same way, so sealing and deciphering mirror each other.
 */
#include "backup/core/NombreBackup.h"

#include "core/Cp1252.h"
#include "core/CryptoTwofish.h"
#include "settings/ConstantesAdmin.h"

namespace {

const QLatin1String kPrefijo("Backup ");
const QLatin1String kExtension(".bck");

} // namespace

QString Nombre_Fichero_Backup(QDate fecha)
{
    // Only the first 4 characters of the version are used. The date is zero-padded as
    // year-month-day.
    return kPrefijo + Titulo_Corto() + u' ' + Version_Programa().left(4)
           + QString::asprintf(" %.4d-%.2d-%.2d", fecha.year(), fecha.month(), fecha.day()) + kExtension;
}

QByteArray Sellar_Titulo(const QString& nombre)
{
    const QByteArray bytes = zel::toCp1252(nombre);
    const std::string sellado = Encripta(bytes.toStdString(), ClaveEncriptadora());
    return QByteArray(sellado.data(), qsizetype(sellado.size()));
}

QString Descifrar_Titulo(const QByteArray& titulo)
{
    const std::string texto = Desencripta(titulo.toStdString(), ClaveEncriptadora());
    return zel::fromCp1252(QByteArray(texto.data(), qsizetype(texto.size())));
}

tOrigenBackup Origen_Backup(const QString& texto)
{
    // The program's own title is tested first. The Personal title is that title with "Admin "
    // removed, ignoring case.
    if (texto.contains(kPrefijo + Titulo_Corto()))
        return tOrigenBackup::Programa;
    QString personal = Titulo_Corto();
    personal.remove(QStringLiteral("Admin "), Qt::CaseInsensitive);
    if (texto.contains(kPrefijo + personal))
        return tOrigenBackup::Personal;
    return tOrigenBackup::Ajeno;
}

bool Titulo_Completo(const QString& texto)
{
    // indexOf finds the first ".bck". For "a.bck" that is 1, and 1 + 4 = 5 equals the length, so
    // the name is whole. A name with an earlier ".bck" fails.
    const qsizetype primera = texto.indexOf(kExtension);
    return primera >= 0 && primera + kExtension.size() == texto.size();
}
