#pragma once
// Credentials of a fresh server installation, known to the server (which
// creates the account on its first start) and to the console (which offers
// them on its first login).

namespace zel {

inline constexpr const char* kFirstConnectionUser = "Admin";
inline constexpr const char* kFirstConnectionPassword = "zelad";

} // namespace zel
