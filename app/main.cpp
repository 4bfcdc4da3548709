#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("Admin ZEL Employees"));
    placeholder.resize(400, 120);
    placeholder.show();
    return app.exec();
}
