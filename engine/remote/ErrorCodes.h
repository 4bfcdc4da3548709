#pragma once
// Numeric codes the engine and its server give to their errors.

namespace zel::codes {

inline constexpr int RecordDeleted = 8708;
inline constexpr int RecordNotFound = 8710;
inline constexpr int ReadError = 9217;
inline constexpr int WriteError = 9218;
inline constexpr int DuplicateKey = 9729;
inline constexpr int RecordLocked = 10241;
inline constexpr int DatabaseInUse = 11013;
inline constexpr int ConnectionLost = 11276;
inline constexpr int CannotConnect = 11280;
inline constexpr int LoginsRefused = 11281;
inline constexpr int TooManyConnections = 11282;
inline constexpr int AddressNotAllowed = 11283;
inline constexpr int ProtocolVersion = 11284;   // client and server speak different versions
inline constexpr int BadUserOrPassword = 11287;
inline constexpr int NotAuthorised = 11288;
inline constexpr int NotAdministrationLogin = 11289;
inline constexpr int AccountExists = 11290;
inline constexpr int AccountNotFound = 11291;
inline constexpr int DatabaseNotFound = 11292;
inline constexpr int AuthorisationExists = 11293;
inline constexpr int AuthorisationNotFound = 11294;
inline constexpr int InvalidValue = 11295;     // a request argument out of its range
inline constexpr int TableNotOpen = 11296;
inline constexpr int UnknownRequest = 11308;

} // namespace zel::codes
