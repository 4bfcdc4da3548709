#pragma once
// Rebuilding a table file into a new file and swapping it in atomically: the one
// mechanism behind restructure, locale change, format upgrade, repair and the
// conversion to the older format. A crash leaves either the old or the new file;
// a leftover "<file>.rebuild" is removed by the next rebuild.

#include "engine/FieldDef.h"
#include "engine/Session.h"
#include "engine/TableProperties.h"

#include <optional>

namespace zel {

struct RebuildPlan
{
    QString path;        // the table file
    QString tableName;   // for messages
    std::optional<QList<FieldDef>> fields;     // none: keep
    std::optional<QList<IndexDef>> indexes;    // none: keep
    std::optional<TableProperties> properties; // none: keep
    bool salvage = false;       // read record by record, skipping what cannot be read
    bool legacyOutput = false;  // write the older format
    QString backupExtension;    // e.g. ".DBK": the previous file stays under that name
};

struct RebuildResult
{
    qint64 copied = 0;
    qint64 skipped = 0;   // records a salvage could not read or write
};

// Takes the file exclusively for the whole rebuild (DatabaseInUse when it cannot).
RebuildResult rebuildTable(Session& session, const RebuildPlan& plan);

} // namespace zel
