/*
 * Connects the Model menu's commands to their dialogs from Install until Uninstall. Add Object and
 * the properties dialog run modally and live on the stack, while the objects window is modeless
 * and single, followed through m_window. The command UI is refreshed after each modal dialog and
 * whenever the objects window opens or ends.
 */
#include "model/ui/objects_module.h"

#include <QWidget>

#include "app/command_ids.h"
#include "app/process.h"
#include "model/object_dialogs_logic.h"
#include "model/ui/object_add_dlg.h"
#include "model/ui/object_dialog_context.h"
#include "model/ui/object_list_dlg.h"
#include "model/ui/object_properties_dlg.h"

namespace quarvel {

CObjectsModule::CObjectsModule() = default;

// The frame is the window's parent and may have deleted it already; the QPointer is then null and
// the delete does nothing.
CObjectsModule::~CObjectsModule()
{
    delete m_window.data();
}

// Dereferences m_host, so each command tests it before calling this.
ObjectDialogContext CObjectsModule::Context() const
{
    QuarvelProcess& process = m_host->Process();
    return ObjectDialogContext{process.model, process.cache, m_host->Msg(), m_host->Chooser()};
}

void CObjectsModule::Install(ModuleHost& host)
{
    m_host = &host;
    // The update rules are the shell's table: the first item always enabled, the property
    // commands while the model holds objects.
    host.SetCommandHandler(kCmdModelAddObject, [this] { OnAddObject(); });
    host.SetCommandHandler(kCmdModelObjects, [this] { OnObjects(); });
    host.SetCommandHandler(kCmdModelXAssign, [this] { OnProperties(kTabXAssign); });
    host.SetCommandHandler(kCmdModelFAssign, [this] { OnProperties(kTabFAssign); });
    host.SetCommandHandler(kCmdModelParameters, [this] { OnProperties(kTabAParams); });
    host.SetCommandHandler(kCmdModelTransform, [this] { OnProperties(kTabTransform); });
    host.SetObjectsWindowOpen([this] { return !m_window.isNull(); });
}

void CObjectsModule::Uninstall()
{
    // The window goes before the host is forgotten, as its callback holds the host pointer too.
    delete m_window.data();
    m_host = nullptr;
}

void CObjectsModule::OnAddObject()
{
    if (m_host == nullptr) {
        return;
    }
    CAddObjectDlg dialog(Context(), m_host->Frame());
    dialog.exec();
    m_host->UpdateCommandUI();
}

void CObjectsModule::OnObjects()
{
    if (m_host == nullptr) {
        return;
    }
    if (m_window) {
        // Already open: centred on the frame and brought forward.
        QWidget* frame = m_host->Frame();
        if (frame != nullptr) {
            // With the frame's centre at (500, 400) and a window of 300 x 200, whose rect centre
            // is (149, 99), the window moves to (351, 301).
            m_window->move(frame->geometry().center() - m_window->rect().center());
        }
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    ModuleHost* host = m_host;
    auto* window = new CModelObjectsDlg(
        Context(), [host] { host->UpdateCommandUI(); }, m_host->Frame());
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Close and Escape end the window; the flag the menu reads goes with it.
    connect(window, &QDialog::finished, this, [this] {
        if (m_window) {
            m_window->deleteLater();
        }
        // deleteLater leaves the object alive until the event loop runs, so the pointer is cleared
        // by hand before the command UI is refreshed.
        m_window = nullptr;
        if (m_host != nullptr) {
            m_host->UpdateCommandUI();
        }
    });
    // Set before UpdateCommandUI, so that the function given to SetObjectsWindowOpen already
    // reports the window as open.
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
    m_host->UpdateCommandUI();
}

void CObjectsModule::OnProperties(int tab)
{
    if (m_host == nullptr) {
        return;
    }
    CObjectPropertiesDlg dialog(Context(), tab, m_host->Frame());
    dialog.exec();
    m_host->UpdateCommandUI();
}

}  // namespace quarvel
