#pragma once
// Credentials of a fresh server installation, known to the server (which
// creates the account on its first start) and to the console (which offers
// them on its first login).

namespace zel {

inline constexpr const char* kFirstConnectionUser = "Admin";
inline constexpr const char* kFirstConnectionPassword = "zelad";

// Shared secret from which both ends derive the keys of encrypted sessions.
// The server keeps its own copy in its state file; the two must match.
inline constexpr const char* kDefaultEncryptionPassword = "ZEL Employees remote link";

} // namespace zel
