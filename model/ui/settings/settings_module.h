// The settings module: Options > Quarvel > "Set &Eps" / "Set &Alpha", Options > "&Model", Model >
// "&Model Space", Rendering > "Point Of &View", "&Object Properties", and the Polygonization and
// Ray Tracing items "&Render Quality", "&Grids", "&Axes/Box visibility", "&Object Color",
// "&Max Gradient", "&Accuracy", "&Background color" and "&Image Size". Each command opens its
// modal dialog over a form of the model core and stores the form into the live model only after
// OK; the object pages write back through ReplaceObjects. The items follow the shell's table:
// the object commands are enabled while the model holds an object, the others always.
#pragma once

#include <memory>

#include "app/ui/module/module.h"
#include "model/settings_edit.h"

namespace quarvel {

class ColorChooser;

class CSettingsModule : public IModule
{
public:
    // colors answers the colour dialogs; null: the standard colour dialog over the frame.
    explicit CSettingsModule(ColorChooser* colors = nullptr);
    ~CSettingsModule() override;

    void Install(ModuleHost& host) override;
    void Uninstall() override;

    // Commands (also for tests). Each returns when its dialog has closed.
    void OnEpsAlpha(bool focusAlpha);
    void OnImageSize(SettingsWindow window);
    void OnModelSpace();
    void OnModelOptions();
    // page: the page of model/settings_object_props.h that opens first.
    void OnObjectProperties(int page);
    void OnRenderQuality();
    void OnBackgroundColor(SettingsWindow window);
    void OnCamera();

private:
    ColorChooser& Colors();

    ModuleHost* m_host = nullptr;
    ColorChooser* m_colors;
    std::unique_ptr<ColorChooser> m_ownColors;
};

}  // namespace quarvel
