#include <QApplication>
#include <QMainWindow>
#include <QString>

#include "cloud_engine/core/version.h"

namespace vev {
const char* bridge_engine_version();
}

// The launcher's entry point: runs the window and returns the event loop's code.
extern "C" __attribute__((visibility("default"))) int vev_app_main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vev Zozod (OneDrive & Çoklu Zozod) v") + QString::fromLatin1(vev::bridge_engine_version()));
    window.resize(1280, 800);
    window.show();
    return application.exec();
}
