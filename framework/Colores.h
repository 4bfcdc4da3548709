#pragma once
// The house colours. Values are written as the designs give them ($00BBGGRR).

#include <QColor>
#include <QtGlobal>

// A design colour $00BBGGRR as a QColor.
constexpr QRgb RgbDeColorDiseno(quint32 bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
inline QColor ColorDiseno(quint32 bgr) { return QColor::fromRgb(RgbDeColorDiseno(bgr)); }

inline constexpr quint32 ColorResaltado = 0x00800000;         // emphasised text
inline constexpr quint32 ColorFoco = 0x00FFFFE0;              // focused input control
inline constexpr quint32 ColorSoloLectura = 0x00EEEEEE;       // mode 0
inline constexpr quint32 ColorEditable = 0x00FFFFFF;          // mode 1
inline constexpr quint32 ColorInactivo = 0x00DDDDDD;          // mode 2
inline constexpr quint32 ColorPanelFondo0 = 0x00FFE3FF;
inline constexpr quint32 ColorPanelTexto0 = 0x00800000;
inline constexpr quint32 ColorPanelFondo1 = 0x00FFFFFF;
inline constexpr quint32 ColorPanelTexto1 = 0x00000080;
inline constexpr quint32 ColorSeleccionInactiva = 0x00808000;
inline constexpr quint32 ColorRejilla = 0x00EAE8E8;
inline constexpr quint32 ColorBarraDegradado = 0x00F4F4F4;
inline constexpr quint32 ColorTextoDeshabilitado = 0x00808080; // text of a disabled control
