#pragma once
// Lays out an installation folder: Datos/ with every shared and employee table
// at its current structure, DbServer/ with the server's INI, and, when asked,
// the programs beside zeltool. A demo installation fills the tables with
// sample people; an empty one holds only the configuration record and the
// initial administrator in the users table.

#include <QString>

namespace zeltool {

struct InstallationOptions
{
    QString dir;
    QString address = QStringLiteral("127.0.0.1");
    int port = 12005;
    int adminPort = 12006;
    int localeId = 1033;
    bool demoData = true;    // sample people, profiles and Readme.rtf
    bool programs = true;    // copy the console, server, language database and help
    bool oldFormat = false;
    bool usersV1 = false;
    bool belowTargets = false;
    bool leftovers = false;
    bool force = false;      // replace an existing data folder (demo only)
    qint64 sizeMb = 0;
    unsigned seed = 2026;
};

// Lays out the installation options ask for. Throws zel::EngineError when a
// folder or file cannot be written, or when the folder already holds data
// that may not be replaced.
void layOutInstallation(const InstallationOptions& options);

} // namespace zeltool
