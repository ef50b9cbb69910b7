/*
 * Connects menu commands to the modal settings dialogs and carries their results into the model.
 * Install() keeps the host and registers the handlers; a handler builds a form or editor from the
 * live model, lends it to a dialog on the stack and writes it back when exec() returns Accepted.
 * EPS and ALPHA are the exception: their form is built without the model and nothing is stored
 * after the dialog closes. The handlers reach the model, messenger and frame through m_host, so
 * they may run only between Install() and Uninstall().
 */
#include "model/ui/settings/settings_module.h"

#include "app/command_ids.h"
#include "app/process.h"
#include "model/settings_object_props.h"
#include "model/ui/settings/color_chooser.h"
#include "model/ui/settings/settings_dialogs.h"
#include "model/ui/settings/settings_object_props_dlg.h"

namespace quarvel {

// A chooser passed in is borrowed, not owned, so it must outlive the last colour dialog opened
// here.
CSettingsModule::CSettingsModule(ColorChooser* colors) : m_colors(colors) {}

// Defined here because the header only forward-declares ColorChooser, while unique_ptr needs the
// complete type to delete m_ownColors.
CSettingsModule::~CSettingsModule() = default;

void CSettingsModule::Install(ModuleHost& host)
{
    m_host = &host;
    host.SetCommandHandler(kCmdSetEps, [this] { OnEpsAlpha(false); });
    host.SetCommandHandler(kCmdSetAlpha, [this] { OnEpsAlpha(true); });
    host.SetCommandHandler(kCmdPolyImageSize, [this] { OnImageSize(kWindowPolygonization); });
    host.SetCommandHandler(kCmdRayImageSize, [this] { OnImageSize(kWindowRaytracing); });
    host.SetCommandHandler(kCmdModelSpace, [this] { OnModelSpace(); });
    host.SetCommandHandler(kCmdOptionsModel, [this] { OnModelOptions(); });
    // These commands share one dialog and differ in the page that it opens first.
    const std::pair<int, int> pages[] = {
        {kCmdRenderObjectProperties, kPageBoundingBox},
        {kCmdPolyGrids, kPageGrids},
        {kCmdPolyAxesBox, kPageAxesBox},
        {kCmdPolyObjectColor, kPagePolygonizeColor},
        {kCmdRayMaxGradient, kPageMaxGradient},
        {kCmdRayAccuracy, kPageAccuracy},
        {kCmdRayObjectColor, kPageRaytraceColor},
    };
    for (const auto& [command, page] : pages) {
        // The init capture copies the page number into the handler; C++17 does not let a lambda
        // capture a structured binding by its plain name.
        host.SetCommandHandler(command, [this, page = page] { OnObjectProperties(page); });
    }
    host.SetCommandHandler(kCmdPolyRenderQuality, [this] { OnRenderQuality(); });
    host.SetCommandHandler(kCmdPolyBackground,
                           [this] { OnBackgroundColor(kWindowPolygonization); });
    host.SetCommandHandler(kCmdRayBackground, [this] { OnBackgroundColor(kWindowRaytracing); });
    host.SetCommandHandler(kCmdRenderPointOfView, [this] { OnCamera(); });
}

void CSettingsModule::Uninstall()
{
    m_host = nullptr;
    // The module's own chooser was built on this host's frame. Dropping it makes Colors() build a
    // new one on the frame of the next host.
    m_ownColors.reset();
}

// A borrowed chooser wins; otherwise one is created at the first request and reused until
// Uninstall(). Creation reads m_host, so it cannot happen before Install().
ColorChooser& CSettingsModule::Colors()
{
    if (m_colors != nullptr) {
        return *m_colors;
    }
    if (!m_ownColors) {
        m_ownColors = std::make_unique<QtColorChooser>(m_host->Frame());
    }
    return *m_ownColors;
}

void CSettingsModule::OnEpsAlpha(bool focusAlpha)
{
    // The dialog sets EPS and ALPHA itself as it checks them.
    CEpsAlphaForm form;
    CEpsAlphaDlg dialog(form, focusAlpha, m_host->Msg(), m_host->Frame());
    dialog.exec();
}

void CSettingsModule::OnImageSize(SettingsWindow window)
{
    CModel& model = m_host->Process().model;
    // Declared before the dialog, which keeps a reference to it: locals are destroyed in reverse
    // order, so the form outlives the dialog.
    CImageSizeForm form(model, window);
    CImageSizeDlg dialog(form, m_host->Msg(), m_host->Frame());
    if (dialog.exec() == QDialog::Accepted) {
        form.Store(model);
    }
}

void CSettingsModule::OnModelSpace()
{
    CModel& model = m_host->Process().model;
    CModelSpaceForm form(model);
    CModelSpaceDlg dialog(form, m_host->Msg(), m_host->Frame());
    if (dialog.exec() == QDialog::Accepted) {
        form.Store(model);
    }
}

void CSettingsModule::OnModelOptions()
{
    CModel& model = m_host->Process().model;
    CModelOptionsForm form = CModelOptionsForm::From(model);
    CModelOptionsDlg dialog(form, m_host->Frame());
    if (dialog.exec() == QDialog::Accepted) {
        form.Store(model);
    }
}

void CSettingsModule::OnObjectProperties(int page)
{
    CModel& model = m_host->Process().model;
    // The dialog edits the clones held by this editor, so Cancel simply lets them go with the
    // editor and the model's objects stay as they were.
    CObjectRenderPropsEditor editor(model, page);
    if (!editor.Valid()) {
        return;  // no object (the items are grayed then) or no memory for the clones
    }
    CObjectRenderPropsDlg dialog(editor, m_host->Msg(), Colors(), m_host->Frame());
    if (dialog.exec() == QDialog::Accepted) {
        editor.Apply(model);  // on failure (memory) the model keeps its objects unchanged
    }
}

void CSettingsModule::OnRenderQuality()
{
    CModel& model = m_host->Process().model;
    CRenderQualityForm form = CRenderQualityForm::From(model);
    CRenderQualityDlg dialog(form, m_host->Frame());
    if (dialog.exec() == QDialog::Accepted) {
        form.Store(model);
    }
}

void CSettingsModule::OnBackgroundColor(SettingsWindow window)
{
    CModel& model = m_host->Process().model;
    CBackgroundColorForm form = CBackgroundColorForm::From(model, window);
    CBackgroundColorDlg dialog(form, Colors(), m_host->Frame());
    if (dialog.exec() == QDialog::Accepted) {
        form.Store(model);
    }
}

void CSettingsModule::OnCamera()
{
    CModel& model = m_host->Process().model;
    CCameraForm form(model);
    CCameraDlg dialog(form, m_host->Msg(), m_host->Frame());
    if (dialog.exec() == QDialog::Accepted) {
        form.Store(model);
    }
}

}  // namespace quarvel
