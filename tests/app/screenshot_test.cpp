// Under a real X server (xvfb-run): the module's display probe picks xcb, and the window is photographed.
#include "app/start/dark_palette.h"
#include "app/window/roz_edere_zerodo.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QtTest>

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void display_probe_chose_x11()
    {
        // The test was started without QT_QPA_PLATFORM; loading the module set it after opening DISPLAY.
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(!qgetenv("DISPLAY").isEmpty());
        QCOMPARE(qgetenv("QT_AUTO_SCREEN_SCALE_FACTOR"), QByteArray("1"));
    }

    void window_screenshot()
    {
        vev::_apply_dark_palette(*qApp);
        qApp->setFont(QFont(QStringLiteral("Roboto"), 10, QFont::Bold));
        vev::RozEdereZerodo window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);  // let the style sheet's first paint settle; not a timing assertion
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        QCOMPARE(shot.size(), QSize(1240, 800) * shot.devicePixelRatio());
        // The dark window colour dominates: the palette and the sheet reached the screen.
        const QImage image = shot.toImage();
        QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() / 2)), QColor(0x1E, 0x1E, 0x1E));

        const QString out_dir = QString::fromLocal8Bit(qgetenv("VEV_SCREENSHOT_DIR"));
        QVERIFY(!out_dir.isEmpty());
        QVERIFY(QDir().mkpath(out_dir));
        const QString path = QDir(out_dir).filePath(QStringLiteral("main_window.png"));
        QVERIFY(shot.save(path, "PNG"));
        qInfo("screenshot: %s", qPrintable(path));
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
