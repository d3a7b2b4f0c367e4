// Preloaded (LD_PRELOAD) into a Qt program: at the first paint of its main window, writes "painted"
// to $VEV_PAINT_PROBE_FILE and ends the process at once, so the time from start to exit is the time to
// the first painted window. Both the launcher and the bare reference get the same probe.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class PaintProbe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            if (qobject_cast<const QMainWindow*>(window) && window->isVisible()) {
                seen_ = true;
                // Queued: the paint that was just delivered finishes first.
                QTimer::singleShot(0, [] {
                    if (const char* path = std::getenv("VEV_PAINT_PROBE_FILE")) {
                        if (FILE* f = std::fopen(path, "w")) {
                            std::fputs("painted\n", f);
                            std::fclose(f);
                        }
                    }
                    ::_exit(0);
                });
            }
        }
        return false;
    }

private:
    bool seen_ = false;
};

void install_probe()
{
    // The probe times this process only: a program it starts (lsblk, for one) runs without it.
    ::unsetenv("LD_PRELOAD");
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new PaintProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
