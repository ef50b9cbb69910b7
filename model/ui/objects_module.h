// The model objects module: the Model menu's first item ("&Add Object" opens the Add Object
// dialog, "&Objects" the single Model objects window) and "&X Assign", "&F Assign",
// "&Parameters", "&Transform", which open General Objects Properties on their tab. It tells the
// frame whether the objects window is open, so the first item reads "&Objects" while it is.
#pragma once

#include <QObject>
#include <QPointer>

#include "app/ui/module/module.h"
#include "model/ui/object_list_dlg.h"

namespace quarvel {

struct ObjectDialogContext;

class CObjectsModule : public QObject, public IModule
{
    Q_OBJECT

public:
    CObjectsModule();
    ~CObjectsModule() override;

    void Install(ModuleHost& host) override;
    void Uninstall() override;

    // Commands (also for tests). The modal ones return when their dialog has ended.
    void OnAddObject();
    void OnObjects();
    void OnProperties(int tab);

    // The open Model objects window, or null.
    CModelObjectsDlg* ObjectsWindow() const { return m_window; }

private:
    ObjectDialogContext Context() const;

    ModuleHost* m_host = nullptr;
    QPointer<CModelObjectsDlg> m_window;
};

}  // namespace quarvel
