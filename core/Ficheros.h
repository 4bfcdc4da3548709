#pragma once
// Listing, deleting and copying the files of a folder by mask. Masks follow
// the Windows rules ("*" any run, "?" one character, "*.*" every name, a final
// ".*" also matches names without extension) and ignore ASCII case.

#include <QString>
#include <QStringList>
#include <functional>

// Adds (without clearing) the names of the entries that match patron (folder +
// mask), hidden ones included; folders ("." and ".." too) only when
// incluirCarpetas. With rutasCompletas each name becomes an absolute path;
// without conExtension each name loses its extension.
void ListarFicheros(const QString& patron, QStringList& lista, bool rutasCompletas, bool conExtension,
                    bool incluirCarpetas);
// Permanently deletes the files of carpeta that match mascara. Returns false
// when some could not be deleted; the others are deleted all the same.
bool BorrarFicheros(const QString& carpeta, const QString& mascara);
// Copies the files of carpeta that match mascara into destino (created when
// missing), replacing files of the same name there, whatever their case; each
// copy appears complete or not at all. Returns false when some failed.
bool CopiarFicheros(const QString& carpeta, const QString& mascara, const QString& destino);

namespace zel {

// True when name matches mask by the rules above.
bool matchesMask(const QString& name, const QString& mask);
// True when two names are equal without regard to ASCII case.
bool sameNameIgnoringCase(const QString& a, const QString& b);
// The path of the entry whose name equals path's last name without regard to
// ASCII case: path itself when it exists, else the first such entry of its
// folder, else an empty text.
QString findIgnoringCase(const QString& path);

// Shows a busy indicator while files are deleted. The window framework
// installs the busy cursor here; without it nothing is shown.
void setBusyIndicator(std::function<void()> show, std::function<void()> hide);

} // namespace zel
