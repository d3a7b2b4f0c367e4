#pragma once
// Answers the message boxes a window opens from inside their own event loops, and keeps what they showed.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <vector>

namespace app_test {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
};

// Closes every modal message box that opens while it lives and keeps what it showed, in order.
class BoxCloser {
public:
    BoxCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->isHidden())
                return;
            boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
            box->done(QMessageBox::Ok);
        });
        timer_.start(5);
    }

    std::vector<SeenBox> boxes;

private:
    QTimer timer_;
};

}  // namespace app_test
