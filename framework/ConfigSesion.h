#pragma once
// Stored remote-session settings applied to a remote session.

#include "engine/remote/RemoteSession.h"

// Copies the settings into the session: with incluirDireccion the host,
// address, port and service, always the compression, tracing, pinging, ping
// interval and time-out. Any record with those fields serves (the connection
// profile tPerfilConexion is one).
template <class tConfig>
void AplicarConfigSesion(zel::RemoteSession& sesion, bool incluirDireccion, const tConfig& config)
{
    if (incluirDireccion) {
        sesion.RemoteHost = config.RemoteHost;
        sesion.RemoteAddress = config.RemoteAddress;
        sesion.RemotePort = config.RemotePort;
        sesion.RemoteService = config.RemoteService;
    }
    sesion.RemoteCompression = config.RemoteCompression;
    sesion.RemoteTrace = config.RemoteTrace;
    sesion.RemotePing = config.RemotePing;
    sesion.RemotePingInterval = config.RemotePingInterval;
    sesion.RemoteTimeout = config.RemoteTimeout;
}
