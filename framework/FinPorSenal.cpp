/*
 * Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the Qt program. The handler writes one
 * byte to a non-blocking socket pair. A QSocketNotifier on the other end then calls alRecibir from
 * whatever event loop runs next; alRecibir rejects the modal dialogs, installs an application
 * event filter and exits the event loops. The write end lives in a file-scope variable, so only
 * one instance can own the handlers. The destructor restores the previous handlers and frees that
 * variable.
 */
#include "framework/FinPorSenal.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zel {

namespace {

constexpr std::array<int, 3> kSenales = {SIGTERM, SIGINT, SIGHUP};

// The write end of the active instance's pair; read by the handler only.
volatile sig_atomic_t extremoEscritura = -1;

void alRecibirSenal(int)
{
    // errno is saved and restored because write may change it under the code the signal
    // interrupted.
    const int guardado = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t escrito = ::write(extremoEscritura, &byte, 1);
    errno = guardado;
}

bool dialogoModal(QObject* objeto)
{
    auto* dialogo = qobject_cast<QDialog*>(objeto);
    return dialogo && dialogo->isVisible() && (dialogo->isModal() || dialogo->testAttribute(Qt::WA_ShowModal));
}

} // namespace

tFinPorSenal::tFinPorSenal(QObject* parent) : QObject(parent)
{
    // A second instance, or a failed socketpair, returns here with nothing installed, so
    // instalado_ stays false and pedido_ never turns true.
    if (extremoEscritura >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tuberia_.data()) != 0)
        return;
    // A full pair must never block the handler: one unread byte is enough.
    ::fcntl(tuberia_[0], F_SETFL, ::fcntl(tuberia_[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(tuberia_[1], F_SETFL, ::fcntl(tuberia_[1], F_GETFL) | O_NONBLOCK);
    notificador_ = new QSocketNotifier(tuberia_[1], QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, &tFinPorSenal::alRecibir);
    // Set only after the notifier is connected and before any handler is installed, so every
    // caught signal finds a valid descriptor.
    extremoEscritura = tuberia_[0];
    struct sigaction accion {};
    accion.sa_handler = alRecibirSenal;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSenales.size(); ++i)
        ::sigaction(kSenales[i], &accion, &anteriores_[i]);
    instalado_ = true;
}

tFinPorSenal::~tFinPorSenal()
{
    if (instalado_) {
        for (size_t i = 0; i < kSenales.size(); ++i)
            ::sigaction(kSenales[i], &anteriores_[i], nullptr);
        extremoEscritura = -1;
    }
    if (pedido_)
        qApp->removeEventFilter(this);
    delete notificador_;
    for (int extremo : tuberia_)
        if (extremo >= 0)
            ::close(extremo);
}

void tFinPorSenal::alRecibir()
{
    char bytes[16];
    // Drains every byte, so several signals give one round; the non-blocking read returns -1 once
    // the pair is empty, ending the loop.
    while (::read(tuberia_[1], bytes, sizeof bytes) > 0) {
    }
    if (!pedido_) {
        pedido_ = true;
        qApp->installEventFilter(this);
    }
    // The innermost dialog first: its caller may be waiting on it.
    while (auto* dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialogo->reject();
        // Stops if the dialog stays visible, since activeModalWidget would otherwise return it
        // again forever.
        if (dialogo->isVisible())
            break;
    }
    for (QWidget* ventana : QApplication::topLevelWidgets())
        if (dialogoModal(ventana))
            static_cast<QDialog*>(ventana)->reject();
    QCoreApplication::exit(0);
}

bool tFinPorSenal::eventFilter(QObject* objeto, QEvent* evento)
{
    if (pedido_ && evento->type() == QEvent::Show && dialogoModal(objeto)) {
        // Once its own loop runs, so that the code waiting on it carries on.
        QPointer<QDialog> dialogo = static_cast<QDialog*>(objeto);
        QTimer::singleShot(0, this, [dialogo] {
            if (dialogo && dialogo->isVisible())
                dialogo->reject();
        });
    }
    return QObject::eventFilter(objeto, evento);
}

} // namespace zel
