#pragma once
// The application object: every exception that escapes an event handler on
// the main thread is reported by ExcepcionAplicacion instead of ending the program.
//
//   zel::Aplicacion app(argc, argv);
//   if (!zel::IniciarFramework())
//       return 1;                      // the administrator has been told why
//   auto principal = ...;              // the main window
//   PonerVentanaPrincipal(principal);  // placement of dialogs (framework/Monitores.h)
//   const int resultado = app.exec();
//   zel::TerminarFramework();

#include <QApplication>

namespace zel {

class Aplicacion : public QApplication {
    Q_OBJECT
public:
    Aplicacion(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;
};

// Start-up of the framework, before any window exists: house fonts and style,
// the error reporter, the message dialog as the notices' handler, and the
// language database. When the language database cannot be opened the
// administrator is told so in plain words and false is returned: the program
// should then end with a failure status.
bool IniciarFramework();
// Close-down: closes the language database.
void TerminarFramework();

} // namespace zel
