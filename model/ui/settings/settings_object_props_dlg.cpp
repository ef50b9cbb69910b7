/*
 * Shows the rendering properties of one object and one page at a time and moves values between the
 * controls and the editor's fields. The constructor builds the pages once; after that a switch
 * runs ReadPage(), the editor's select call, Report() and ShowPage(), in that order. The editor,
 * not the two lists, decides which object and page are open, and ShowPage() brings the lists and
 * the stack back in line with it. Most input waits in the controls until ReadPage(), but the
 * colour, the box choice and the automatic gradient reach the editor at once.
 */
#include "model/ui/settings/settings_object_props_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/ui/settings/color_chooser.h"
#include "model/ui/settings/settings_dialogs.h"
#include "sources/messenger.h"

namespace quarvel {

namespace {

// Index into m_swatch, m_select and m_apply. Any page other than the raytracing colour gives 0, so
// a caller must already know that the page is a colour page.
int ColorPageOf(int page)
{
    return page == kPageRaytraceColor ? 1 : 0;
}

}  // namespace

// The editor, messenger and chooser are held by reference and must outlive the dialog. The widgets
// belong to their Qt parents and are deleted with the dialog.
CObjectRenderPropsDlg::CObjectRenderPropsDlg(CObjectRenderPropsEditor& editor, Messenger& messenger,
                                             ColorChooser& chooser, QWidget* parent)
    : QDialog(parent), m_editor(editor), m_msg(messenger), m_chooser(chooser)
{
    setWindowTitle(QStringLiteral("Objects rendering properties"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* lists = new QVBoxLayout;
    m_objects = new QListWidget(this);
    for (const std::string& name : editor.Names()) {
        m_objects->addItem(ToQt(name));
    }
    m_pages = new QListWidget(this);
    for (int page = 0; page < kRenderPropsPages; ++page) {
        m_pages->addItem(QString::fromLatin1(RenderPropsPageText(page)));
    }
    auto* objectsLabel = new QLabel(QStringLiteral("Select Object:"), this);
    auto* pagesLabel = new QLabel(QStringLiteral("Select Property:"), this);
    objectsLabel->setBuddy(m_objects);
    pagesLabel->setBuddy(m_pages);
    lists->addWidget(objectsLabel);
    lists->addWidget(m_objects);
    lists->addWidget(pagesLabel);
    lists->addWidget(m_pages);
    body->addLayout(lists);

    // Page order: the order of the property list.
    m_stack = new QStackedWidget(this);
    // ShowPage() uses the editor's page number as the stack index, so these calls must keep the
    // order of the page numbers. The gradient page, for example, is added fifth and gets index 4;
    // a page inserted before it would shift it and those after it.
    m_stack->addWidget(MakeBoxPage());
    m_stack->addWidget(MakeGridPage());
    m_stack->addWidget(MakeAxesPage());
    m_stack->addWidget(MakeColorPage(0));
    m_stack->addWidget(MakeGradientPage());
    m_stack->addWidget(MakeAccuracyPage());
    m_stack->addWidget(MakeColorPage(1));
    body->addWidget(m_stack, 1);
    layout->addLayout(body);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CObjectRenderPropsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CObjectRenderPropsDlg::reject);

    // Needs the pages built, since it writes through their control pointers, which are null until
    // then. The lists are connected afterwards, so filling them at the start does not count as a
    // choice.
    ShowPage();
    connect(m_objects, &QListWidget::currentRowChanged, this,
            &CObjectRenderPropsDlg::OnObjectChosen);
    connect(m_pages, &QListWidget::currentRowChanged, this, &CObjectRenderPropsDlg::OnPageChosen);
}

// Reads the stack, so it tells which page is really visible; ShowPage() keeps that equal to the
// editor's page.
int CObjectRenderPropsDlg::OpenPage() const
{
    return m_stack->currentIndex();
}

QWidget* CObjectRenderPropsDlg::MakeBoxPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    // Both buttons have the same parent, so Qt makes them exclusive without a button group.
    m_default = new QRadioButton(QStringLiteral("Default"), page);
    m_custom = new QRadioButton(QStringLiteral("Custom"), page);
    layout->addWidget(m_default, 0, 0);
    layout->addWidget(m_custom, 0, 2);
    const char* labels[6] = {"Xmin", "Ymin", "Zmin", "Xmax", "Ymax", "Zmax"};
    for (int i = 0; i < 6; ++i) {
        m_box[i] = new QLineEdit(page);
        const int column = i < 3 ? 0 : 2;
        // Minimums go in columns 0 and 1, maximums in 2 and 3, with X, Y and Z in rows 1 to 3.
        // Ymax has i = 4: row 1 + 4 % 3 = 2, label in column 2, edit in column 3.
        layout->addWidget(new QLabel(QString::fromLatin1(labels[i]), page), 1 + i % 3, column);
        layout->addWidget(m_box[i], 1 + i % 3, column + 1);
    }
    layout->setRowStretch(4, 1);
    // Hands the choice to the editor first, then refills the edits from its fields, so text typed
    // but not yet read by ReadPage() is replaced. FollowChoices() comes last because it reads the
    // fields.
    auto choose = [this](bool custom) {
        m_editor.ClickBoxChoice(custom);
        for (int i = 0; i < 6; ++i) {
            m_box[i]->setText(ToQt(m_editor.fields.box[i]));
        }
        FollowChoices();
    };
    // clicked comes from the user and not from setChecked(), so ShowPage() can set these buttons
    // without telling the editor of a choice. The slots copy choose, which holds just this and so
    // stays valid after the function returns.
    connect(m_default, &QRadioButton::clicked, this, [choose] { choose(false); });
    connect(m_custom, &QRadioButton::clicked, this, [choose] { choose(true); });
    return page;
}

QWidget* CObjectRenderPropsDlg::MakeGridPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    const char* labels[3] = {"Number of Grid lines for X:", "Number of Grid lines for Y:",
                             "Number of Grid lines for Z:"};
    for (int i = 0; i < 3; ++i) {
        m_grid[i] = new QLineEdit(page);
        form->addRow(QString::fromLatin1(labels[i]), m_grid[i]);
    }
    // On by default; clearing it makes the polygonizer sample every grid point (for timing, or
    // to rule the skipping out when a surface looks wrong). The polygons are the same either way.
    m_prune = new QCheckBox(QStringLiteral("Skip space proven empty or full"), page);
    form->addRow(m_prune);
    return page;
}

QWidget* CObjectRenderPropsDlg::MakeAxesPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Horizontal"), page), 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Vertical"), page), 0, 2);
    const char* rows[4] = {"Name", "Format", "Long step", "Short step"};
    // Index i means the same property in both columns and in the editor's horizontal and vertical
    // fields. The rows end at 1 + 3 = 4, which leaves row 5 for the check boxes.
    for (int i = 0; i < 4; ++i) {
        m_horizontal[i] = new QLineEdit(page);
        m_vertical[i] = new QLineEdit(page);
        layout->addWidget(new QLabel(QString::fromLatin1(rows[i]), page), 1 + i, 0);
        layout->addWidget(m_horizontal[i], 1 + i, 1);
        layout->addWidget(m_vertical[i], 1 + i, 2);
    }
    m_showGrid = new QCheckBox(QStringLiteral("Grid"), page);
    m_showAxes = new QCheckBox(QStringLiteral("Axes"), page);
    m_showLabels = new QCheckBox(QStringLiteral("Labels"), page);
    layout->addWidget(m_showGrid, 5, 0);
    layout->addWidget(m_showAxes, 5, 1);
    layout->addWidget(m_showLabels, 5, 2);
    layout->setRowStretch(6, 1);
    return page;
}

// Builds the page for polygonization (0) or raytracing (1); the check box offers the opposite one.
// Both pages work on the same fields.color.
QWidget* CObjectRenderPropsDlg::MakeColorPage(int which)
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    m_swatch[which] = MakeColorSwatch(page);
    m_select[which] = new QPushButton(QStringLiteral("Select"), page);
    row->addWidget(m_swatch[which]);
    row->addWidget(m_select[which]);
    row->addStretch();
    layout->addLayout(row);
    m_apply[which] = new QCheckBox(which == 0 ? QStringLiteral("Apply for raytracing, also")
                                              : QStringLiteral("Apply for polygonization, also"),
                                   page);
    layout->addWidget(m_apply[which]);
    layout->addStretch();
    connect(m_select[which], &QPushButton::clicked, this, [this, which] {
        // Starts as the current colour, and is copied to the fields and the swatch only when the
        // chooser reports a choice. No later step reads the colour back from the swatch, so it
        // must be stored here.
        CRgbColor chosen = m_editor.fields.color;
        if (m_chooser.ChooseColor(m_editor.fields.color, chosen)) {
            m_editor.fields.color = chosen;
            PaintColorSwatch(m_swatch[which], chosen);
        }
    });
    return page;
}

QWidget* CObjectRenderPropsDlg::MakeGradientPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    m_autoGradient = new QCheckBox(QStringLiteral("Automaticaly Eval Max Gradient"), page);
    m_gradientLabel = new QLabel(QStringLiteral("Max Gradient:"), page);
    m_gradient = new QLineEdit(page);
    layout->addWidget(m_autoGradient, 0, 0, 1, 2);
    layout->addWidget(m_gradientLabel, 1, 0);
    layout->addWidget(m_gradient, 1, 1);
    layout->setRowStretch(2, 1);
    // toggled also fires on setChecked(), unlike clicked, which is why ShowPage() blocks this box
    // while filling it. The field is written first because FollowChoices() asks the fields, not
    // the check box.
    connect(m_autoGradient, &QCheckBox::toggled, this, [this](bool on) {
        m_editor.fields.autoGradient = on;
        FollowChoices();
    });
    return page;
}

QWidget* CObjectRenderPropsDlg::MakeAccuracyPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    m_accuracyLabel = new QLabel(QStringLiteral("Accuracy:"), page);
    m_accuracy = new QLineEdit(page);
    layout->addWidget(m_accuracyLabel, 0, 0);
    layout->addWidget(m_accuracy, 0, 1);
    layout->setRowStretch(1, 1);
    return page;
}

// Copies the controls of the open page as they are; edit texts stay text, and judging them is left
// to the editor's SelectObject(), SelectPage() and Finish().
void CObjectRenderPropsDlg::ReadPage()
{
    CRenderPropsFields& f = m_editor.fields;
    // Goes by the editor's page, not the list's row: when OnPageChosen() runs, the list already
    // stands on the new row. Moving from row 1 to row 2, Page() is still 1, so the controls of
    // page 1 are saved.
    switch (static_cast<RenderPropsPage>(m_editor.Page())) {
        case kPageBoundingBox:
            f.custom = m_custom->isChecked();
            for (int i = 0; i < 6; ++i) {
                f.box[i] = FromQt(m_box[i]->text());
            }
            break;
        case kPageGrids:
            for (int i = 0; i < 3; ++i) {
                f.grid[i] = FromQt(m_grid[i]->text());
            }
            f.prune = m_prune->isChecked();
            break;
        case kPageAxesBox:
            for (int i = 0; i < 4; ++i) {
                f.horizontal[i] = FromQt(m_horizontal[i]->text());
                f.vertical[i] = FromQt(m_vertical[i]->text());
            }
            f.showGrid = m_showGrid->isChecked();
            f.showAxes = m_showAxes->isChecked();
            f.showLabels = m_showLabels->isChecked();
            break;
        case kPagePolygonizeColor:
        case kPageRaytraceColor:
            // The chosen colour is in the fields already (Select puts it there).
            f.applyToOther = m_apply[ColorPageOf(m_editor.Page())]->isChecked();
            break;
        case kPageMaxGradient:
            f.autoGradient = m_autoGradient->isChecked();
            f.gradient = FromQt(m_gradient->text());
            break;
        case kPageAccuracy:
            f.accuracy = FromQt(m_accuracy->text());
            break;
        // The page count, not a page. Naming it keeps the switch complete without a default, so a
        // compiler that checks enum switches can point out a page added later.
        case kRenderPropsPages:
            break;
    }
}

// Fills the controls of the editor's current page; those of the other pages may hold old values
// until they are shown in turn.
void CObjectRenderPropsDlg::ShowPage()
{
    const CRenderPropsFields& f = m_editor.fields;
    const int page = m_editor.Page();
    {
        // These three widgets emit their connected signals on changes made by code too. Blocking
        // them keeps a refill from being handled as a user's choice; the blockers end with this
        // inner scope.
        const QSignalBlocker objects(m_objects);
        const QSignalBlocker pages(m_pages);
        const QSignalBlocker gradient(m_autoGradient);
        m_objects->setCurrentRow(m_editor.SelectedRow());
        m_pages->setCurrentRow(page);
        switch (static_cast<RenderPropsPage>(page)) {
            case kPageBoundingBox:
                // Qt ignores setChecked(false) on the checked button of an exclusive group, so
                // both buttons are set. Going from custom to default, the first call changes
                // nothing and the second checks Default, which unchecks Custom.
                m_custom->setChecked(f.custom);
                m_default->setChecked(!f.custom);
                for (int i = 0; i < 6; ++i) {
                    m_box[i]->setText(ToQt(f.box[i]));
                }
                break;
            case kPageGrids:
                for (int i = 0; i < 3; ++i) {
                    m_grid[i]->setText(ToQt(f.grid[i]));
                }
                m_prune->setChecked(f.prune);
                break;
            case kPageAxesBox:
                for (int i = 0; i < 4; ++i) {
                    m_horizontal[i]->setText(ToQt(f.horizontal[i]));
                    m_vertical[i]->setText(ToQt(f.vertical[i]));
                }
                m_showGrid->setChecked(f.showGrid);
                m_showAxes->setChecked(f.showAxes);
                m_showLabels->setChecked(f.showLabels);
                break;
            case kPagePolygonizeColor:
            case kPageRaytraceColor:
                PaintColorSwatch(m_swatch[ColorPageOf(page)], f.color);
                m_apply[ColorPageOf(page)]->setChecked(f.applyToOther);
                break;
            case kPageMaxGradient:
                m_autoGradient->setChecked(f.autoGradient);
                m_gradient->setText(ToQt(f.gradient));
                break;
            case kPageAccuracy:
                m_accuracy->setText(ToQt(f.accuracy));
                break;
            case kRenderPropsPages:
                break;
        }
    }
    // Switched after the filling, so the page comes up with its new values.
    m_stack->setCurrentIndex(page);
    // Makes up for the blocked toggled signal, which would otherwise have updated the enabled
    // state.
    FollowChoices();
}

// Enables or grays the box and gradient controls whichever page is open. It reads the editor's
// fields, so callers must bring those up to date first.
void CObjectRenderPropsDlg::FollowChoices()
{
    for (QLineEdit* edit : m_box) {
        edit->setEnabled(m_editor.fields.BoxEnabled());
    }
    m_gradient->setEnabled(m_editor.fields.GradientEnabled());
    m_gradientLabel->setEnabled(m_editor.fields.GradientEnabled());
}

// Zero means refused. The message box offers just OK, so its answer is not needed.
void CObjectRenderPropsDlg::Report(int ok, const std::string& message)
{
    if (!ok) {
        m_msg.Ask(message, MsgIcon::kError, MsgButtons::kOk);
    }
}

void CObjectRenderPropsDlg::OnObjectChosen(int row)
{
    // Qt sends -1 when the list has no current row. A row that the editor already has selected
    // needs no save or reload.
    if (row < 0 || row == m_editor.SelectedRow()) {
        return;
    }
    // Must come before SelectObject(), while the fields and the controls still belong to the
    // object being left.
    ReadPage();
    std::string message;
    const int ok = m_editor.SelectObject(row, message);
    Report(ok, message);  // the refusal first, then the new object or page
    // Reloads from the editor, whatever the outcome, so the list rows and the controls match what
    // it now holds.
    ShowPage();
}

void CObjectRenderPropsDlg::OnPageChosen(int row)
{
    if (row < 0 || row == m_editor.Page()) {
        return;
    }
    // Saves the page being left; after SelectPage() the editor's page may be the new one, and
    // ReadPage() would pick the wrong controls.
    ReadPage();
    std::string message;
    const int ok = m_editor.SelectPage(row, message);
    Report(ok, message);  // the refusal first, then the new object or page
    ShowPage();
}

void CObjectRenderPropsDlg::accept()
{
    ReadPage();
    std::string message;
    // Report() takes the message by reference and its body runs after Finish() has returned, so it
    // sees the text written there.
    Report(m_editor.Finish(message), message);
    // The base call closes the dialog with Accepted, on which the caller applies the editor; an
    // unqualified accept() would call this function again.
    QDialog::accept();  // a refused page keeps its old values; the other pages' edits stand
}

}  // namespace quarvel
