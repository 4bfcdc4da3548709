/*
 * Sorts refused logins into counters by engine error code, copies every counter into a protocol
 * snapshot, and reads the process's resident memory from /proc. totals loads each atomic field
 * separately, so a snapshot taken while other threads add does not show a single instant.
 */
#include "dbserver/ServerCounters.h"

#include "engine/remote/ErrorCodes.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace zel::server {

void ServerCounters::loginRefused(int code)
{
    switch (code) {
    case codes::BadUserOrPassword: ++loginsRefusedPassword; break;
    case codes::AddressNotAllowed: ++loginsRefusedAddress; break;
    case codes::TooManyFailedLogins: ++loginsRefusedThrottled; break;
    // Every code other than the three above is counted in loginsRefusedOther.
    default: ++loginsRefusedOther; break;
    }
}

protocol::RemoteCounters ServerCounters::totals() const
{
    protocol::RemoteCounters c;
    c.loginsAccepted = loginsAccepted;
    c.loginsRefusedPassword = loginsRefusedPassword;
    c.loginsRefusedAddress = loginsRefusedAddress;
    c.loginsRefusedThrottled = loginsRefusedThrottled;
    c.loginsRefusedOther = loginsRefusedOther;
    c.requests = requests;
    c.bytesIn = traffic.in;
    c.bytesOut = traffic.out;
    c.recordsRead = recordsRead;
    c.recordsWritten = recordsWritten;
    return c;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    if (parts.size() < 2)
        return 0;
    // The second field of statm is the resident page count. For example, 25600 pages of 4096 bytes
    // give 104857600 bytes, which is 100 MB.
    return double(parts[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace zel::server
