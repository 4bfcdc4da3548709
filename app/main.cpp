/*
 * Passes the command line straight to EjecutarConsola and returns its result as the exit status.
 */
#include "app/EjecutarConsola.h"

int main(int argc, char* argv[])
{
    return EjecutarConsola(argc, argv);
}
