// The Qt faces of the modal settings dialogs. Each binds its controls to a form of
// model/settings_edit.h, which holds the rules: OK copies the controls into the form and asks it;
// a refusal is shown through the Messenger, the focus moves where the form says and the dialog
// stays open. After exec() returns Accepted the caller stores the form into the model; Cancel
// leaves the form's checks unrun and nothing stored.
#pragma once

#include <array>

#include <QDialog>

#include "model/settings_edit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quarvel {

class ColorChooser;
class Messenger;

// "Quarvel Properties". The focus starts in the EPS edit, or in the ALPHA edit with focusAlpha.
class CEpsAlphaDlg : public QDialog
{
    Q_OBJECT

public:
    CEpsAlphaDlg(CEpsAlphaForm& form, bool focusAlpha, Messenger& messenger,
                 QWidget* parent = nullptr);
    QLineEdit* EpsEdit() const { return m_eps; }
    QLineEdit* AlphaEdit() const { return m_alpha; }

public slots:
    void accept() override;

private:
    CEpsAlphaForm& m_form;
    Messenger& m_msg;
    QLineEdit* m_eps = nullptr;
    QLineEdit* m_alpha = nullptr;
};

// The three radio buttons that choose the window whose setting is written.
struct CWindowChoiceButtons
{
    std::array<QRadioButton*, 3> buttons{};  // polygonization, ray tracing, both
    void Set(SettingsWindow window);
    SettingsWindow Get() const;
};

// The image size dialog, captioned for the window it was opened for.
class CImageSizeDlg : public QDialog
{
    Q_OBJECT

public:
    CImageSizeDlg(CImageSizeForm& form, Messenger& messenger, QWidget* parent = nullptr);
    QLineEdit* WidthEdit() const { return m_width; }
    QLineEdit* HeightEdit() const { return m_height; }
    QRadioButton* WindowButton(SettingsWindow window) const { return m_window.buttons[window]; }

public slots:
    void accept() override;

private:
    CImageSizeForm& m_form;
    Messenger& m_msg;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    CWindowChoiceButtons m_window;
};

// "Model Space".
class CModelSpaceDlg : public QDialog
{
    Q_OBJECT

public:
    CModelSpaceDlg(CModelSpaceForm& form, Messenger& messenger, QWidget* parent = nullptr);
    // In the form's order: xmin, xmax, ymin, ymax, zmin, zmax.
    QLineEdit* Edit(int field) const { return m_edits[field]; }

public slots:
    void accept() override;

private:
    CModelSpaceForm& m_form;
    Messenger& m_msg;
    std::array<QLineEdit*, 6> m_edits{};
};

// "Model Options".
class CModelOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    CModelOptionsDlg(CModelOptionsForm& form, QWidget* parent = nullptr);
    QCheckBox* AutoAdd() const { return m_autoAdd; }
    QCheckBox* AutoEstimate() const { return m_autoEstimate; }

public slots:
    void accept() override;

private:
    CModelOptionsForm& m_form;
    QCheckBox* m_autoAdd = nullptr;
    QCheckBox* m_autoEstimate = nullptr;
};

// "Rendering quality".
class CRenderQualityDlg : public QDialog
{
    Q_OBJECT

public:
    CRenderQualityDlg(CRenderQualityForm& form, QWidget* parent = nullptr);
    QRadioButton* SurfaceButton(int surface) const { return m_surface[surface]; }
    QCheckBox* Lighting() const { return m_lighting; }
    QRadioButton* Flat() const { return m_flat; }
    QRadioButton* Gouraud() const { return m_gouraud; }
    QWidget* ShadingGroup() const { return m_shading; }
    QCheckBox* Dithering() const { return m_dithering; }
    QCheckBox* Antialiasing() const { return m_antialiasing; }

public slots:
    void accept() override;

private:
    void FollowLighting();

    CRenderQualityForm& m_form;
    std::array<QRadioButton*, 3> m_surface{};
    QCheckBox* m_lighting = nullptr;
    QWidget* m_shading = nullptr;
    QRadioButton* m_flat = nullptr;
    QRadioButton* m_gouraud = nullptr;
    QCheckBox* m_dithering = nullptr;
    QCheckBox* m_antialiasing = nullptr;
};

// A colour swatch: a label painted in one colour.
QLabel* MakeColorSwatch(QWidget* parent);
void PaintColorSwatch(QLabel* swatch, const CRgbColor& color);
CRgbColor SwatchColor(const QLabel* swatch);

// "Background color".
class CBackgroundColorDlg : public QDialog
{
    Q_OBJECT

public:
    CBackgroundColorDlg(CBackgroundColorForm& form, ColorChooser& chooser,
                        QWidget* parent = nullptr);
    QLabel* Swatch() const { return m_swatch; }
    QPushButton* SelectButton() const { return m_select; }
    QRadioButton* WindowButton(SettingsWindow window) const { return m_window.buttons[window]; }

public slots:
    void accept() override;

private:
    CBackgroundColorForm& m_form;
    ColorChooser& m_chooser;
    QLabel* m_swatch = nullptr;
    QPushButton* m_select = nullptr;
    CWindowChoiceButtons m_window;
};

// "Camera properties".
class CCameraDlg : public QDialog
{
    Q_OBJECT

public:
    CCameraDlg(CCameraForm& form, Messenger& messenger, QWidget* parent = nullptr);
    // In the form's order: position X, Y, Z, look at X, Y, Z, sky X, Y, Z.
    QLineEdit* Edit(int field) const { return m_edits[field]; }

public slots:
    void accept() override;

private:
    CCameraForm& m_form;
    Messenger& m_msg;
    std::array<QLineEdit*, 9> m_edits{};
};

// Texts between the model's byte strings and the controls.
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);
// Moves the focus to edit and selects its text (after a refused value).
void FocusEdit(QLineEdit* edit);

}  // namespace quarvel
