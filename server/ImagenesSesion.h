#pragma once
// The row images of the session list (16 x 16): a user alone (disconnected
// session), a user with a computer (connected, encrypted link) and a user
// with a globe (connected, unencrypted link).

#include <QIcon>
#include <QList>

enum tImagenSesion { isDesconectada = 0, isCifrada = 1, isSinCifrar = 2 };

// The three images in the order of tImagenSesion.
const QList<QIcon>& UserImageList();
