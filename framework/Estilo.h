#pragma once
// The program's style: the platform's own, with the extension arrows of tool
// bars and menu bars drawn by the program, so that starting up reads no
// picture file and loads no image-format plugin.

#include <QProxyStyle>

class tEstilo : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icono, const QStyleOption* opcion = nullptr,
                       const QWidget* control = nullptr) const override;
};

// Makes tEstilo, over the style the application would use, the application's style.
void InstalarEstilo();
