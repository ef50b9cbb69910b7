/*
 * Builds the settings dialogs, each a thin view over a form: the constructor fills the widgets
 * from the form, and accept copies them back into m_form. Where the form has an Accept of its own,
 * it judges the typed texts, and a refusal keeps the dialog open and moves the focus to the field
 * it names; the other dialogs store their values and close. The copy comes before the check, so
 * m_form holds the typed texts even after a refusal. Texts pass between std::string and Qt in the
 * local 8-bit encoding.
 */
#include "model/ui/settings/settings_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/ui/settings/color_chooser.h"
#include "sources/messenger.h"

namespace quarvel {

// Converting from c_str() ends the text at its first NUL character, whatever the string's length.
QString ToQt(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

// Characters that the local 8-bit encoding lacks do not survive this, so a text may come back from
// ToQt changed.
std::string FromQt(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// A null edit is allowed and leaves the focus alone; CEpsAlphaDlg::accept relies on it. Selecting
// the whole text lets the next key typed replace it.
void FocusEdit(QLineEdit* edit)
{
    if (edit != nullptr) {
        edit->setFocus();
        edit->selectAll();
    }
}

namespace {

// accept is virtual, so connecting to QDialog::accept still runs the override of the dialog at
// hand, and with it the form's check. The box is returned for callers that want to adjust it, as
// the camera dialog does with its orientation.
QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A label with a mnemonic beside its edit, in a form layout.
QLineEdit* AddEdit(QFormLayout* form, const char* label, const std::string& text, QWidget* parent)
{
    auto* edit = new QLineEdit(ToQt(text), parent);
    auto* caption = new QLabel(QString::fromLatin1(label), parent);
    // The buddy makes the & in the label a shortcut to the edit; without one QLabel would show the
    // ampersand as it is.
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    return edit;
}

// The order of the texts has to follow the values of SettingsWindow, because Set and Get index the
// same array with them. The radios exclude each other through their common parent, the group box.
// None is checked here, so the dialogs call Set right afterwards.
QGroupBox* MakeWindowChoice(const char* title, CWindowChoiceButtons& choice, QWidget* parent)
{
    auto* group = new QGroupBox(QString::fromLatin1(title), parent);
    auto* layout = new QVBoxLayout(group);
    const char* texts[3] = {"&Polygonization window", "&Raytracing window", "&Both windows"};
    for (int i = 0; i < 3; ++i) {
        choice.buttons[i] = new QRadioButton(QString::fromLatin1(texts[i]), group);
        layout->addWidget(choice.buttons[i]);
    }
    return group;
}

}  // namespace

// Needs the buttons that MakeWindowChoice creates, and a value that is a valid index into them.
// Checking one radio unchecks its siblings.
void CWindowChoiceButtons::Set(SettingsWindow window)
{
    buttons[window]->setChecked(true);
}

// kWindowPolygonization is what remains when neither of the others is checked, so it is also the
// answer when no radio is.
SettingsWindow CWindowChoiceButtons::Get() const
{
    if (buttons[kWindowRaytracing]->isChecked()) {
        return kWindowRaytracing;
    }
    if (buttons[kWindowBoth]->isChecked()) {
        return kWindowBoth;
    }
    return kWindowPolygonization;
}

// --- Quarvel Properties ---

CEpsAlphaDlg::CEpsAlphaDlg(CEpsAlphaForm& form, bool focusAlpha, Messenger& messenger,
                           QWidget* parent)
    : QDialog(parent), m_form(form), m_msg(messenger)
{
    setWindowTitle(QStringLiteral("Quarvel Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* epsGroup = new QGroupBox(QStringLiteral("Quarvel calculation presicion:"), this);
    auto* epsForm = new QFormLayout(epsGroup);
    m_eps = AddEdit(epsForm, "&EPS := ", form.epsText, epsGroup);
    auto* alphaGroup =
        new QGroupBox(QStringLiteral("Value for alpha functions (-1.0..1.0):"), this);
    auto* alphaForm = new QFormLayout(alphaGroup);
    m_alpha = AddEdit(alphaForm, "&ALPHA := ", form.alphaText, alphaGroup);
    layout->addWidget(epsGroup);
    layout->addWidget(alphaGroup);
    AddOkCancel(this, layout);
    // Focus given before the dialog is shown is remembered by Qt and takes effect when it appears.
    FocusEdit(focusAlpha ? m_alpha : m_eps);
}

// The form receives the messenger itself, unlike the forms of the size, space and camera dialogs,
// which hand back a message for the dialog to show.
void CEpsAlphaDlg::accept()
{
    m_form.epsText = FromQt(m_eps->text());
    m_form.alphaText = FromQt(m_alpha->text());
    int focus = -1;
    if (!m_form.Accept(m_msg, focus)) {
        // 0 names the EPS edit and 1 the ALPHA edit; any other value, such as the initial -1,
        // leaves the focus where it is.
        FocusEdit(focus == 0 ? m_eps : focus == 1 ? m_alpha : nullptr);
        return;
    }
    QDialog::accept();
}

// --- Image size ---

CImageSizeDlg::CImageSizeDlg(CImageSizeForm& form, Messenger& messenger, QWidget* parent)
    : QDialog(parent), m_form(form), m_msg(messenger)
{
    setWindowTitle(ToQt(form.Caption()));
    auto* layout = new QVBoxLayout(this);
    auto* sizeGroup = new QGroupBox(QStringLiteral("Enter dimensions:"), this);
    auto* sizeForm = new QFormLayout(sizeGroup);
    m_width = AddEdit(sizeForm, "&horizontal :=", form.widthText, sizeGroup);
    m_height = AddEdit(sizeForm, "&vertical :=", form.heightText, sizeGroup);
    layout->addWidget(sizeGroup);
    layout->addWidget(MakeWindowChoice("The image size will be set &for:", m_window, this));
    m_window.Set(form.window);
    AddOkCancel(this, layout);
    FocusEdit(m_width);
}

// Accept only reports: on refusal it returns false, and this function shows the message text and
// moves the focus. The window choice is stored before the check as well, like the texts.
void CImageSizeDlg::accept()
{
    m_form.widthText = FromQt(m_width->text());
    m_form.heightText = FromQt(m_height->text());
    m_form.window = m_window.Get();
    std::string message;
    int focus = 0;
    if (!m_form.Accept(message, focus)) {
        m_msg.Ask(message, MsgIcon::kError, MsgButtons::kOk);
        // 0 means the width; every other value is taken as the height.
        FocusEdit(focus == 0 ? m_width : m_height);
        return;
    }
    QDialog::accept();
}

// --- Model Space ---

CModelSpaceDlg::CModelSpaceDlg(CModelSpaceForm& form, Messenger& messenger, QWidget* parent)
    : QDialog(parent), m_form(form), m_msg(messenger)
{
    setWindowTitle(QStringLiteral("Model Space"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Enter the default object space:"), this);
    auto* grid = new QGridLayout(group);
    const char* fromTexts[3] = {"&X varies from :", "&Y varies from:", "&Z varies from:"};
    for (int axis = 0; axis < 3; ++axis) {
        for (int end = 0; end < 2; ++end) {
            // Fields run in pairs, lower end then upper end, axis by axis. The upper end of Y has
            // axis 1 and end 1, so it is field 3, with its label in row 1, column 2 and its edit
            // in column 3.
            const int field = 2 * axis + end;
            m_edits[field] = new QLineEdit(ToQt(form.text[field]), group);
            auto* label =
                new QLabel(QString::fromLatin1(end == 0 ? fromTexts[axis] : "to:"), group);
            label->setBuddy(m_edits[field]);
            grid->addWidget(label, axis, 2 * end);
            grid->addWidget(m_edits[field], axis, 2 * end + 1);
        }
    }
    layout->addWidget(group);
    AddOkCancel(this, layout);
    FocusEdit(m_edits[0]);
}

void CModelSpaceDlg::accept()
{
    for (int i = 0; i < 6; ++i) {
        m_form.text[i] = FromQt(m_edits[i]->text());
    }
    std::string message;
    int focus = 0;
    if (!m_form.Accept(message, focus)) {
        m_msg.Ask(message, MsgIcon::kError, MsgButtons::kOk);
        // focus indexes the array unchecked, so a refusing Accept must leave it within 0..5,
        // counted in the same order as the edits.
        FocusEdit(m_edits[focus]);
        return;
    }
    QDialog::accept();
}

// --- Model Options ---

CModelOptionsDlg::CModelOptionsDlg(CModelOptionsForm& form, QWidget* parent)
    : QDialog(parent), m_form(form)
{
    setWindowTitle(QStringLiteral("Model Options"));
    auto* layout = new QVBoxLayout(this);
    m_autoAdd = new QCheckBox(QStringLiteral("Auto Add Model"), this);
    m_autoEstimate = new QCheckBox(QStringLiteral("Auto Estimate (for 2D cases)"), this);
    m_autoAdd->setChecked(form.autoAddModel);
    m_autoEstimate->setChecked(form.autoEstimate2D);
    layout->addWidget(m_autoAdd);
    layout->addWidget(m_autoEstimate);
    AddOkCancel(this, layout);
}

// Two check boxes cannot hold a wrong value, so there is no check and OK closes the dialog at
// once.
void CModelOptionsDlg::accept()
{
    m_form.autoAddModel = m_autoAdd->isChecked();
    m_form.autoEstimate2D = m_autoEstimate->isChecked();
    QDialog::accept();
}

// --- Rendering quality ---

CRenderQualityDlg::CRenderQualityDlg(CRenderQualityForm& form, QWidget* parent)
    : QDialog(parent), m_form(form)
{
    setWindowTitle(QStringLiteral("Rendering quality"));
    auto* layout = new QVBoxLayout(this);
    auto* kind = new QGroupBox(QStringLiteral("Kind of surface:"), this);
    auto* kindLayout = new QVBoxLayout(kind);
    const char* texts[3] = {"&Points", "&Wireframe", "&Solid"};
    for (int i = 0; i < 3; ++i) {
        m_surface[i] = new QRadioButton(QString::fromLatin1(texts[i]), kind);
        // A surface outside 0..2 checks no radio; unless the user then picks one, accept stores
        // kNoSurface.
        m_surface[i]->setChecked(form.surface == i);
        kindLayout->addWidget(m_surface[i]);
    }
    layout->addWidget(kind);

    // Lighting cannot be switched off by the user: the box exists, hidden, and still decides
    // whether the shading mode can be chosen.
    m_lighting = new QCheckBox(QStringLiteral("&Lighting on"), this);
    m_lighting->setChecked(form.lighting);
    m_lighting->hide();
    layout->addWidget(m_lighting);

    auto* shading = new QGroupBox(QStringLiteral("Shading mode:"), this);
    auto* shadingLayout = new QVBoxLayout(shading);
    m_flat = new QRadioButton(QStringLiteral("&Flat"), shading);
    m_gouraud = new QRadioButton(QStringLiteral("&Gouraud"), shading);
    m_flat->setChecked(!form.gouraud);
    m_gouraud->setChecked(form.gouraud);
    m_gouraud->setEnabled(form.GouraudEnabled());
    shadingLayout->addWidget(m_flat);
    shadingLayout->addWidget(m_gouraud);
    m_shading = shading;
    layout->addWidget(shading);

    m_dithering = new QCheckBox(QStringLiteral("&Dithering on"), this);
    m_antialiasing = new QCheckBox(QStringLiteral("&Antialiasing on"), this);
    m_dithering->setChecked(form.dithering);
    m_antialiasing->setChecked(form.antialiasing);
    layout->addWidget(m_dithering);
    layout->addWidget(m_antialiasing);
    AddOkCancel(this, layout);

    connect(m_lighting, &QCheckBox::toggled, this, &CRenderQualityDlg::FollowLighting);
    // The box got its state before the connect above, so no signal has reached FollowLighting yet;
    // this call sets the first enabled state.
    FollowLighting();
}

// Asks the form's own rules about a copy that carries the box's present state. Working on m_form
// directly would change its lighting before OK.
void CRenderQualityDlg::FollowLighting()
{
    CRenderQualityForm shown = m_form;
    shown.lighting = m_lighting->isChecked();
    // The group is enabled as a whole while "Flat" follows it; "Gouraud" stays disabled either
    // way, so enabling the group must not enable it.
    m_shading->setEnabled(shown.ShadingEnabled());
    m_flat->setEnabled(shown.ShadingEnabled());
    m_gouraud->setEnabled(shown.GouraudEnabled());
}

void CRenderQualityDlg::accept()
{
    // Starting from kNoSurface gives a defined result when no radio is checked, instead of leaving
    // the earlier surface in place.
    m_form.surface = CRenderQualityForm::kNoSurface;
    for (int i = 0; i < 3; ++i) {
        if (m_surface[i]->isChecked()) {
            m_form.surface = i;
        }
    }
    // A disabled radio still reports its checked state, so a form that came with gouraud set keeps
    // it unless the user picks Flat.
    m_form.gouraud = m_gouraud->isChecked();
    m_form.lighting = m_lighting->isChecked();
    m_form.dithering = m_dithering->isChecked();
    m_form.antialiasing = m_antialiasing->isChecked();
    QDialog::accept();
}

// --- Background color ---

QLabel* MakeColorSwatch(QWidget* parent)
{
    auto* swatch = new QLabel(parent);
    swatch->setFrameShape(QFrame::Box);
    swatch->setMinimumSize(48, 32);
    // Without this the label would not fill itself with its Window colour, and what
    // PaintColorSwatch sets would stay invisible.
    swatch->setAutoFillBackground(true);
    return swatch;
}

// The palette is copied, changed and set again, because the widget hands out its own only as
// const. Components are clamped for QColor: 300 becomes 255 and -5 becomes 0.
void PaintColorSwatch(QLabel* swatch, const CRgbColor& color)
{
    QPalette palette = swatch->palette();
    palette.setColor(
        QPalette::Window,
        QColor(qBound(0, color.red, 255), qBound(0, color.green, 255), qBound(0, color.blue, 255)));
    swatch->setPalette(palette);
    swatch->update();
}

// Reads back what is painted, not what was asked for: a red of 300 given to PaintColorSwatch
// returns as 255.
CRgbColor SwatchColor(const QLabel* swatch)
{
    const QColor c = swatch->palette().color(QPalette::Window);
    return CRgbColor{c.red(), c.green(), c.blue()};
}

CBackgroundColorDlg::CBackgroundColorDlg(CBackgroundColorForm& form, ColorChooser& chooser,
                                         QWidget* parent)
    : QDialog(parent), m_form(form), m_chooser(chooser)
{
    setWindowTitle(QStringLiteral("Background color"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_swatch = MakeColorSwatch(this);
    PaintColorSwatch(m_swatch, form.color);
    m_select = new QPushButton(QStringLiteral("&Select"), this);
    row->addWidget(m_swatch);
    row->addWidget(m_select);
    layout->addLayout(row);
    layout->addWidget(MakeWindowChoice("The background color will be set &for:", m_window, this));
    m_window.Set(form.window);
    AddOkCancel(this, layout);

    connect(m_select, &QPushButton::clicked, this, [this] {
        // chosen counts only when ChooseColor returns nonzero; after a cancelled choice both the
        // form and the swatch stay as they were. A new colour goes into m_form at once, so the
        // next Select opens on it.
        CRgbColor chosen = m_form.color;
        if (m_chooser.ChooseColor(m_form.color, chosen)) {
            m_form.color = chosen;
            PaintColorSwatch(m_swatch, chosen);
        }
    });
}

void CBackgroundColorDlg::accept()
{
    // The colour is already in m_form, put there by the Select handler, which leaves only the
    // window choice to store.
    m_form.window = m_window.Get();
    QDialog::accept();
}

// --- Camera properties ---

CCameraDlg::CCameraDlg(CCameraForm& form, Messenger& messenger, QWidget* parent)
    : QDialog(parent), m_form(form), m_msg(messenger)
{
    setWindowTitle(QStringLiteral("Camera properties"));
    auto* layout = new QHBoxLayout(this);
    auto* groups = new QVBoxLayout;
    const char* titles[3] = {"Position:", "Look at:", "Sky vector:"};
    const char* labels[3] = {"X :=", "Y :=", "Z :="};
    // The nine edits are numbered group by group, three to each, as in form.text: Y of "Look at:"
    // has g = 1 and i = 1, so it is 3 * 1 + 1 = 4.
    for (int g = 0; g < 3; ++g) {
        auto* group = new QGroupBox(QString::fromLatin1(titles[g]), this);
        auto* groupForm = new QFormLayout(group);
        for (int i = 0; i < 3; ++i) {
            m_edits[3 * g + i] = AddEdit(groupForm, labels[i], form.text[3 * g + i], group);
        }
        groups->addWidget(group);
    }
    layout->addLayout(groups);
    auto* right = new QVBoxLayout;
    // The buttons get a column of their own beside the groups, and the stretch after them keeps
    // them at its top.
    AddOkCancel(this, right)->setOrientation(Qt::Vertical);
    right->addStretch();
    layout->addLayout(right);
    FocusEdit(m_edits[0]);
}

void CCameraDlg::accept()
{
    for (int i = 0; i < 9; ++i) {
        m_form.text[i] = FromQt(m_edits[i]->text());
    }
    std::string message;
    int focus = 0;
    if (!m_form.Accept(message, focus)) {
        m_msg.Ask(message, MsgIcon::kError, MsgButtons::kOk);
        // As in the space dialog, focus is an unchecked index, here within 0..8; 7, for example,
        // selects Y of the sky vector, 3 * 2 + 1.
        FocusEdit(m_edits[focus]);
        return;
    }
    QDialog::accept();
}

}  // namespace quarvel
