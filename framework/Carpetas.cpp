/*
 * Shows folder choosers. Both entry points go through elegirCarpeta. When a ScriptedDialogs
 * instance is active, it supplies the answer instead of a dialog.
 */
#include "framework/Carpetas.h"

#include "framework/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaProperty>

namespace {

std::optional<QString> elegirCarpeta(const QString& titulo, const QString& etiqueta, const QString& inicial,
                                     bool ocultas)
{
    if (auto* guion = zel::ScriptedDialogs::active())
        return guion->takeFolder(inicial);
    QFileDialog dialogo(QApplication::activeWindow(), titulo);
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly, true);
    dialogo.setOption(QFileDialog::DontUseNativeDialog, true);
    // Hidden folders are listed only when ocultas is true.
    if (ocultas)
        dialogo.setFilter(dialogo.filter() | QDir::Hidden);
    if (!etiqueta.isEmpty())
        dialogo.setLabelText(QFileDialog::LookIn, etiqueta);
    if (!inicial.isEmpty())
        dialogo.setDirectory(QDir(inicial).absolutePath());
    // Cancelling, an empty selection, or a path that is not a directory all give nullopt. A chosen
    // folder is returned with native separators.
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return std::nullopt;
    const QString elegida = dialogo.selectedFiles().front();
    if (!QFileInfo(elegida).isDir())
        return std::nullopt;
    return QDir::toNativeSeparators(elegida);
}

} // namespace

bool SeleccionarDirectorio(QString& carpeta)
{
    try {
        const std::optional<QString> elegida =
            elegirCarpeta(QStringLiteral("Select the directory"), QString(), carpeta, false);
        if (!elegida)
            return false;
        carpeta = *elegida;
        return true;
    } catch (...) {
        // A dialog that cannot be shown chooses nothing, as a cancel does: the folder stays.
        return false;
    }
}

void Buscar_Carpeta(const QString& etiqueta, const QString& inicial, QWidget* edicion)
{
    // Unlike SeleccionarDirectorio, this function does not catch exceptions from the dialog, so
    // they reach the caller.
    const std::optional<QString> elegida = elegirCarpeta(QStringLiteral("Folder selection"), etiqueta, inicial, true);
    if (elegida && edicion) {
        // A QLineEdit receives the text directly. Any other widget receives it through its user
        // property, and a widget without one is left unchanged.
        if (auto* linea = qobject_cast<QLineEdit*>(edicion))
            linea->setText(*elegida);
        else if (const QMetaProperty p = edicion->metaObject()->userProperty(); p.isValid())
            p.write(edicion, *elegida);
    }
    if (edicion)
        edicion->setFocus();
}
