#pragma once
// The older table file format "3.00", which this engine still reads in order to upgrade it.
//
// A 3.00 file is an SQLCipher database like a 4.00 one, keyed the same way, but:
// - its properties are one row of the table "header" (format, locale, major, minor,
//   description, pagesize, blobsize, autoinc, fulltext) instead of key/value rows;
// - its field and index definitions are one text each in "header" (fielddefs,
//   indexdefs: one definition a line, parts separated by '|');
// - its records live in the table "records"; Booleans are stored as 'T'/'F',
//   dates as day numbers counted from 30/12/1899, times as milliseconds after
//   midnight, date-times as fractional day numbers counted from 30/12/1899.
// A 3.00 table cannot be opened for records; read its format version and upgrade it.

#include "engine/Session.h"

#include <QString>

namespace zel {

// Rewrites a current-format table as a 3.00 table in place (tools and tests use it
// to build installations that need an upgrade). The table must not be open.
void convertToLegacyFormat(Session& session, const QString& tablePath);

} // namespace zel
