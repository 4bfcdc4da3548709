/*
 * Maps a locale name to a numeric locale id through a fixed table, rebuilds an engine table under
 * a new locale id, and deletes the engine's leftover copy files by extension. Buscar_Idioma_Locale
 * is the one lookup. Idioma_De_Locale and Idioma_Por_Defecto differ only in the fallback they give
 * when it finds nothing, and Texto_Idioma_Desconocido words the case where the system locale falls
 * through to kIdiomaDesconocido. Failures of the table change and of the deletion go to
 * zel::reportError and come back as false.
 */
#include "structure/core/UtilTablas.h"

#include "core/ErrorReporter.h"
#include "core/FileError.h"
#include "core/Ficheros.h"
#include "engine/LocalTable.h"

#include <QLocale>

#include <map>
#include <cerrno>

std::optional<int> Buscar_Idioma_Locale(const QString& nombre)
{
    // Keys are the bare language_TERRITORY form the normalisation below produces; std::map
    // compares QString exactly, so a name that differs only in case, such as "es_es", is not
    // found.
    static const std::map<QString, int> ids = {
        {QStringLiteral("C"), 1033},     {QStringLiteral("POSIX"), 1033},
        {QStringLiteral("en_US"), 1033}, {QStringLiteral("en_GB"), 2057}, {QStringLiteral("en_AU"), 3081},
        {QStringLiteral("en_CA"), 4105}, {QStringLiteral("en_IE"), 6153}, {QStringLiteral("es_ES"), 3082},
        {QStringLiteral("es_MX"), 2058}, {QStringLiteral("es_AR"), 11274}, {QStringLiteral("ca_ES"), 1027},
        {QStringLiteral("eu_ES"), 1069}, {QStringLiteral("gl_ES"), 1110}, {QStringLiteral("fr_FR"), 1036},
        {QStringLiteral("fr_BE"), 2060}, {QStringLiteral("fr_CA"), 3084}, {QStringLiteral("fr_CH"), 4108},
        {QStringLiteral("de_DE"), 1031}, {QStringLiteral("de_AT"), 3079}, {QStringLiteral("de_CH"), 2055},
        {QStringLiteral("it_IT"), 1040}, {QStringLiteral("pt_PT"), 2070}, {QStringLiteral("pt_BR"), 1046},
        {QStringLiteral("nl_NL"), 1043}, {QStringLiteral("nl_BE"), 2067}, {QStringLiteral("da_DK"), 1030},
        {QStringLiteral("sv_SE"), 1053}, {QStringLiteral("nb_NO"), 1044}, {QStringLiteral("fi_FI"), 1035},
        {QStringLiteral("pl_PL"), 1045}, {QStringLiteral("cs_CZ"), 1029}, {QStringLiteral("hu_HU"), 1038},
        {QStringLiteral("ru_RU"), 1049}, {QStringLiteral("tr_TR"), 1055}, {QStringLiteral("el_GR"), 1032},
    };
    // "fr_FR.UTF-8@euro" and "fr-FR" name the same locale as "fr_FR".
    QString clave = nombre.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    clave.replace(QLatin1Char('-'), QLatin1Char('_'));
    // A name with neither '.' nor '@' passes both sections whole, so "es_ES" is looked up as it
    // stands.
    const auto encontrado = ids.find(clave);
    if (encontrado == ids.end())
        return std::nullopt;
    return encontrado->second;
}

int Idioma_De_Locale(const QString& nombre)
{
    // Unknown names fall back to 1033, the id the table also gives "C", "POSIX" and "en_US", so a
    // caller of this form cannot tell an unknown locale from those.
    return Buscar_Idioma_Locale(nombre).value_or(1033);
}

int Idioma_Por_Defecto()
{
    // Unlike Idioma_De_Locale, the fallback here is kIdiomaDesconocido rather than 1033.
    return Buscar_Idioma_Locale(QLocale::system().name()).value_or(kIdiomaDesconocido);
}

QString Texto_Idioma_Desconocido()
{
    return QStringLiteral("The locale of this computer (\"%1\") is not one the structure check knows; the locale "
                          "of the tables was left as it is.")
        .arg(QLocale::system().name());
}

bool Cambiar_Idioma_Tabla(zel::LocalTable& tabla, int idioma)
{
    try {
        // The properties are read first so that a table already in idioma costs neither a
        // definition load nor a rebuild.
        zel::TableProperties propiedades = tabla.properties();
        if (propiedades.localeId == idioma)
            return true;
        // restructure is given the properties read above with only localeId changed, so every
        // other property goes back as it was read.
        tabla.loadDefinitions();
        propiedades.localeId = idioma;
        tabla.restructure(propiedades, false);
        return true;
    } catch (const std::exception& error) {
        // Any std::exception from reading, loading or rebuilding ends here; the table name goes
        // into the report's title and the routine falls through to false.
        zel::reportError(error, QStringLiteral("Error changing language of file \"%1\"").arg(tabla.tableName()));
    }
    return false;
}

bool Borrar_Copias_Motor(const QString& carpeta, const QString& patron)
{
    // Tried in this order; a failure on one extension ends the loop, so the later extensions are
    // left undeleted.
    static const char* const extensiones[] = {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"};
    for (const char* extension : extensiones) {
        const QString mascara = patron + QLatin1String(extension);
        if (!BorrarFicheros(carpeta, mascara)) {
            // Reported once, for the first extension that fails, with the folder and the errno
            // left by the failed deletion.
            zel::reportError(
                zel::FileError(QStringLiteral("Cannot delete every file %1 in %2").arg(mascara, carpeta), carpeta, errno),
                QStringLiteral("Error deleting obsolete database files"));
            return false;
        }
    }
    return true;
}
