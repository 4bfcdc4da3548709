#pragma once
// The server's history file, <program>.history: "ZELHIST1", the sample
// interval in milliseconds (u32), the sample count (u32), the samples in their
// compact wire layout, oldest first, and the CRC-32 of everything before it.
// It is replaced in one step, so a killed server leaves the old one or the new one.

#include "engine/remote/HistoryProtocol.h"

#include <QList>
#include <QString>

#include <optional>

namespace zel::server {

struct HistoryFileContents {
    int32_t intervalMs = 0;
    QList<protocol::RemoteHistorySample> samples;
};

// The bytes of the file.
QByteArray encodeHistoryFile(const HistoryFileContents& contents);
// The contents of the bytes; nullopt when they are not a whole history file.
std::optional<HistoryFileContents> decodeHistoryFile(const QByteArray& bytes);

// Throws FileError.
void writeHistoryFile(const QString& path, const HistoryFileContents& contents);
// Empty when there is no file. Throws FileError when it cannot be read or is damaged.
HistoryFileContents readHistoryFile(const QString& path);

} // namespace zel::server
