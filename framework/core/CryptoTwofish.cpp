// Placeholder until the cipher lands: every entry point refuses to work.
#include "framework/core/CryptoTwofish.h"

#include <stdexcept>

namespace {
[[noreturn]] void notBuilt() { throw std::logic_error("cipher not built yet"); }
} // namespace

std::string Encripta(const std::string&, const std::string&) { notBuilt(); }
std::string Desencripta(const std::string&, const std::string&) { notBuilt(); }
std::string EncriptaBuffer(const void*, std::size_t, const std::string&) { notBuilt(); }
std::string DesencriptaBuffer(const void*, std::size_t, const std::string&) { notBuilt(); }
std::string ClaveEncriptadora() { notBuilt(); }
std::string ClaveTablas() { notBuilt(); }
std::string TextoAutor() { notBuilt(); }
std::string DireccionWeb() { notBuilt(); }
std::string DireccionSoporte() { notBuilt(); }
