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
inline constexpr int ServerKeyChanged = 11310;     // the server's key is not the one this client knows, or unproven
inline constexpr int EncryptionRequired = 11311;   // the port accepts encrypted links only

} // namespace zel::codes
