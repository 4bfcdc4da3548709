// The peers: a minimal Qt Widgets program showing one window of the console's
// size, reporting "shown" after its first paint. With --text the window has
// what any window with words needs: a menu bar and a line of text, so the
// system's fonts are loaded before the first paint.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>

namespace {

template <class Base>
class Window : public Base {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return Base::event(e);
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool text = app.arguments().contains(QStringLiteral("--text"));
    if (!text) {
        Window<QWidget> window;
        window.resize(989, 490);
        window.setWindowTitle(QStringLiteral("Minimal"));
        window.show();
        return QApplication::exec();
    }
    Window<QMainWindow> window;
    for (const char* title : {"&Server", "Tools", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window.setCentralWidget(new QLabel(QStringLiteral("Not connected to the server")));
    window.resize(989, 490);
    window.setWindowTitle(QStringLiteral("Minimal with text"));
    window.show();
    return QApplication::exec();
}
