// zelshot FILE [SECONDS]: saves a picture of the whole X display as PNG, once
// something has been drawn on it (or SECONDS have passed, 20 by default).
// Used to show what the console looks like when it runs under Xvfb.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>

namespace {

// True when the picture holds more than one colour.
bool hasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        err << "usage: zelshot FILE [SECONDS]\n";
        return 2;
    }
    const int limitMs = (args.size() > 2 ? args[2].toInt() : 20) * 1000;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        err << "zelshot: no screen\n";
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    while (!hasContent(screen->grabWindow(0).toImage()) && clock.elapsed() < limitMs)
        QThread::msleep(200);
    // Let the windows finish painting.
    QThread::msleep(1500);
    if (!screen->grabWindow(0).save(args[1], "PNG")) {
        err << "zelshot: cannot write " << args[1] << '\n';
        return 1;
    }
    return 0;
}
