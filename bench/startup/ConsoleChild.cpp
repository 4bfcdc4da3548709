// The console as it starts, reporting "shown" when its main window has been
// painted for the first time, then closing down.
#include "app/EjecutarConsola.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    return EjecutarConsola(argc, argv, [] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}
