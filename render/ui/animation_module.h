// The animation module: Model > "Time &Vars", "Time &Curve" and "&Group Vars", Rendering >
// "&Animation", Run > "Render &Animation" with the animation frames control, and View >
// "&Animation" with the playback of the film. The rules live in the render core (time curve,
// time dialogs, animation frames, film player); this module binds them to the shell and to Qt.
#pragma once

#include <QObject>
#include <QPointer>

#include "app/ui/module/module.h"

class QDialog;

namespace quarvel {

class CAnimationFramesDlg;

class CAnimationModule : public QObject, public IModule
{
    Q_OBJECT

public:
    CAnimationModule();
    ~CAnimationModule() override;

    void Install(ModuleHost& host) override;
    // Stops an animation that still renders, then frees the frame jobs (and their windows)
    // while the toolkit is still there.
    void Uninstall() override;

    // Commands (also for tests).
    void OnTimeVars();
    void OnTimeCurve();
    void OnGroupVars();
    void OnFrameSelection();
    void OnRenderAnimation();
    void OnViewAnimation();

    // The open animation frames dialog, for tests; null when none is open.
    CAnimationFramesDlg* FramesDialog() const;

private:
    ModuleHost* m_host = nullptr;
    QPointer<QDialog> m_frames;  // a CAnimationFramesDlg
};

}  // namespace quarvel
