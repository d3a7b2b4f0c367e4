// The main window as built: title, look, fonts, frame, navigation, start folder and tray.
#include "app/start/dark_palette.h"
#include "app/start/module_load.h"
#include "app/start/qt_translation.h"
#include "app/start/tray_icon.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"
#include "app/window/window_style_sheet.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

using namespace vev;

namespace {

// Replaces the settings file with the given text, making its folder first in case there is none.
// Call it before building the window, whose constructor reads the settings.
void write_settings(const QByteArray& json)
{
    QDir().mkpath(CONFIG_DIR());
    QFile file(SETTINGS_FILE());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

// Puts s in JSON quotes, with a backslash before each quote and backslash, so a"b becomes "a\"b".
// The rows below join their JSON by hand, and a home path holding one of these characters would
// otherwise break it.
QByteArray json_text(const QString& s)
{
    QByteArray quoted = "\"";
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        quoted += QString(c).toUtf8();
    }
    return quoted + "\"";
}

}  // namespace

// Tests build their own window and compare its public parts with fixed values, while some call the
// functions behind it directly. Settings reach a window only through the file written before it is
// built. The application object is shared by all tests, so a palette or style set on it stays for
// the tests that follow.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row as well, so a row that writes no settings really starts without
    // the file.
    void cleanup() { QFile::remove(SETTINGS_FILE()); }

    void title_sizes_and_engines()
    {
        RozEdereZerodo window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Vev Zozod (OneDrive & Çoklu Zozod) v1.1.0"));
        QCOMPARE(window.minimumSize(), QSize(1180, 750));
        QCOMPARE(window.size(), QSize(1240, 800));
        QVERIFY(window.acceptDrops());
        QVERIFY(!window.windowIcon().isNull());  // icon_256.png sits in assets/ beside the module
        QVERIFY(window.engine);
        // Both bridge objects hold the window's one engine.
        QCOMPARE(&window.mount_mgr->onedrive, window.engine.get());
        // Addresses are compared, not contents: a bridge with an engine of its own would fail
        // here.
        QCOMPARE(&window.multicloud->onedrive, window.engine.get());
        QCOMPARE(window.mount_mgr->mount_dir, QDir::home().filePath(QStringLiteral("OneDrive_Vev")));
        QCOMPARE(window.mount_mgr->last_event_msg(), QStringLiteral("Hazır"));
        // Building the window must start neither the folder watcher nor the WebDAV side.
        QVERIFY(!window.mount_mgr->watcher_active && !window.mount_mgr->webdav_active);
        QCOMPARE(window.current_remote_dir, QStringLiteral("/"));
        QVERIFY(window._active_workers.isEmpty());
        QVERIFY(window._auto_backup_timer->isActive());
        // In milliseconds: the timer fires once a minute and, not being single-shot, keeps on
        // firing.
        QCOMPARE(window._auto_backup_timer->interval(), 60000);
        QVERIFY(!window._auto_backup_timer->isSingleShot());
        // The window makes no tray icon itself; install_tray_icon fills this in, as the tray test
        // checks.
        QVERIFY(window._tray == nullptr);
    }

    void starting_local_folder_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        // This function runs once before the rows, so the folder and the file are in place when
        // the first window is built. The file stays empty, since only its existence counts.
        QDir().mkpath(home + QStringLiteral("/Belgeler"));
        QFile file(home + QStringLiteral("/not_a_folder.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QTest::newRow("no settings file") << QByteArray() << home;
        QTest::newRow("existing folder") << "{\"default_local_dir\": " + json_text(home + "/Belgeler") + "}"
                                         << home + QStringLiteral("/Belgeler");
        QTest::newRow("missing folder falls back to home")
            << "{\"default_local_dir\": " + json_text(home + "/yok") + "}" << home;
        // Only existence is tested: the explorer then reports that it cannot list a file.
        QTest::newRow("existing file stays") << "{\"default_local_dir\": " + json_text(home + "/not_a_folder.txt") + "}"
                                             << home + QStringLiteral("/not_a_folder.txt");
        // A number where a path is expected counts as no setting, so the window starts in the home
        // folder.
        QTest::newRow("value that is not text") << QByteArray("{\"default_local_dir\": 5}") << home;
        // The text breaks off after the colon, so it cannot be parsed. The window must still open,
        // with the default folder.
        QTest::newRow("malformed settings") << QByteArray("{\"default_local_dir\": ") << home;
    }

    void starting_local_folder()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, expected);
        // An empty value means that no file is written at all, which is not the same as an empty
        // file.
        if (!settings.isEmpty())
            write_settings(settings);
        RozEdereZerodo window;
        QCOMPARE(window.current_local_dir, expected);
    }

    void mount_folder_from_settings()
    {
        write_settings("{\"mount_local_dir\": \"/srv/bulut\"}");
        RozEdereZerodo window;
        // Nothing here creates this folder; the path is expected exactly as the settings give it.
        QCOMPARE(window.mount_mgr->mount_dir, QStringLiteral("/srv/bulut"));
    }

    void dark_palette_roles()
    {
        struct Case {
            QPalette::ColorRole role;
            const char* colour;
        };
        // Twelve roles, each checked in three colour groups, make 36 comparisons.
        const Case cases[] = {
            {QPalette::Window, "#1E1E1E"},      {QPalette::WindowText, "#EAEAEA"}, {QPalette::Base, "#1E1E1E"},
            {QPalette::AlternateBase, "#252525"}, {QPalette::ToolTipBase, "#2C2C2C"},
            {QPalette::ToolTipText, "#EAEAEA"}, {QPalette::Text, "#EAEAEA"},       {QPalette::Button, "#2C2C2C"},
            {QPalette::ButtonText, "#EAEAEA"},  {QPalette::BrightText, "#FFFFFF"}, {QPalette::Highlight, "#1473E6"},
            {QPalette::HighlightedText, "#FFFFFF"},
        };
        const QPalette palette = make_dark_palette();
        // Taken before _apply_dark_palette changes the application's palette, so it still shows
        // what a new palette holds by default.
        const QPalette untouched;
        for (const Case& c : cases) {
            // The disabled group is included on purpose: disabled text keeps the same colour as
            // active text instead of a greyed one.
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                const QColor colour = palette.color(group, c.role);
                QVERIFY2(colour == QColor(QLatin1String(c.colour)) && colour.alpha() == 255, c.colour);
            }
        }
        // Roles outside the twelve stay as a new palette has them.
        for (const auto role : {QPalette::Light, QPalette::Dark, QPalette::Link, QPalette::Shadow})
            QCOMPARE(palette.color(QPalette::Disabled, role), untouched.color(QPalette::Disabled, role));

        // This changes the shared application object, and nothing sets it back afterwards.
        _apply_dark_palette(*qApp);
        QCOMPARE(qApp->style()->objectName().toLower(), QStringLiteral("fusion"));
        QCOMPARE(qApp->palette().color(QPalette::Highlight), QColor(0x14, 0x73, 0xE6));
    }

    void style_sheet_text()
    {
        const QString sheet = window_style_sheet(QStringLiteral("DejaVu Sans"));
        QVERIFY(sheet.startsWith(QStringLiteral("QMainWindow, QWidget {\n    background-color: #1E1E1E;\n"
                                                "    color: #EAEAEA;\n"
                                                "    font-family: \"DejaVu Sans\", \"Roboto\", \"Noto Sans\", sans-serif;\n"
                                                "    font-weight: 700;\n}\n")));
        // The family goes in as it is, unescaped; Roboto then stands twice.
        QVERIFY(window_style_sheet(QStringLiteral("Roboto")).contains(QStringLiteral("\"Roboto\", \"Roboto\", \"Noto Sans\"")));
        QVERIFY(window_style_sheet(QStringLiteral("A\"B")).contains(QStringLiteral("\"A\"B\"")));
        // A font size in the sheet would override the sizes set on the widgets with setFont, such
        // as the 13, 10 and 9 points checked in bold_fonts.
        QVERIFY(!sheet.contains(QStringLiteral("font-size")));

        // The 24 rules, in their order.
        const char* selectors[] = {
            "QMainWindow, QWidget {", "QLabel, QCheckBox {", "QCheckBox::indicator {", "QCheckBox::indicator:checked {",
            "QFrame#HeaderCard {", "QFrame#SectionCard, QFrame#StatusFooter {", "QListWidget {", "QListWidget::item {",
            "QListWidget::item:selected {", "QListWidget::item:hover {", "QPushButton {", "QPushButton:hover {",
            "QLineEdit, QComboBox, QTextEdit, QTableWidget {", "QComboBox QAbstractItemView {", "QHeaderView::section {",
            "QProgressBar {", "QProgressBar::chunk {", "QMenu {", "QMenu::item {", "QMenu::item:selected {",
            "QMenu::separator {", "QScrollBar:vertical {", "QScrollBar::handle:vertical {",
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical, QScrollBar::add-page:vertical, "
            "QScrollBar::sub-page:vertical {"};
        // Starting at -1 lets the first rule pass at position 0.
        int previous = -1;
        for (const char* selector : selectors) {
            const QString text = QLatin1String(selector);
            // A selector counts only at the very start of the sheet or right after a line break,
            // so the same words in the middle of a line are not taken for a rule.
            const int at = sheet.startsWith(text) ? 0 : sheet.indexOf(QLatin1Char('\n') + text);
            // One check covers both a missing rule and a wrong order. A selector that is not found
            // gives -1, which is never greater than previous; one that stands too early gives a
            // position at or before the last one.
            QVERIFY2(at > previous, selector);
            previous = at;
        }
        // The loop has found the 24 listed rules, so exactly 24 opening braces mean there is no
        // further rule, and 24 closing ones that each is closed.
        QCOMPARE(sheet.count(QLatin1Char('{')), 24);
        QCOMPARE(sheet.count(QLatin1Char('}')), 24);
        for (const char* declaration : {"selection-background-color: #1473E6;", "border-right: 1px solid #3A3A3A;",
                                        "margin: 4px 8px;", "min-height: 36px;", "padding: 10px 12px;"})
            QVERIFY2(sheet.contains(QLatin1String(declaration)), declaration);

        RozEdereZerodo window;
        // The window must build its sheet with the family it chose itself, so the expected text is
        // made from window.font_family and not from a fixed name.
        QCOMPARE(window.styleSheet(), window_style_sheet(window.font_family));
    }

    void font_choice_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("expected");
        // Liberation Serif is no candidate, so the choice falls back to Roboto although it is not
        // installed.
        QTest::newRow("none installed") << QStringList{QStringLiteral("Liberation Serif")} << QStringLiteral("Roboto");
        // The order of the candidates decides, not the order of the installed list: Sans Serif
        // stands first here and still loses to DejaVu Sans.
        QTest::newRow("earlier candidate wins")
            << QStringList{QStringLiteral("Sans Serif"), QStringLiteral("DejaVu Sans")} << QStringLiteral("DejaVu Sans");
        // The lower-case "noto sans" does not count as Noto Sans, so the search goes on to
        // Cantarell.
        QTest::newRow("letter case must match")
            << QStringList{QStringLiteral("noto sans"), QStringLiteral("Cantarell")} << QStringLiteral("Cantarell");
        QTest::newRow("first of the list") << QStringList{QStringLiteral("Inter"), QStringLiteral("Roboto")}
                                           << QStringLiteral("Roboto");
    }

    void font_choice()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, expected);
        QCOMPARE(pick_font_family(installed), expected);
    }

    void bold_fonts()
    {
        // A family that is not expected to exist will do, because QFont::family gives back the
        // name asked for and not the font found for it. The check therefore does not depend on the
        // machine's fonts.
        const QFont font = reg_font(QStringLiteral("Yok Böyle Bir Aile"), 13);
        QCOMPARE(font.family(), QStringLiteral("Yok Böyle Bir Aile"));
        QCOMPARE(font.pointSize(), 13);
        QVERIFY(font.bold());
        QCOMPARE(font.weight(), int(QFont::Bold));
        QCOMPARE(font.hintingPreference(), QFont::PreferFullHinting);
        // Both sides become int so that the combined flags compare as one number; an extra or a
        // missing flag fails.
        QCOMPARE(int(font.styleStrategy()), int(QFont::PreferAntialias | QFont::PreferQuality));
        QVERIFY(!font.italic() && !font.underline());

        // The second half checks that the window really uses these fonts, with its own family and
        // three different sizes.
        RozEdereZerodo window;
        // fonts-dejavu-core is what this machine has among the candidates.
        QCOMPARE(window.font_family, pick_font_family(QFontDatabase().families()));
        auto* brand = window.findChild<QLabel*>(QStringLiteral("lbl_brand"));
        QVERIFY(brand);
        QCOMPARE(brand->font().pointSize(), 13);
        QCOMPARE(brand->font().family(), window.font_family);
        QCOMPARE(window.nav_list->font().pointSize(), 10);
        QCOMPARE(window.lbl_status->font().pointSize(), 9);
    }

    void frame_and_navigation()
    {
        RozEdereZerodo window;
        const QStringList rows{QStringLiteral("Zozod ve Bilgisayar Gezgini"), QStringLiteral("Fotoğraf ve Video Galerisi"),
                               QStringLiteral("Yedekleme ve Eşitleme"),       QStringLiteral("Transfer Geçmişi"),
                               QStringLiteral("Hesap ve Depolama Kotası"),    QStringLiteral("Çoklu Zozod ve Disk")};
        // The two lists run in parallel: row i of the navigation opens page i. Moving an entry in
        // one of them means moving it in the other, and the fixed numbers 5, 4 and 2 below depend
        // on the same order.
        const QStringList page_names{QStringLiteral("page_explorer"),        QStringLiteral("page_gallery"),
                                     QStringLiteral("page_backup_center"),   QStringLiteral("page_transfer_history"),
                                     QStringLiteral("page_account"),         QStringLiteral("page_multicloud")};
        QCOMPARE(window.nav_list->count(), 6);
        QCOMPARE(window.pages->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(window.nav_list->item(i)->text(), rows[i]);
            // The rows carry text only, without icons.
            QVERIFY(window.nav_list->item(i)->icon().isNull());
            QCOMPARE(window.pages->widget(i)->objectName(), page_names[i]);
        }
        QCOMPARE(window.nav_list->currentRow(), 0);
        QCOMPARE(window.pages->currentIndex(), 0);
        QCOMPARE(window.nav_list->width(), 235);
        QCOMPARE(window.nav_list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        // Built as "OneDrive: Bağlantı Bekleniyor"; the constructor's account refresh found no sign-in.
        QCOMPARE(window.lbl_top_account->text(), QStringLiteral("OneDrive: Bağlı Değil"));
        QCOMPARE(window.lbl_top_account->styleSheet(), QStringLiteral("color: #FBBF24; background: transparent;"));
        QCOMPARE(window.lbl_status->text(),
                 QStringLiteral("Hazır — Dosya ve klasörleri sürükleyip bırakabilir veya listeden seçebilirsiniz."));
        // Error messages from operations are shown in this label. As plain text, anything in them
        // that looks like markup is displayed as written instead of being interpreted.
        QCOMPARE(window.lbl_status->textFormat(), Qt::PlainText);
        // The window is not shown in this test, so isVisible would be false in any case; isHidden
        // tells whether the bar itself was hidden.
        QVERIFY(window.progress_bar->isHidden());
        QCOMPARE(window.progress_bar->value(), 0);
        QCOMPARE(window.progress_bar->minimum(), 0);
        QCOMPARE(window.progress_bar->maximum(), 100);
        QCOMPARE(window.progress_bar->size(), QSize(220, 14));
        QVERIFY(window.findChild<QFrame*>(QStringLiteral("HeaderCard")));
        QVERIFY(window.findChild<QFrame*>(QStringLiteral("StatusFooter")));
        auto* logo = window.findChild<QLabel*>(QStringLiteral("logo_lbl"));
        QVERIFY(logo);
        // ReturnByValue picks the overload that returns the pixmap itself and not a pointer to it.
        QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), QSize(34, 34));

        auto* mount = window.findChild<QPushButton*>(QStringLiteral("btn_quick_mount"));
        auto* connect_btn = window.findChild<QPushButton*>(QStringLiteral("btn_quick_connect"));
        QVERIFY(mount && connect_btn);
        QCOMPARE(mount->text(), QStringLiteral("Çoklu Zozod"));
        QCOMPARE(connect_btn->text(), QStringLiteral("Hesap Ayarları"));
        QCOMPARE(mount->cursor().shape(), Qt::PointingHandCursor);
        // The click must move the navigation row as well as the page, so that the highlighted row
        // and the page on show never differ.
        QTest::mouseClick(mount, Qt::LeftButton);
        QCOMPARE(window.nav_list->currentRow(), 5);
        QCOMPARE(window.pages->currentWidget(), window.pages->widget(5));
        QTest::mouseClick(connect_btn, Qt::LeftButton);
        QCOMPARE(window.pages->currentIndex(), 4);
        // Here the row is set directly, without a button, which shows that the pages follow the
        // list itself.
        window.nav_list->setCurrentRow(2);
        QCOMPARE(window.pages->currentIndex(), 2);
    }

    // Without Qt's translation file the program goes on in Qt's own English, with nothing installed.
    void qt_translation_absent()
    {
        // An empty folder takes the place of a Qt installation that lacks the translation file.
        QTemporaryDir empty;
        QVERIFY(!install_qt_translation(*qApp, empty.path()));
        // With no translator installed, translate returns its source text unchanged.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
        // A translator that failed to load must not be left behind as a child of the application.
        QVERIFY(qApp->findChildren<QTranslator*>().isEmpty());
    }

    void tray_menu_and_quit()
    {
        RozEdereZerodo window;
        const QIcon icon(asset_path("icon_512.png"));
        QVERIFY(!icon.isNull());
        // The returned parts must be kept while the tray is in use, because they own the menu. As
        // tray is declared after window, the menu goes first at the end of the test.
        TrayIconParts tray = install_tray_icon(*qApp, window, icon);
        QCOMPARE(window._tray, tray.tray);
        // The icon belongs to the window and is deleted with it.
        QCOMPARE(tray.tray->parent(), &window);
        QCOMPARE(tray.tray->toolTip(), QStringLiteral("Vev Zozod (OneDrive)"));
        QCOMPARE(tray.tray->contextMenu(), tray.menu.get());
        // QSystemTrayIcon does not take ownership of its context menu, and this one has no parent
        // either, so the pointer in tray.menu alone keeps it alive.
        QVERIFY(tray.menu->parent() == nullptr);
        const QList<QAction*> actions = tray.menu->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Vev Zozod Penceresini Göster"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Çıkış"));

        // Starting from maximized shows that the action brings back the normal size and does not
        // merely raise the window.
        window.showMaximized();
        tray.act_show->trigger();
        QVERIFY(!window.isMaximized() && !window.isMinimized());

        // Only a plain click on the icon brings the window back; the other activations leave it alone.
        struct Case {
            QSystemTrayIcon::ActivationReason reason;
            bool restores;
        };
        const Case cases[] = {{QSystemTrayIcon::DoubleClick, false},
                              {QSystemTrayIcon::MiddleClick, false},
                              {QSystemTrayIcon::Context, false},
                              {QSystemTrayIcon::Unknown, false},
                              {QSystemTrayIcon::Trigger, true}};
        for (const Case& c : cases) {
            // Minimized anew for each case, so the result does not depend on what the case before
            // it did.
            window.showMinimized();
            QVERIFY(window.isMinimized());
            // The signal is emitted by hand, so the test needs no desktop with a real tray to
            // click on.
            emit tray.tray->activated(c.reason);
            // Restored means no longer minimized, so the two values must differ; the reason's
            // number is printed if they do not.
            QVERIFY2(window.isMinimized() != c.restores, qPrintable(QString::number(int(c.reason))));
        }

        // "Çıkış" ends the event loop at once with 0.
        QTimer::singleShot(0, tray.act_quit, &QAction::trigger);
        QCOMPARE(qApp->exec(), 0);
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
