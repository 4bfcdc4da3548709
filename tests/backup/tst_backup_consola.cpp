#include <QTest>
class Vacio : public QObject { Q_OBJECT };
QTEST_MAIN(Vacio)
#include "tst_backup_consola.moc"
