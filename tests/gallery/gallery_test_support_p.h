#pragma once
// Shared pieces of the gallery tests: the page, its message boxes and a demo drive with real thumbnails.

#include "app/gallery/gallery_page.h"
#include "tests/fakes/fake_demo_seed.h"
#include "tests/fakes/fake_graph_server.h"
#include "tests/explorer/explorer_test_support_p.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QListWidget>
#include <QPixmap>

#include <memory>

#include <string>

namespace gallery_test {

using explorer_test::child;
using explorer_test::ModalWatch;
using explorer_test::right_click;
using explorer_test::row_point;

struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
};

// Reads the next message box and closes it; anything else that opens is closed too.
inline std::function<void(QWidget*)> read_box(Box& into)
{
    return [&into](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            into.title = box->windowTitle();
            into.text = box->text();
            into.icon = box->icon();
            into.format = box->textFormat();
        }
        w->close();
    };
}

// A PNG of the given size, as a thumbnail service would send it.
inline std::string png_bytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(QStringLiteral("#3366CC")));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Row index of the listed medium with that name, -1 when it is not listed.
inline int media_row(const vev::RozEdereZerodo& window, const QString& name)
{
    for (int r = 0; r < int(window._media_items.size()); ++r)
        if (window._media_items[std::size_t(r)].name == name)
            return r;
    return -1;
}

// The fake as each case starts it: the demo drive, no faults or routes of a test, the test token valid.
inline void reset_demo_server(vev::fake::FakeGraphServer& server)
{
    server.clear_faults();
    server.clear_routes();
    server.set_page_size(0);
    server.set_valid_token("fake-access-token");
    server.set_share_links_with_web_url(true);
    const std::string thumbs = server.second_origin();
    server.with_drive([&](vev::fake::FakeDriveTree& d) {
        d = vev::fake::FakeDriveTree();
        vev::fake::seed_demo_drive(d, thumbs);
        return 0;
    });
}

// A shown window signed in to the fake, on the gallery page, with nothing running.
inline void open_gallery_window(std::unique_ptr<vev::RozEdereZerodo>& window)
{
    window = std::make_unique<vev::RozEdereZerodo>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    explorer_test::sign_in(*window);
    window->nav_list->setCurrentRow(1);
    QTRY_VERIFY_WITH_TIMEOUT(window->_active_workers.isEmpty(), 30000);
}

inline void close_gallery_window(std::unique_ptr<vev::RozEdereZerodo>& window)
{
    QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
    window->engine->logout();
    window.reset();
}

}  // namespace gallery_test
