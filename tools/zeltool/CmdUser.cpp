// Not built yet: this command arrives with its subsystem.
#include "tools/zeltool/Commands.h"

#include <QTextStream>

int runUser(const QStringList&)
{
    QTextStream(stderr) << "zeltool: the command 'user' is not available in this build\n";
    return 1;
}
