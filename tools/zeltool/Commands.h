#pragma once
// Sub-commands of zeltool. Each takes the arguments after its own name and
// returns the process exit code (0 success, 1 failure, 2 bad usage).

#include <QStringList>

int runLangdb(const QStringList& args);  // langdb SOURCE OUT
int runDemo(const QStringList& args);    // demo DIR [options]
int runUser(const QStringList& args);    // user --address A --port P ...
int runAdmin(const QStringList& args);   // admin --address A --port P ... REQUEST [ARGS]
int runBackup(const QStringList& args);  // backup ARCHIVE MASK... [options]
int runRestore(const QStringList& args); // restore ARCHIVE DESTDIR [options]
int runInfo(const QStringList& args);    // info ARCHIVE
int runVerify(const QStringList& args);  // verify ARCHIVE [--key K]
int runCheck(const QStringList& args);   // check INSTALLDIR [--locale ID]
// The unattended commands return the statuses of tools/zeltool/Desatendido.h.
int runBackupNow(const QStringList& args);  // backup-now INSTALLDIR --to FOLDER --credentials FILE ...
int runRestoreNow(const QStringList& args); // restore-now INSTALLDIR ARCHIVE --credentials FILE
