// Not built yet: this command arrives with its subsystem.
#include "tools/zeltool/Commands.h"

#include <QTextStream>

int runInfo(const QStringList&)
{
    QTextStream(stderr) << "zeltool: the command 'info' is not available in this build\n";
    return 1;
}
