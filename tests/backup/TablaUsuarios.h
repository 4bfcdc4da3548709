#pragma once
// The application's users table of a demo installation, read through the real server.

#include "core/CryptoTwofish.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "tests/server/ServerProcess.h"

#include <QtGlobal>

namespace zeltest {

// Rows of the users table; with borrarUltimo, its last row is deleted first. -1 on failure.
inline int Usuarios_Tabla(const ServerProcess& servidor, bool borrarUltimo = false)
try {
    auto sesion = servidor.session(false, QString::fromLatin1(zel::kFirstConnectionUser), servidor.adminPassword());
    sesion->AddPassword(QString::fromStdString(ClaveTablas()));
    sesion->Open();
    zel::RemoteTable tabla(*sesion);
    tabla.setDatabaseName(QStringLiteral("EmpleadosZELMU"));
    tabla.setTableName(QStringLiteral("BdRedUsuarios"));
    tabla.open();
    if (borrarUltimo) {
        tabla.last();
        tabla.deleteRecord();
    }
    const int n = tabla.recordCount();
    tabla.close();
    sesion->Close();
    return n;
} catch (const std::exception& e) {
    qWarning("reading the users table failed: %s", e.what());
    return -1;
}

} // namespace zeltest
