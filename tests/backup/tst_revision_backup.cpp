// The verdict of an archive's verification.
#include "backup/RevisionBackup.h"

#include <QTest>

// Each row builds an archive report with the given number of defects and end-mark flag, and pins
// the exact text Texto_Verificacion returns for it.
class TstRevisionBackup : public QObject {
    Q_OBJECT

private slots:
    void veredicto_data()
    {
        QTest::addColumn<int>("defectos");
        QTest::addColumn<bool>("marcaFinal");
        QTest::addColumn<QString>("texto");
        // Lines are separated by a carriage return, and a defect list is preceded by a header and
        // one empty line.
        QTest::newRow("sound") << 0 << true
                               << "The backup file has been read from end to end: no defect was found.";
        QTest::newRow("one defect") << 1 << true
                                    << "The backup file has defects:\r\rVolume 1, offset 100: defect 1";
        // The expected texts list five defect lines, so these rows hold only while
        // kDefectosMostrados is five; past that, the remainder is counted in a final "... and N
        // more." line.
        QTest::newRow("as many as are listed")
            << kDefectosMostrados << false
            << "The backup file has defects:\r\rVolume 1, offset 100: defect 1\rVolume 2, offset 200: defect 2"
               "\rVolume 3, offset 300: defect 3\rVolume 4, offset 400: defect 4\rVolume 5, offset 500: defect 5";
        QTest::newRow("more than are listed")
            << kDefectosMostrados + 2 << false
            << "The backup file has defects:\r\rVolume 1, offset 100: defect 1\rVolume 2, offset 200: defect 2"
               "\rVolume 3, offset 300: defect 3\rVolume 4, offset 400: defect 4\rVolume 5, offset 500: defect 5"
               "\r... and 2 more.";
        // With defects present a missing end mark is not reported; it becomes the sole line only
        // when the defect list is empty.
        QTest::newRow("no end mark and nothing else") << 0 << false
                                                      << "The backup file has defects:\r\rThe archive ends before "
                                                         "its end mark.";
    }
    void veredicto()
    {
        QFETCH(int, defectos);
        QFETCH(bool, marcaFinal);
        QFETCH(QString, texto);
        zel::archive::ArchiveReport informe;
        informe.endMark = marcaFinal;
        // Defect i sits in volume i at offset 100 times i, so defect 3 reads "Volume 3, offset
        // 300: defect 3".
        for (int i = 1; i <= defectos; ++i)
            informe.defects.push_back({i, 100 * i, QStringLiteral("defect %1").arg(i)});
        QCOMPARE(Texto_Verificacion(informe), texto);
    }
};

QTEST_GUILESS_MAIN(TstRevisionBackup)
#include "tst_revision_backup.moc"
