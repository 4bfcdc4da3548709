#pragma once
// The busy-cursor stack: up to 20 saved cursors.

#include <Qt>

inline constexpr int kMaxCursores = 20;

// Saves the screen's cursor and shows the given one; with 20 saved, does nothing.
void PonerCursor(Qt::CursorShape cursor);
// Shows the most recently saved cursor, or the default one when none is saved.
void QuitarCursor();

// The cursor the program shows over all its windows; Qt::ArrowCursor is the default one.
Qt::CursorShape CursorPantalla();
int ProfundidadCursor();
