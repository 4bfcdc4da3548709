#include "tools/zeltool/Credenciales.h"

#include "tools/zeltool/CommandError.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zel::tool {

using zeltool::CommandError;

namespace {

constexpr qsizetype kLongestFile = 4096;
constexpr qsizetype kLongestPassword = 1024;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Up to limite bytes of fd; false on a read error.
bool leerHasta(int fd, qsizetype limite, QByteArray& leido)
{
    char bloque[512];
    while (leido.size() < limite) {
        const ssize_t n = ::read(fd, bloque, size_t(std::min<qsizetype>(sizeof bloque, limite - leido.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        leido.append(bloque, qsizetype(n));
    }
    return true;
}

// The terminal's settings before the prompt, for a signal that ends the
// process while the echo is off; only written while no handler is installed.
termios terminalAntes{};

void restaurarYTerminar(int senal)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalAntes);
    ::raise(senal);  // handled by default once this handler returns
}

// Turns echo off on standard input's terminal while it lives (the newline
// typed is still shown), and back on should the process be ended meanwhile.
class SinEco {
public:
    explicit SinEco(int estado)
    {
        if (::tcgetattr(STDIN_FILENO, &antes_) != 0)
            throw CommandError(estado, QStringLiteral("the password cannot be asked for on this terminal: %1")
                                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
        terminalAntes = antes_;
        struct sigaction restaurar {};
        restaurar.sa_handler = restaurarYTerminar;
        restaurar.sa_flags = SA_RESETHAND;
        sigemptyset(&restaurar.sa_mask);
        for (std::size_t i = 0; i < std::size(kSenales); ++i)
            ::sigaction(kSenales[i], &restaurar, &previas_[i]);
        termios sinEco = antes_;
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        sinEco.c_lflag |= ECHONL;
        // TCSANOW keeps what was typed ahead.
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &sinEco) != 0) {
            const int fallo = errno;
            restaurarSenales();
            throw CommandError(estado, QStringLiteral("the terminal's echo cannot be turned off: %1")
                                           .arg(QString::fromLocal8Bit(std::strerror(fallo))));
        }
    }
    ~SinEco()
    {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &antes_);
        restaurarSenales();
    }
    SinEco(const SinEco&) = delete;
    SinEco& operator=(const SinEco&) = delete;

private:
    static constexpr int kSenales[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

    void restaurarSenales()
    {
        for (std::size_t i = 0; i < std::size(kSenales); ++i)
            ::sigaction(kSenales[i], &previas_[i], nullptr);
    }

    termios antes_{};
    struct sigaction previas_[std::size(kSenales)] {};
};

} // namespace

tCredenciales Leer_Credenciales(const QString& fichero, int estado)
{
    const auto noExiste = [&] {
        return CommandError(estado, QStringLiteral("the credentials file %1 does not exist").arg(fichero));
    };
    if (fichero.isEmpty())
        throw noExiste();
    // Non-blocking, so that a FIFO named here is refused rather than waited on.
    const Descriptor fd(::open(QFile::encodeName(fichero).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw noExiste();
        throw CommandError(estado, QStringLiteral("the credentials file %1 cannot be read: %2")
                                       .arg(fichero, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat estadoFichero {};
    if (::fstat(fd.get(), &estadoFichero) != 0 || !S_ISREG(estadoFichero.st_mode))
        throw CommandError(estado, QStringLiteral("the credentials file %1 is not a regular file").arg(fichero));
    if ((estadoFichero.st_mode & 077) != 0)
        throw CommandError(estado, QStringLiteral("the credentials file %1 is open to other users (mode %2); "
                                                  "make it mode 600")
                                       .arg(fichero, QString::number(estadoFichero.st_mode & 0777, 8)));
    QByteArray contenido;
    if (!leerHasta(fd.get(), kLongestFile, contenido))
        throw CommandError(estado, QStringLiteral("the credentials file %1 cannot be read: %2")
                                       .arg(fichero, QString::fromLocal8Bit(std::strerror(errno))));
    const QStringList lineas = QString::fromUtf8(contenido).split(u'\n');
    auto linea = [&](int i) { return i < lineas.size() ? QString(lineas[i]).remove(u'\r') : QString(); };
    tCredenciales c{linea(0).trimmed(), linea(1)};
    if (c.usuario.isEmpty() || lineas.size() < 2)
        throw CommandError(estado, QStringLiteral("the credentials file %1 must hold the user name on its first "
                                                  "line and the password on its second")
                                       .arg(fichero));
    return c;
}

bool Entrada_Terminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

QString Pedir_Contrasena(const QString& usuario, int estado)
{
    const SinEco sinEco(estado);
    QTextStream(stderr) << "Password for " << usuario << ": " << Qt::flush;
    QByteArray linea;
    char c = 0;
    while (linea.size() < kLongestPassword) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        linea.append(c);
    }
    if (linea.endsWith('\r'))
        linea.chop(1);
    return QString::fromUtf8(linea);
}

} // namespace zel::tool
