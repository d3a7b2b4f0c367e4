// Quitting through "Çıkış" ends with 0, also while a worker still runs (which must not be destroyed).
#include <QProcess>
#include <QtTest>

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void quit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("normal_return");
        QTest::newRow("no worker: main returns") << QStringLiteral("idle") << true;
        QTest::newRow("worker still running: process ends at once") << QStringLiteral("worker") << false;
    }

    void quit()
    {
        QFETCH(QString, mode);
        QFETCH(bool, normal_return);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        helper.start(QString::fromLocal8Bit(qgetenv("VEV_QUIT_HELPER")), {mode});
        QVERIFY(helper.waitForFinished(60000));
        const QByteArray out = helper.readAllStandardOutput();
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(out.contains("left the loop normally"), normal_return);
        QVERIFY2(!helper.readAllStandardError().contains("Destroyed while thread is still running"), "worker destroyed");
    }
};

QTEST_MAIN(QuitTest)
#include "quit_test.moc"
