// zeltool info ARCHIVE: the header (title in hexadecimal, total, file count)
// and the stored files, read without inflating anything but the file-ID list.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveVerifier.h"
#include "archive/FileTime.h"
#include "core/Cp1252.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

// Verifies the archive, prints its header and entries, then turns every defect found into one
// failure carrying all the messages.
int info(const QString& archive)
{
    // A folder fails this check as well, since isFile is false for directories.
    if (!QFileInfo(archive).isFile())
        throw zeltool::CommandError(zeltool::kFailure, QStringLiteral("the archive %1 does not exist").arg(archive));
    // setInflate is not called here, so the verifier reads the stored entries without inflating
    // their data.
    const zel::archive::ArchiveReport report = zel::archive::ArchiveVerifier(archive).run();
    QTextStream out(stdout);
    // The total is printed through quint32, so it shows as a plain 32-bit count.
    out << "Title: " << report.title.toHex(' ') << '\n'
        << "Total size: " << quint32(report.total) << '\n'
        << "File count: " << report.fileCount << '\n'
        << "Volumes: " << report.volumes << '\n'
        << "Files:\n";
    for (const auto& entry : report.entries) {
        // The file-ID list is an internal entry. It is left out of the file listing, and its lines
        // are printed below from report.fileIds instead.
        if (entry.name == zel::archive::FileListName)
            continue;
        // A file time that does not unpack to a valid date prints as "?" rather than an empty
        // field.
        const QDateTime time = zel::archive::unpackFileTime(entry.fileTime);
        out << "  " << zel::fromCp1252(entry.name) << '\t'
            << (time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("?")) << '\t'
            << entry.storedBytes << " bytes stored\n";
    }
    if (!report.fileIds.isEmpty()) {
        out << "File IDs:\n";
        for (const QString& line : report.fileIds)
            out << "  " << line << '\n';
    }
    // Flushed before any error is thrown, so the whole listing reaches stdout ahead of the failure
    // messages.
    out.flush();
    QStringList defects;
    for (const auto& defect : report.defects)
        defects.append(
            QStringLiteral("volume %1, offset %2: %3").arg(defect.volume).arg(defect.offset).arg(defect.text));
    // A missing end mark is reported only when no other defect was found, so it does not pile onto
    // the real cause.
    if (!report.endMark && report.defects.empty())
        defects.append(QStringLiteral("the archive has no end mark"));
    // sound() alone decides the exit status; the listing above is printed either way.
    if (!report.sound())
        throw zeltool::CommandError(zeltool::kFailure, defects);
    return zeltool::kSuccess;
}

} // namespace

namespace zeltool {

Command infoCommand()
{
    return {QStringLiteral("info"),
            QStringLiteral("info ARCHIVE"),
            QStringLiteral("Prints an archive's header (title in hexadecimal, total, file count) and its stored "
                           "files, inflating nothing but the file-ID list."),
            {},
            1,
            1,
            QStringLiteral("an archive is needed"),
            [](const CommandLine& line) { return info(line.arguments().constFirst()); }};
}

} // namespace zeltool
