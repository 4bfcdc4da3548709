#pragma once
// Ending the program in order on SIGTERM, SIGINT or SIGHUP (a desktop logout,
// a service stop, Ctrl+C), whatever window is up at that moment.
//
// The signal handler only writes a byte to a socket pair (all it may do
// safely); the event loop that runs next, nested or not, reads it: the open
// modal dialogs are rejected and every running event loop is left. Dialogs
// opened after that (a later notice of the code that was waiting on the
// closed one, an error while ending) are rejected as soon as they show, so
// nothing stands between the request and the program's usual end steps.

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace zel {

class tFinPorSenal : public QObject {
public:
    // Needs the application object. One instance at a time; the previous
    // handlers come back when it goes.
    explicit tFinPorSenal(QObject* parent = nullptr);
    ~tFinPorSenal() override;
    tFinPorSenal(const tFinPorSenal&) = delete;
    tFinPorSenal& operator=(const tFinPorSenal&) = delete;

    // True once a signal has been handled: the main loop is not to be
    // entered (or has been left) and the program goes on to its end steps.
    bool pedido() const { return pedido_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void alRecibir();

    std::array<int, 2> tuberia_{-1, -1};
    QSocketNotifier* notificador_ = nullptr;
    std::array<struct sigaction, 3> anteriores_{};
    bool instalado_ = false;
    bool pedido_ = false;
};

} // namespace zel
