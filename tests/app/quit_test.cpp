// Quitting through "Çıkış" ends with 0, also while a worker still runs (which must not be destroyed),
// and a download still under way leaves no hidden part file in the user's folder.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Starts the program named by VEV_QUIT_HELPER anew for each row, gives it the mode and a fresh
// temporary folder, and judges it from outside by its exit, its output and what it leaves in the
// folder. A separate process is needed because two of the rows expect the program to end without
// reaching its last printed line, which would take the test down as well.
class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void quit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("normal_return");
        QTest::newRow("no worker: main returns") << QStringLiteral("idle") << true;
        QTest::newRow("worker still running: process ends at once") << QStringLiteral("worker") << false;
        QTest::newRow("download under way: its part file goes too") << QStringLiteral("download") << false;
    }

    void quit()
    {
        QFETCH(QString, mode);
        QFETCH(bool, normal_return);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess helper;
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        helper.start(QString::fromLocal8Bit(qgetenv("VEV_QUIT_HELPER")), {mode, folder.path()});
        QVERIFY(helper.waitForFinished(60000));
        const QByteArray out = helper.readAllStandardOutput();
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        // The helper prints this after leave_event_loop returns, so only the idle row may show it.
        QCOMPARE(out.contains("left the loop normally"), normal_return);
        QVERIFY2(!helper.readAllStandardError().contains("Destroyed while thread is still running"), "worker destroyed");
        if (mode == QStringLiteral("download"))
            QVERIFY2(out.contains("part file present"), out.constData());
        // Hidden must be asked for: part files begin with a dot and would otherwise go unseen.
        const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(QuitTest)
#include "quit_test.moc"
