#pragma once
// The files named by a backup's masks, in the order they are stored.
//
// A mask is a path whose last name may hold the wildcards "*" and "?"; a mask
// that ends with " /s" also takes the matching files of every sub-folder, depth
// first, at the sub-folder's place among the entries. Names match without
// regard to ASCII case, and so do the folders of a mask (a mask written in
// lower case still finds /srv/Datos). A file is listed once, however many
// masks match it, and the archive being written is never listed.

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace zel::archive {

struct ListedFile {
    QString path;  // the file as it is on disk
};

class MaskList {
public:
    // archivePath: the archive being written (empty for a stream).
    // incremental: only files whose archive attribute is set.
    MaskList(const QString& archivePath, bool incremental);

    void add(const QString& mask);
    const std::vector<ListedFile>& files() const { return files_; }

private:
    void list(const QString& folder, const QString& pattern, bool subFolders);
    void consider(const QString& path);

    QString archiveKey_;
    bool incremental_;
    QSet<QString> seen_;
    std::vector<ListedFile> files_;
};

// The existing folder whose path equals folder without regard to ASCII case
// (each name compared on its own), or an empty text when there is none.
QString resolveFolderIgnoringCase(const QString& folder);

} // namespace zel::archive
