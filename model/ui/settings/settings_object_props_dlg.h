// "Objects rendering properties": the list of objects, the list of the seven property pages and
// the controls of the open page, bound to a CObjectRenderPropsEditor
// (model/settings_object_props.h) that holds the clones and the rules. Switching object or page,
// and OK, save the open page first; a refused page shows its message and the switch (or the close)
// happens all the same. After exec() returns Accepted the caller applies the editor to the model.
#pragma once

#include <array>

#include <QDialog>

#include "model/settings_object_props.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace quarvel {

class ColorChooser;
class Messenger;

class CObjectRenderPropsDlg : public QDialog
{
    Q_OBJECT

public:
    CObjectRenderPropsDlg(CObjectRenderPropsEditor& editor, Messenger& messenger,
                          ColorChooser& chooser, QWidget* parent = nullptr);

    // The controls, for tests.
    QListWidget* ObjectList() const { return m_objects; }
    QListWidget* PageList() const { return m_pages; }
    int OpenPage() const;
    QRadioButton* BoxChoice(bool custom) const { return custom ? m_custom : m_default; }
    // Xmin, Ymin, Zmin, Xmax, Ymax, Zmax.
    QLineEdit* BoxEdit(int i) const { return m_box[i]; }
    QLineEdit* GridEdit(int i) const { return m_grid[i]; }
    QCheckBox* Prune() const { return m_prune; }
    // name, format, long step, short step.
    QLineEdit* HorizontalEdit(int i) const { return m_horizontal[i]; }
    QLineEdit* VerticalEdit(int i) const { return m_vertical[i]; }
    QCheckBox* ShowGrid() const { return m_showGrid; }
    QCheckBox* ShowAxes() const { return m_showAxes; }
    QCheckBox* ShowLabels() const { return m_showLabels; }
    // Colour pages: 0 Polygonization Color, 1 Raytracing Color.
    QLabel* Swatch(int page) const { return m_swatch[page]; }
    QPushButton* SelectColor(int page) const { return m_select[page]; }
    QCheckBox* ApplyToOther(int page) const { return m_apply[page]; }
    QCheckBox* AutoGradient() const { return m_autoGradient; }
    QLabel* GradientLabel() const { return m_gradientLabel; }
    QLineEdit* GradientEdit() const { return m_gradient; }
    QLineEdit* AccuracyEdit() const { return m_accuracy; }

public slots:
    void accept() override;

private:
    QWidget* MakeBoxPage();
    QWidget* MakeGridPage();
    QWidget* MakeAxesPage();
    QWidget* MakeColorPage(int which);
    QWidget* MakeGradientPage();
    QWidget* MakeAccuracyPage();

    void OnObjectChosen(int row);
    void OnPageChosen(int row);
    // The controls of the open page into the editor's fields, and back.
    void ReadPage();
    void ShowPage();
    void FollowChoices();
    void Report(int ok, const std::string& message);

    CObjectRenderPropsEditor& m_editor;
    Messenger& m_msg;
    ColorChooser& m_chooser;

    QListWidget* m_objects = nullptr;
    QListWidget* m_pages = nullptr;
    QStackedWidget* m_stack = nullptr;
    QRadioButton* m_default = nullptr;
    QRadioButton* m_custom = nullptr;
    std::array<QLineEdit*, 6> m_box{};
    std::array<QLineEdit*, 3> m_grid{};
    QCheckBox* m_prune = nullptr;
    std::array<QLineEdit*, 4> m_horizontal{};
    std::array<QLineEdit*, 4> m_vertical{};
    QCheckBox* m_showGrid = nullptr;
    QCheckBox* m_showAxes = nullptr;
    QCheckBox* m_showLabels = nullptr;
    std::array<QLabel*, 2> m_swatch{};
    std::array<QPushButton*, 2> m_select{};
    std::array<QCheckBox*, 2> m_apply{};
    QCheckBox* m_autoGradient = nullptr;
    QLabel* m_gradientLabel = nullptr;
    QLineEdit* m_gradient = nullptr;
    QLabel* m_accuracyLabel = nullptr;
    QLineEdit* m_accuracy = nullptr;
};

}  // namespace quarvel
