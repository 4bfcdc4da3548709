// Sub-commands whose subsystem has not been built yet. Each moves to a file of
// its own (CmdLangdb.cpp, CmdDemo.cpp, ...) when it is written.
#include "tools/zeltool/Commands.h"

#include <QTextStream>

namespace {
int notYetBuilt(const char* name)
{
    QTextStream(stderr) << "zeltool: the command '" << name << "' is not available in this build\n";
    return 1;
}
} // namespace

int runLangdb(const QStringList&) { return notYetBuilt("langdb"); }
int runDemo(const QStringList&) { return notYetBuilt("demo"); }
int runUser(const QStringList&) { return notYetBuilt("user"); }
int runAdmin(const QStringList&) { return notYetBuilt("admin"); }
int runBackup(const QStringList&) { return notYetBuilt("backup"); }
int runRestore(const QStringList&) { return notYetBuilt("restore"); }
int runInfo(const QStringList&) { return notYetBuilt("info"); }
int runVerify(const QStringList&) { return notYetBuilt("verify"); }
