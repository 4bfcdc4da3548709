// Every window of the console, as the renderer draws it.
#include "framework/FormAvisos.h"
#include "tests/render/Render.h"

ZEL_RENDER(FormAvisos_informacion,
           [] { return TFormAvisos::Crear(QString(), QStringLiteral("Backup completed."), false, avInformacion, baAceptar); });
// The longest text of the set, with a title, its paragraphs separated by \r\r and its list lines
// by \r.
ZEL_RENDER(FormAvisos_error, [] {
    return TFormAvisos::Crear(
        QStringLiteral("Error"),
        QStringLiteral("The following error has occurred:\r\rCannot connect to the server\r\rThe connection to the "
                       "database server cannot be established due to one of these reasons:\r\r* The server is not "
                       "running.\r* The server is not active.\r* Incorrect IP address or incorrect connection port."
                       "\r\rTo get more information, please check the program help about Connecting to the Server."),
        false, avError, baAceptar);
});
ZEL_RENDER(FormAvisos_advertencia, [] {
    return TFormAvisos::Crear(QString(),
                              QStringLiteral("There are other users connected to the server. Ask them to close the "
                                             "application before making a backup of the data files."),
                              false, avAdvertencia, baAceptar);
});
// A confirmation with yes and no buttons and no title.
ZEL_RENDER(FormAvisos_pregunta, [] {
    return TFormAvisos::Crear(QString(), QStringLiteral("Do you want to exit the program?"), false, avConfirmacion,
                              baSiNo);
});
// The only entry that passes true as the third argument and the only confirmation with a title.
ZEL_RENDER(FormAvisos_borrar_registro, [] {
    return TFormAvisos::Crear(QStringLiteral("Delete record"),
                              QStringLiteral("Do you want to DELETE this record?\r\r\"Admin\""), true, avConfirmacion,
                              baSiNo);
});
// A confirmation with OK and Cancel buttons.
ZEL_RENDER(FormAvisos_aceptar_cancelar, [] {
    return TFormAvisos::Crear(QString(), QStringLiteral("The table structure will be changed."), false,
                              avConfirmacion, baAceptarCancelar);
});
