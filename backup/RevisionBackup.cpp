/*
 * Checks a whole archive and turns the result into the user's message. Revisar_Archivo runs the
 * archive verifier with inflation on. When a progress callback is given, it first measures the
 * sizes of the volume files, so that each chunk's position within its volume can be reported as a
 * share of all volumes together. Texto_Verificacion then turns the verifier's report into the text
 * shown.
 */
#include "backup/RevisionBackup.h"

#include "archive/ArchiveFormat.h"

#include <QFileInfo>

#include <vector>

namespace {

// Sizes of the archive's volume files that exist, from the first.
std::vector<qint64> Tamanos_Volumenes(const QString& ruta)
{
    std::vector<qint64> tamanos;
    QString volumen = ruta;
    // Stops at the first volume file that is missing, and after at most 999 volumes. Each next
    // path is derived from the current one with the digits of the next number.
    for (int numero = 1; numero < 1000 && QFileInfo(volumen).isFile(); ++numero) {
        tamanos.push_back(QFileInfo(volumen).size());
        volumen = zel::archive::volumePath(volumen, zel::archive::volumeDigits(numero + 1));
    }
    return tamanos;
}

} // namespace

zel::archive::ArchiveReport Revisar_Archivo(const QString& ruta, const std::function<void(int)>& avance)
{
    zel::archive::ArchiveVerifier verificador(ruta);
    verificador.setInflate(true);
    if (avance) {
        const std::vector<qint64> tamanos = Tamanos_Volumenes(ruta);
        qint64 total = 0;
        for (qint64 t : tamanos)
            total += t;
        verificador.setOnChunk([&avance, tamanos, total](int volumen, qint64 posicion) {
            // Volumes are numbered from 1, so the sizes of all earlier volumes are added to the
            // position. With sizes 100 and 100, volume 2 at position 50 gives 150 of 200, that is
            // 75.
            qint64 hecho = posicion;
            for (int i = 0; i + 1 < volumen && i < int(tamanos.size()); ++i)
                hecho += tamanos[std::size_t(i)];
            // The value is capped at 100. When no volume file was found (total 0), 100 is
            // reported.
            avance(total > 0 ? int(std::min<qint64>(100, hecho * 100 / total)) : 100);
        });
    }
    zel::archive::ArchiveReport informe = verificador.run();
    // Reported even when the run ends early, so a progress bar always ends full.
    if (avance)
        avance(100);
    return informe;
}

QString Texto_Verificacion(const zel::archive::ArchiveReport& informe)
{
    if (informe.sound())
        return QStringLiteral("The backup file has been read from end to end: no defect was found.");
    QString texto = QStringLiteral("The backup file has defects:\r");
    int mostrados = 0;
    for (const zel::archive::ArchiveDefect& d : informe.defects) {
        if (mostrados == kDefectosMostrados)
            break;
        texto += QStringLiteral("\rVolume %1, offset %2: %3").arg(d.volume).arg(d.offset).arg(d.text);
        ++mostrados;
    }
    // With 8 defects, 5 are listed and the text ends with "... and 3 more".
    const qsizetype resto = qsizetype(informe.defects.size()) - mostrados;
    if (resto > 0)
        texto += QStringLiteral("\r... and %1 more.").arg(resto);
    // A report that is not sound but holds no defect means the archive ends before its end mark.
    if (informe.defects.empty())
        texto += QStringLiteral("\rThe archive ends before its end mark.");
    return texto;
}
