#pragma once
// Twofish in 8-bit cipher feedback behind four stateless entry points, and the
// values the program keeps only in enciphered form.
//
// Texts and buffers are byte strings: a result has exactly the input's length
// and may hold any byte value, zero included. A key must have 2 to 16 bytes;
// any other size shows a warning notice and yields the empty string. A null
// buffer with a non-zero length throws std::invalid_argument.

#include <cstddef>
#include <string>

std::string Encripta(const std::string& texto, const std::string& clave);
std::string Desencripta(const std::string& texto, const std::string& clave);
std::string EncriptaBuffer(const void* buffer, std::size_t longitud, const std::string& clave);
std::string DesencriptaBuffer(const void* buffer, std::size_t longitud, const std::string& clave);

// The application key (14 bytes): seals backup titles, unlocks ClaveTablas.
std::string ClaveEncriptadora();
// The password of the application's tables (9 characters).
std::string ClaveTablas();

// The maker's texts shown in the About box.
std::string TextoAutor();
std::string DireccionWeb();
std::string DireccionSoporte();
