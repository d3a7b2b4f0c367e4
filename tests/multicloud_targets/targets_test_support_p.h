#pragma once
// Shared pieces of the targets card tests: the window with a bridge over a chosen credential store, the
// form filled as a user fills it, questions answered, and the targets file read back.

#include "app/multicloud/targets_card.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "bridge_engine/records/bridge_constants.h"
#include "tests/multicloud_page/multicloud_test_support_p.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <vector>

namespace targets_test {

using namespace multicloud_test;

struct NewTarget {
    int provider;
    QString name, host, user, secret;
};

inline void fill_form(vev::MultiCloudPage& page, const NewTarget& t)
{
    page.cmb_mc_provider->setCurrentIndex(t.provider);
    page.inp_mc_name->setText(t.name);
    page.inp_mc_host->setText(t.host);
    page.inp_mc_user->setText(t.user);
    page.inp_mc_secret->setText(t.secret);
}

inline void press(const vev::MultiCloudPage& page, const char* button)
{
    auto* b = child<QPushButton>(page, QLatin1String(button));
    QVERIFY(b);
    b->click();
}

// The targets file as JSON objects; an unreadable file gives none.
inline QJsonArray stored_targets()
{
    return QJsonDocument::fromJson(read_file(vev::MULTICLOUD_FILE())).array();
}

// Answers every message box and question that opens while it lives, and keeps what each showed.
class Answerer {
public:
    explicit Answerer(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer_(answer)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->isHidden())
                return;
            titles << box->windowTitle();
            texts << box->text();
            formats.push_back(box->textFormat());
            QAbstractButton* button = box->button(answer_);
            if (button)
                button->click();
            else
                box->done(QMessageBox::Ok);
        });
        timer_.start(5);
    }

    QStringList titles;
    QStringList texts;
    std::vector<Qt::TextFormat> formats;

private:
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

inline QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// A shown window over no targets file, with the stand-in programs on PATH.
inline void open_page_window(std::unique_ptr<StubBin>& bin, std::unique_ptr<vev::RozEdereZerodo>& window)
{
    bin = std::make_unique<StubBin>();
    QFile::remove(vev::MULTICLOUD_FILE());
    window = std::make_unique<vev::RozEdereZerodo>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Waits for the status line to begin with `prefix`; false after a generous bound (not a timing check).
inline bool wait_status(const vev::RozEdereZerodo& window, const QString& prefix)
{
    return QTest::qWaitFor([&] { return window.lbl_status->text().startsWith(prefix); }, 20000);
}

}  // namespace targets_test
