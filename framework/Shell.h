#pragma once
// Opening documents, addresses and programs through the desktop.

#include <QString>

// The target as it is handed to the desktop: e-mail addresses get "mailto:".
QString PrepararDestino(const QString& destino);

// Opens a document, folder, web or e-mail address, or starts a program with
// parameters in a folder. Failures are ignored. modo 0 is hidden, 1 normal.
void AbrirDocumento(const QString& destino, const QString& parametros = QString(),
                    const QString& carpeta = QString(), int modo = 1);

// With soloUnaVez and a window class: a program started here under that
// class is not started twice while it runs; with modo 0 the running one is
// closed and started again.
void AbrirPrograma(const QString& destino, const QString& parametros, const QString& carpeta, bool soloUnaVez,
                   const QString& claseVentana, int modo);

// Asks the program started under that class to end.
void CerrarVentana(const QString& claseVentana, const QString& titulo = QString());

// Asks every program started here that still runs to end (SIGTERM), and waits
// up to esperaMs for them; those still running are then killed.
void TerminarProgramas(int esperaMs);
