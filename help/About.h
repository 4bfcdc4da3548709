#pragma once
// The About box: product, version and date, the maker's notice and links.

#include "framework/FormBase.h"

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

// A label that opens the address it shows when clicked.
class tEtiquetaEnlace;

class TAboutBox : public tFormBase {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QWidget* PanelDatos;
    QLabel* ProgramIcon;
    QLabel* ProductLabel;
    QFrame* Bevel1;
    QTextEdit* VersionMemo;
    QFrame* Bevel2;
    QLabel* Lblweb;
    QLabel* LblEmail;
    QPushButton* BtnAceptar;

    static constexpr int kAncho = 373;
    static constexpr int kAlto = 373;

protected:
    void FormShow() override;

private:
    void FormCreate();
};

// The lines of the version block and the maker's notice, for the year given.
QStringList LineasAcercaDe(int anoActual);

// Creates the About box, shows it modally and releases it.
void MostrarAcercaDe();
