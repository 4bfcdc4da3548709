#pragma once
// Numeric codes carried by EngineError. The console's error reporter explains
// the common ones; every code here is stable (stored logs and peers rely on it).

namespace zel::ErrorCode {

// Records
inline constexpr int RecordDeleted = 8708;        // the record was deleted by someone else
inline constexpr int RecordNotFound = 8710;
inline constexpr int DuplicateKey = 9729;         // a unique index already holds these values
inline constexpr int RequiredFieldMissing = 9732; // a required field is null on post
inline constexpr int FieldValueInvalid = 9733;    // the value does not fit its field (size, range, type)
inline constexpr int RecordLocked = 10241;        // another table object is editing the record
inline constexpr int TableLocked = 10258;         // the file stayed busy past the lock wait

// Files and tables
inline constexpr int TableCorrupt = 8961;  // not a table, truncated or damaged
inline constexpr int ReadError = 9217;
inline constexpr int WriteError = 9218;
inline constexpr int TableNotFound = 11010;
inline constexpr int FolderNotFound = 11012;
inline constexpr int DatabaseInUse = 11013;  // opened exclusively elsewhere, or open elsewhere for an exclusive open
inline constexpr int TableExists = 11014;
inline constexpr int OldFormat = 11016;      // the table must be upgraded before it is opened
inline constexpr int FieldNotFound = 11017;
inline constexpr int IndexNotFound = 11018;
inline constexpr int FilterError = 11019;    // filter or locate expression does not parse
inline constexpr int InvalidState = 11020;   // operation not allowed in the table's state (closed, not editing, ...)
inline constexpr int NotSupported = 11021;   // operation not available on this kind of table
inline constexpr int WrongPassword = 11022;  // no password of the session opens the table
inline constexpr int ReadOnlyTable = 11023;  // write on a table opened read-only
inline constexpr int InvalidDefinition = 11024; // field or index definitions are unusable

// Client and server
inline constexpr int ConnectionLost = 11276;
inline constexpr int CannotConnect = 11280;
inline constexpr int LoginsRefused = 11281;
inline constexpr int TooManyConnections = 11282;
inline constexpr int AddressNotAllowed = 11283;
inline constexpr int BadLogin = 11287;
inline constexpr int NotAuthorised = 11288;
inline constexpr int NotAdministrationLogin = 11289;
inline constexpr int UnknownRequest = 11308;

} // namespace zel::ErrorCode
