// The application's own `main`, loaded as the launcher loads it, in a child process: the argument
// vector, names, style, font, Qt's Turkish texts, and the tray with and without the icon.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the helper program named by VEV_MAIN_HELPER once per data row, turns its key=value output
// into a map and compares that map with fixed texts. start_data supplies the rows, start chooses
// the module folder for the row, and run_main handles the process and the parsing. The child
// process is needed because QTEST_MAIN already holds this process's application object and Qt
// allows only one. VEV_MAIN_HELPER and VEV_BUILD_DIR must be set in the environment.
class AppMainTest : public QObject {
    Q_OBJECT

    static QMap<QString, QString> run_main(const QString& module_dir, QByteArray* raw)
    {
        QProcess child;
        // Merging puts the helper's stderr, such as a dlopen error, into the raw text that a
        // failed check prints.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QString::fromLocal8Bit(qgetenv("VEV_MAIN_HELPER")),
                    {module_dir, QStringLiteral("/opt/baska/ad/vev-zozod"), QStringLiteral("--kendi"),
                     QStringLiteral("iki kelime")});
        QMap<QString, QString> values;
        // Killing makes exitStatus differ from NormalExit, so a hang ends up marked as failed
        // below; the second wait lets the process end before its output is read.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
        }
        *raw = child.readAll();
        for (const QByteArray& line : raw->split('\n')) {
            // Only the first '=' splits, so "outcome=2 value=0" gives key "outcome" and value "2
            // value=0". Lines without '=' or with an empty key are dropped.
            const int eq = line.indexOf('=');
            if (eq > 0)
                values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            values.insert(QStringLiteral("helper"), QStringLiteral("failed"));
        return values;
    }

    // The three modules without their assets folder, so the icon is missing.
    static bool copy_modules(const QString& from, const QString& to)
    {
        // QFile::copy refuses to overwrite, so the target folder must not hold these names yet.
        for (const char* name : {"app.so", "cloud_engine.so", "bridge_engine.so"})
            if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(name), to + QLatin1Char('/') + QLatin1String(name)))
                return false;
        return true;
    }

private slots:
    void start_data()
    {
        QTest::addColumn<bool>("with_icon");
        QTest::newRow("icon beside the module: tray") << true;
        QTest::newRow("no icon: no tray, the window closes the program") << false;
    }

    void start()
    {
        QFETCH(bool, with_icon);
        const QString build_lib = QString::fromLocal8Bit(qgetenv("VEV_BUILD_DIR")) + QStringLiteral("/lib");
        // Declared at function scope because its destructor deletes the folder the child loads
        // from.
        QTemporaryDir copy;
        QString module_dir = build_lib;
        if (!with_icon) {
            QVERIFY(copy_modules(build_lib, copy.path()));
            module_dir = copy.path();
        }
        QByteArray raw;
        const QMap<QString, QString> v = run_main(module_dir, &raw);
        QVERIFY2(!v.contains(QStringLiteral("helper")), raw.constData());
        // The loop's 0 comes back as the module's exit request.
        QCOMPARE(v.value(QStringLiteral("outcome")), QStringLiteral("2 value=0"));
        // The path passed as the program name is replaced, while "iki kelime" stays one argument
        // despite its space.
        QCOMPARE(v.value(QStringLiteral("arguments")), QStringLiteral("rer-uduru|--kendi|iki kelime"));
        QCOMPARE(v.value(QStringLiteral("application_name")), QStringLiteral("rer-uduru"));
        QCOMPARE(v.value(QStringLiteral("display_name")), QStringLiteral("Vev Zozod"));
        QCOMPARE(v.value(QStringLiteral("desktop_file_name")), QStringLiteral("rer-uduru"));
        QCOMPARE(v.value(QStringLiteral("style")), QStringLiteral("fusion"));
        // Taking the weight from QFont::Bold keeps this right under both Qt 5 (75) and Qt 6 (700).
        QCOMPARE(v.value(QStringLiteral("font")), QStringLiteral("Roboto/10/") + QString::number(int(QFont::Bold)));
        QCOMPARE(v.value(QStringLiteral("window_visible")), QStringLiteral("yes"));
        // Qt's own buttons and the folder picker speak Turkish, whatever the locale (C.UTF-8 here).
        QCOMPARE(v.value(QStringLiteral("yes_button")), QStringLiteral("&Evet"));
        QCOMPARE(v.value(QStringLiteral("look_in")), QStringLiteral("Arama konumu:"));
        if (with_icon) {
            QCOMPARE(v.value(QStringLiteral("application_icon")), QStringLiteral("set"));
            QCOMPARE(v.value(QStringLiteral("tray")), QStringLiteral("Vev Zozod (OneDrive)"));
            QCOMPARE(v.value(QStringLiteral("tray_menu")), QStringLiteral("Vev Zozod Penceresini Göster|Çıkış"));
        } else {
            // Without a tray the helper closes the window, so reaching this point within the 60
            // seconds also shows that closing it ended the event loop.
            QCOMPARE(v.value(QStringLiteral("application_icon")), QStringLiteral("none"));
            QCOMPARE(v.value(QStringLiteral("tray")), QStringLiteral("none"));
        }
    }
};

QTEST_MAIN(AppMainTest)
#include "app_main_test.moc"
