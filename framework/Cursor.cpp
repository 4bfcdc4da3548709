/*
 * Keeps a stack of up to kMaxCursores saved shapes over Qt's override cursor. PonerCursor pushes
 * the shape being shown and shows the new one, and QuitarCursor pops and shows the saved shape; an
 * empty stack means the arrow.
 */
#include "framework/Cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <array>

namespace {

std::array<Qt::CursorShape, kMaxCursores> guardados{};
int profundidad = 0;
Qt::CursorShape actual = Qt::ArrowCursor;

void mostrar(Qt::CursorShape cursor)
{
    actual = cursor;
    // The arrow is shown by removing every override cursor; other shapes replace the top override
    // rather than stacking another.
    if (cursor == Qt::ArrowCursor) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        QGuiApplication::changeOverrideCursor(QCursor(cursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(cursor));
    }
}

} // namespace

void PonerCursor(Qt::CursorShape cursor)
{
    if (profundidad >= kMaxCursores)
        return;
    guardados[profundidad++] = actual;
    mostrar(cursor);
}

void QuitarCursor()
{
    mostrar(profundidad > 0 ? guardados[--profundidad] : Qt::ArrowCursor);
}

Qt::CursorShape CursorPantalla()
{
    return actual;
}

int ProfundidadCursor()
{
    return profundidad;
}
