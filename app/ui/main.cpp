// quarvel: the modeller. The process-wide objects are made before the application runs and go
// after it, in reverse order; a second start with a file hands the file to the running program.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include "app/instance_socket.h"
#include "app/process.h"
#include "app/ui/main_frame.h"
#include "app/ui/modeller_app.h"
#include "docs/ui/help_module.h"
#include "model/ui/objects_module.h"
#include "model/ui/settings/settings_module.h"
#include "output/ui/export/export_module.h"
#include "render/ui/animation_module.h"
#include "render/ui/render_module.h"
#include "sources/ui/qt_file_chooser.h"
#include "sources/ui/qt_messenger.h"

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    quarvel::QuarvelProcess process;
    // The export's view of the animation frames: made before the modules that use it and gone
    // after them.
    quarvel::CTimeCurveExportFrames animationFrames(process.timeCurve);

    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvel for Windows"));
    // Ties the windows to quarvel.desktop, whose icon and name the desktop then shows for them.
    QGuiApplication::setDesktopFileName(QStringLiteral("quarvel"));
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList files = QApplication::arguments().mid(1);
    // The socket of the running program: private to the user, named from the user id.
    const QString server = QFile::decodeName(quarvel::DefaultInstanceSocketPath().c_str());
    if (quarvel::CModellerApp::SendToRunningInstance(server, files)) {
        return 0;
    }

    quarvel::QtMessenger messenger;
    quarvel::QtFileChooser chooser;
    quarvel::CModellerApp app(process, messenger, chooser, {server});
    // Each subsystem's module joins here, in the order its commands are to be installed
    // (app.AddModule(std::make_unique<...>()) with the subsystem's ui library linked to the
    // quarvel target); the shell's own commands are the frame's.
    auto render = std::make_unique<quarvel::CRenderModule>();
    auto exporter = std::make_unique<quarvel::CExportModule>(*render);
    exporter->SetAnimation(&animationFrames, &process.filmFile);
    app.AddModule(std::make_unique<quarvel::CObjectsModule>());
    app.AddModule(std::move(render));
    app.AddModule(std::make_unique<quarvel::CAnimationModule>());
    app.AddModule(std::move(exporter));
    app.AddModule(std::make_unique<quarvel::CHelpModule>());
    app.AddModule(std::make_unique<quarvel::CSettingsModule>());
    const bool started = app.InitInstance(files);
    if (app.MainFrame() != nullptr) {
        messenger.SetParent(app.MainFrame());
        chooser.SetParent(app.MainFrame());
    }
    if (!started) {
        app.ExitInstance();
        return 1;
    }

    // QUARVEL_STARTUP_PROBE=1: print the time from the start of main to the first paint of the
    // shown main window, then quit (a timing run, not used otherwise).
    if (qEnvironmentVariableIsSet("QUARVEL_STARTUP_PROBE")) {
        auto* poll = new QTimer(&qt);
        QObject::connect(poll, &QTimer::timeout, &qt, [&] {
            QWidget* frame = app.MainFrame();
            if (frame == nullptr || frame->windowHandle() == nullptr ||
                !frame->windowHandle()->isExposed()) {
                return;
            }
            frame->repaint();  // the first full paint of the shown window
            std::fprintf(stderr, "startup-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
            QApplication::quit();
        });
        poll->start(1);
    }
    const int rc = QApplication::exec();
    app.ExitInstance();
    return rc;
}
