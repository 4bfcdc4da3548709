#pragma once
// Codes of the remote side: the engine's own codes plus those only the server gives.

#include "engine/ErrorCodes.h"

namespace zel::codes {

using namespace zel::ErrorCode;

inline constexpr int BadUserOrPassword = ErrorCode::BadLogin;
inline constexpr int ProtocolVersion = 11284;      // client and server speak different versions
inline constexpr int AccountExists = 11290;
inline constexpr int AccountNotFound = 11291;
inline constexpr int DatabaseNotFound = 11292;
inline constexpr int AuthorisationExists = 11293;
inline constexpr int AuthorisationNotFound = 11294;
inline constexpr int InvalidValue = 11295;         // a request argument out of its range
inline constexpr int TableNotOpen = 11296;         // the table handle is not open on the server
// Refusals that protect the server and its administrator.
inline constexpr int TooManyFailedLogins = 11320;  // back off: too many wrong passwords lately
inline constexpr int LastAdministrator = 11321;    // the last administrator account must stay
inline constexpr int OwnAddressRefused = 11322;    // the change would refuse the requester's own address
inline constexpr int ServerBusy = 11323;           // the server's memory for requests is taken
inline constexpr int ServerKeyChanged = 11310;     // the server's key is not the one this client knows, or unproven
inline constexpr int EncryptionRequired = 11311;   // the port accepts encrypted links only

} // namespace zel::codes
