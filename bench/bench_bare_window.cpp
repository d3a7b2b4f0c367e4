// The start-up reference: a bare Qt main window, shown and nothing else.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kıyas penceresi"));
    window.resize(1280, 820);
    window.show();
    return app.exec();
}
