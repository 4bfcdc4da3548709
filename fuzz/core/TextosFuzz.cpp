// Address texts and system time formats of any content: no crash, and the
// plain and padded forms of a valid address are themselves valid.
#include "core/Cp1252.h"
#include "core/DireccionesIP.h"
#include "core/FormatosPrograma.h"
#include "core/Rutas.h"

#include <QTime>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Mostly digits, dots and blanks, so that some inputs look like addresses.
    QString texto;
    for (size_t i = 0; i < size && i < 64; ++i) {
        static const char alfabeto[] = "0123456789.. .0125-x";
        texto += data[i] < 200 ? QChar(u'\0' + char16_t(alfabeto[data[i] % 20])) : QChar(char16_t(data[i]));
    }
    // The all-zero address pads to the empty text, which means "none".
    const QString normal = NormalizarIP(texto);
    if (ValidarIP(texto) && (!ValidarIP(QuitarCerosIP(texto)) || (!normal.isEmpty() && !ValidarIP(normal))))
        std::abort();

    const QString formato = zel::fromCp1252(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 32))));
    NormalizarFormatos(formato, formato);
    (void)zel::timeToText(QTime(7, 5));
    (void)Combinar_Ruta(formato, texto);
    return 0;
}
