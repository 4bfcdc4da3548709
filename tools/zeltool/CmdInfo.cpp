// zeltool info ARCHIVE: the header (title in hexadecimal, total, file count)
// and the stored files, read without inflating anything but the file-ID list.
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveVerifier.h"
#include "archive/FileTime.h"
#include "core/Cp1252.h"

#include <QFileInfo>
#include <QTextStream>

int runInfo(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        err << "usage: zeltool info ARCHIVE\n";
        return 2;
    }
    if (!QFileInfo(args[0]).isFile()) {
        err << "zeltool info: the archive " << args[0] << " does not exist\n";
        return 1;
    }
    const zel::archive::ArchiveReport report = zel::archive::ArchiveVerifier(args[0]).run();
    QTextStream out(stdout);
    out << "Title: " << report.title.toHex(' ') << '\n'
        << "Total size: " << quint32(report.total) << '\n'
        << "File count: " << report.fileCount << '\n'
        << "Volumes: " << report.volumes << '\n'
        << "Files:\n";
    for (const auto& entry : report.entries) {
        if (entry.name == zel::archive::FileListName)
            continue;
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
    out.flush();
    for (const auto& defect : report.defects)
        err << "zeltool info: volume " << defect.volume << ", offset " << defect.offset << ": " << defect.text << '\n';
    if (!report.endMark && report.defects.empty())
        err << "zeltool info: the archive has no end mark\n";
    return report.sound() ? 0 : 1;
}
