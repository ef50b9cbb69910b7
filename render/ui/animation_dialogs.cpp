/*
 * Builds the Qt windows for the time, frame selection, animation control and playback dialogs and
 * passes input on to form, editor, controller and player classes that hold the rules. The modal
 * Run functions fill widgets from a form, copy the texts back on OK and close when the form's
 * Accept agrees. The time curve dialog mirrors its table selection into the editor, runs one
 * editor operation and refills the table from the editor's rows. The animation control dialog
 * takes display updates through queued calls and forwards clicks to a bound controller. Playback
 * steps a film player with a timer that is rearmed for each frame.
 */
#include "render/ui/animation_dialogs.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "output/ui/qimage_convert.h"

namespace quarvel {

namespace {

// Both directions use UTF-8: fromStdString decodes it and toStdString, used when fields are read
// back, encodes it, so text survives the round trip.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Selecting the whole text lets the user's next keystroke replace a refused value instead of
// adding to it.
void FocusAll(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
}

}  // namespace

// Returns true only for an accepted OK. A refused OK has already overwritten form.text, so after a
// later Cancel the form may hold texts that were not accepted; callers must go by the result, not
// by the form's contents.
bool RunTimeValuesDialog(QWidget* parent, CTimeValuesForm& form, Messenger& messenger)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(Q(form.Caption()));
    // Widgets are created without a parent here and adopted when their layout is attached, so the
    // dialog on the stack destroys them all when the function returns.
    auto* box = new QGroupBox(Q(form.GroupText()));
    auto* grid = new QGridLayout(box);
    QLineEdit* edits[3];
    for (int k = 0; k < 3; ++k) {
        auto* label = new QLabel(Q(form.Label(k)));
        edits[k] = new QLineEdit(Q(form.text[static_cast<std::size_t>(k)]));
        label->setObjectName(QStringLiteral("label%1").arg(k));
        edits[k]->setObjectName(QStringLiteral("value%1").arg(k));
        label->setBuddy(edits[k]);
        label->setEnabled(form.Enabled(k));
        edits[k]->setEnabled(form.Enabled(k));
        grid->addWidget(label, k, 0);
        grid->addWidget(edits[k], k, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(box);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Capturing locals by reference works because exec() below blocks until the dialog closes, so
    // form, edits and dialog outlive every call of this handler.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // All three texts are copied, disabled fields included; which of them count is left to
        // Accept.
        for (int k = 0; k < 3; ++k) {
            form.text[static_cast<std::size_t>(k)] = edits[k]->text().toStdString();
        }
        const char* message = nullptr;
        int focus = 0;
        if (!form.Accept(message, focus)) {
            messenger.Ask(message, MsgIcon::kWarning, MsgButtons::kOk);
            FocusAll(edits[focus]);
            // Returning without dialog.accept() keeps the window open with the refused field
            // focused, so the user can correct it and press OK again.
            return;
        }
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

// Works like RunTimeValuesDialog with an additional index field, for which focus numbers below 0
// stand; 0 to 2 pick a value field. The grid has the index in row 0, so value k sits in row k + 1.
bool RunTimePointDialog(QWidget* parent, CTimePointForm& form, Messenger& messenger)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(Q(form.Caption()));
    auto* grid = new QGridLayout;
    auto* index = new QLineEdit(Q(form.indexText));
    index->setObjectName(QStringLiteral("index"));
    index->setEnabled(form.IndexEnabled());
    grid->addWidget(new QLabel(QStringLiteral("Index:")), 0, 0);
    grid->addWidget(index, 0, 1);
    QLineEdit* edits[3];
    for (int k = 0; k < 3; ++k) {
        auto* label = new QLabel(Q(form.ValueLabel(k)));
        edits[k] = new QLineEdit(Q(form.valueText[static_cast<std::size_t>(k)]));
        label->setObjectName(QStringLiteral("label%1").arg(k));
        edits[k]->setObjectName(QStringLiteral("value%1").arg(k));
        edits[k]->setEnabled(form.ValueEnabled(k));
        label->setVisible(form.ValueVisible(k));
        edits[k]->setVisible(form.ValueVisible(k));
        grid->addWidget(label, k + 1, 0);
        grid->addWidget(edits[k], k + 1, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    const int first = form.FirstFocus();
    // Done after the layout has adopted the edits: focus requested on a widget in a window not yet
    // shown is remembered by that window and takes effect when it appears.
    FocusAll(first < 0 ? index : edits[first]);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        form.indexText = index->text().toStdString();
        for (int k = 0; k < 3; ++k) {
            form.valueText[static_cast<std::size_t>(k)] = edits[k]->text().toStdString();
        }
        std::string message;
        int focus = -1;
        if (!form.Accept(message, focus)) {
            // Two kinds of refusal can concern the index: text that is no integer, and an integer
            // out of range. Only the second gets the error icon, and it is told apart by how its
            // message begins, so rewording that message in the form's Accept would turn the icon
            // into a warning.
            const bool range = focus < 0 && message.rfind("Index must", 0) == 0;
            messenger.Ask(message, range ? MsgIcon::kError : MsgIcon::kWarning, MsgButtons::kOk);
            FocusAll(focus < 0 ? index : edits[focus]);
            return;
        }
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

// The radio buttons write form.single as soon as they are clicked, so a cancelled dialog can leave
// it changed. The curve itself is not touched here; the caller has to use the form's Apply after a
// true result.
bool RunFrameSelectDialog(QWidget* parent, CFrameSelectForm& form, Messenger& messenger)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Anination Frames Selection"));
    auto* box = new QGroupBox(QStringLiteral("Result:"));
    auto* single = new QRadioButton(QStringLiteral("&Single Frame"));
    auto* all = new QRadioButton(QStringLiteral("&All Frames"));
    auto* edit = new QLineEdit(Q(form.frameText));
    auto* of = new QLabel(Q(form.OfLabel()));
    auto* grid = new QGridLayout(box);
    grid->addWidget(single, 0, 0);
    grid->addWidget(edit, 0, 1);
    grid->addWidget(of, 0, 2);
    grid->addWidget(all, 1, 0);
    (form.single ? single : all)->setChecked(true);
    edit->setEnabled(form.single);
    of->setEnabled(form.single);
    // The clicked signal comes from user action and not from setChecked, so choosing the initial
    // button above does not run these handlers; the two setEnabled calls before them set the
    // matching start state.
    QObject::connect(single, &QRadioButton::clicked, &dialog, [&] {
        form.single = true;
        // Enabling has to come before FocusAll, because a disabled widget cannot take the keyboard
        // focus.
        edit->setEnabled(true);
        of->setEnabled(true);
        FocusAll(edit);
    });
    QObject::connect(all, &QRadioButton::clicked, &dialog, [&] {
        form.single = false;
        edit->setEnabled(false);
        of->setEnabled(false);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(box);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        form.frameText = edit->text().toStdString();
        std::string message;
        if (!form.Accept(message)) {
            messenger.Ask(message, MsgIcon::kError, MsgButtons::kOk);
            FocusAll(edit);
            return;
        }
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

// --- Dialog 137 ----------------------------------------------------------------------------

CTimeCurveDlg::CTimeCurveDlg(CModel& model, CTimeCurve& curve, int mode, Messenger& messenger,
                             QWidget* parent)
    : QDialog(parent),
      m_msg(messenger),
      m_editor(std::make_unique<CTimeCurveEditor>(model, curve, mode, messenger, *this))
{
    // The editor was constructed with this dialog as its ITimeCurveDialogs, so an operation that
    // needs input calls back into RunTimePoint or RunTimeValues while it is running.
    setWindowTitle(Q(m_editor->Caption()));
    const std::vector<std::string> columns = m_editor->Columns();
    m_list = new QTableWidget(0, static_cast<int>(columns.size()), this);
    QStringList headers;
    for (const std::string& c : columns) {
        headers << Q(c);
    }
    m_list->setHorizontalHeaderLabels(headers);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* insert = new QPushButton(QStringLiteral("&Insert"));
    m_modify = new QPushButton(QStringLiteral("&Modify"));
    m_remove = new QPushButton(QStringLiteral("&Remove"));
    m_clear = new QPushButton(QStringLiteral("&Clear All"));
    auto* linear = new QPushButton(QStringLiteral("Linear ..."));
    m_estimate = new QPushButton(QStringLiteral("&Estimate F"));
    m_estimateText = new QLineEdit;
    m_estimateText->setReadOnly(true);
    auto* close = new QPushButton(QStringLiteral("Clo&se"));
    auto* side = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(insert), static_cast<QWidget*>(m_modify),
                       static_cast<QWidget*>(m_remove), static_cast<QWidget*>(m_clear),
                       static_cast<QWidget*>(linear), static_cast<QWidget*>(m_estimate)}) {
        side->addWidget(w);
    }
    side->addStretch();
    side->addWidget(close);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Q(m_editor->ListLabel())));
    left->addWidget(m_list);
    left->addWidget(m_estimateText);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);
    // Visibility of the estimate controls is read once, at construction; RefreshButtons later
    // updates only the enabled states of the other buttons.
    const bool estimate = m_editor->ButtonStates().estimateVisible;
    m_estimate->setVisible(estimate);
    m_estimateText->setVisible(estimate);

    // Order matters: the editor must know the current selection before the operation acts on it,
    // and the table must be rebuilt afterwards because rows may have been added, removed or
    // renumbered. The lambda holds only this, and each connection below keeps its own copy, so it
    // may outlive the constructor.
    auto run = [this](void (CTimeCurveEditor::*op)()) {
        TakeSelection();
        (m_editor.get()->*op)();
        Refill();
    };
    connect(insert, &QPushButton::clicked, this, [=] { run(&CTimeCurveEditor::Insert); });
    connect(m_modify, &QPushButton::clicked, this, [=] { run(&CTimeCurveEditor::Modify); });
    connect(m_remove, &QPushButton::clicked, this, [=] { run(&CTimeCurveEditor::Remove); });
    connect(m_clear, &QPushButton::clicked, this, [=] { run(&CTimeCurveEditor::ClearAll); });
    connect(linear, &QPushButton::clicked, this, [=] { run(&CTimeCurveEditor::Linear); });
    // Does not go through run: the result is one line of text, and skipping Refill leaves the
    // table and its selection untouched.
    connect(m_estimate, &QPushButton::clicked, this, [this] {
        m_editor->EstimateF();
        m_estimateText->setText(Q(m_editor->EstimateText()));
    });
    // Close means accept because each operation has already been applied to the curve or group
    // values; there is nothing left to confirm. Leaving by Escape does not undo those changes
    // either.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Keeps the editor's selected flags current on every click, since ButtonStates is worked out
    // by the editor and not from the table.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] {
        TakeSelection();
        RefreshButtons();
    });
    // Has to follow the creation of the buttons and the table, as Refill ends by enabling or
    // disabling them.
    Refill();
    resize(520, 360);
}

CTimeCurveDlg::~CTimeCurveDlg() = default;

// Column widths depend on the viewport's width, which is settled only once the layout has been
// applied for showing, so they are computed here and again on each resize.
void CTimeCurveDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LayoutColumns();
}

void CTimeCurveDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutColumns();
}

// Splits the viewport between a fixed index column and the value columns: four columns for T1 to
// T3, two for G. With a viewport of 472, rest is 422 and third is 140, giving 140, 140 and 141;
// the extra pixel goes towards what the integer division drops. The maximum with 0 keeps a very
// narrow window from producing negative widths.
void CTimeCurveDlg::LayoutColumns()
{
    constexpr int kIndexWidth = 50;
    const int rest = std::max(0, m_list->viewport()->width() - kIndexWidth);
    m_list->setColumnWidth(0, kIndexWidth);
    if (m_list->columnCount() == 4) {
        const int third = rest / 3;
        m_list->setColumnWidth(1, third);
        m_list->setColumnWidth(2, third);
        m_list->setColumnWidth(3, third + 1);
    } else if (m_list->columnCount() == 2) {
        m_list->setColumnWidth(1, rest);
    }
}

bool CTimeCurveDlg::RunTimePoint(CTimePointForm& form)
{
    return RunTimePointDialog(this, form, m_msg);
}

bool CTimeCurveDlg::RunTimeValues(CTimeValuesForm& form)
{
    return RunTimeValuesDialog(this, form, m_msg);
}

// Clearing first is necessary because the loop only ever sets flags to true; without it, rows
// deselected in the table would stay selected in the editor.
void CTimeCurveDlg::TakeSelection()
{
    m_editor->ClearSelection();
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        m_editor->SetSelected(index.row(), true);
    }
}

void CTimeCurveDlg::Refill()
{
    const auto& rows = m_editor->Rows();
    // Blocks itemSelectionChanged while the table is rebuilt. Otherwise clearSelection would run
    // the handler, whose TakeSelection would wipe the editor's selected flags before the loop
    // below reads them.
    const QSignalBlocker block(m_list);
    m_list->clearSelection();
    m_list->setRowCount(static_cast<int>(rows.size()));
    const int columns = m_list->columnCount();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < columns; ++c) {
            auto* item = new QTableWidgetItem(Q(rows[static_cast<std::size_t>(r)].text[c]));
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item and deletes the one previously in that cell,
            // so repeated refills do not pile up items.
            m_list->setItem(r, c, item);
        }
        if (rows[static_cast<std::size_t>(r)].selected) {
            m_list->selectRow(r);
        }
    }
    // Does by hand what the blocked signal would have done: the editor's flags are set to what the
    // table really shows as selected, and the buttons follow from that.
    TakeSelection();
    RefreshButtons();
}

void CTimeCurveDlg::RefreshButtons()
{
    const CTimeCurveEditor::Buttons b = m_editor->ButtonStates();
    m_remove->setEnabled(b.remove);
    m_modify->setEnabled(b.modify);
    m_clear->setEnabled(b.clearAll);
}

// --- Dialog 145 ----------------------------------------------------------------------------

CAnimationFramesDlg::CAnimationFramesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Animation frames control"));
    m_current = new QGroupBox(QStringLiteral("Current frame is "));
    auto* labels = new QVBoxLayout(m_current);
    const char* const names[] = {"T1 := ", "T2 := ", "T3 := "};
    for (int k = 0; k < 3; ++k) {
        m_t[k] = new QLabel(QString::fromLatin1(names[k]));
        labels->addWidget(m_t[k]);
    }
    m_navigation = new QGroupBox(QStringLiteral("Show next:"));
    auto* nav = new QGridLayout(m_navigation);
    m_radio[0] = new QRadioButton(QStringLiteral("Next"));
    m_radio[1] = new QRadioButton(QStringLiteral("Previous"));
    m_radio[2] = new QRadioButton(QStringLiteral("Particular:"));
    m_particular = new QLineEdit;
    nav->addWidget(m_radio[0], 0, 0);
    nav->addWidget(m_radio[1], 1, 0);
    nav->addWidget(m_radio[2], 2, 0);
    nav->addWidget(m_particular, 2, 1);
    m_show = new QPushButton(QStringLiteral("&Show"));
    // As the default button, Show also reacts to Enter typed in the frame field.
    m_show->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_show);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_current);
    layout->addWidget(m_navigation);
    layout->addLayout(buttons);
    for (QRadioButton* radio : m_radio) {
        connect(radio, &QRadioButton::clicked, this, &CAnimationFramesDlg::OnRadio);
    }
    connect(m_show, &QPushButton::clicked, this, &CAnimationFramesDlg::ClickShow);
    connect(close, &QPushButton::clicked, this, &CAnimationFramesDlg::reject);
}

CAnimationFramesDlg::~CAnimationFramesDlg() = default;

// The controller is stored before Open runs, so it is already in place for anything Open sets off.
// It must stay valid until another one is bound. With null, clicks on the radio buttons and Show
// reach no controller and closing cannot be refused.
void CAnimationFramesDlg::Bind(CAnimationFramesController* controller)
{
    m_controller = controller;
    if (m_controller != nullptr) {
        m_controller->Open();
    }
}

// The update is posted to the thread the dialog lives in, so this returns before the labels change
// and can be called from a thread other than the GUI one. The labels are captured by value because
// the caller's object may be gone by then, and self becomes null if the dialog is destroyed first.
void CAnimationFramesDlg::SetLabels(const CAnimationLabels& labels)
{
    QPointer<CAnimationFramesDlg> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, labels] {
            if (self) {
                self->ApplyLabels(labels);
            }
        },
        Qt::QueuedConnection);
}

// Uses the same queue as SetLabels, so calls made from one thread take effect in the order they
// were made. The Close button stays visible either way.
void CAnimationFramesDlg::ShowNavigation(bool shown)
{
    QPointer<CAnimationFramesDlg> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, shown] {
            if (self) {
                self->m_navigation->setVisible(shown);
                self->m_show->setVisible(shown);
            }
        },
        Qt::QueuedConnection);
}

void CAnimationFramesDlg::ApplyLabels(const CAnimationLabels& labels)
{
    m_current->setTitle(Q(labels.group));
    for (int k = 0; k < 3; ++k) {
        m_t[k]->setText(Q(labels.t[k]));
    }
    m_particular->setText(Q(labels.edit));
    m_radio[0]->setEnabled(labels.nextEnabled);
    m_radio[1]->setEnabled(labels.previousEnabled);
    // The number indexes m_radio directly and so must be 0 to 2. setChecked does not emit clicked,
    // so OnRadio does not run and the controller's own choice is not reported back to it.
    m_radio[labels.radio]->setChecked(true);
    m_particular->setEnabled(labels.radio == RadioParticular);
}

// The position of the checked button in m_radio is itself the value sent to the controller, so the
// order of the buttons must agree with RadioNext and RadioParticular.
void CAnimationFramesDlg::OnRadio()
{
    int radio = RadioNext;
    for (int k = 0; k < 3; ++k) {
        if (m_radio[k]->isChecked()) {
            radio = k;
        }
    }
    if (m_controller != nullptr) {
        m_controller->SetRadio(radio);
    }
    m_particular->setEnabled(radio == RadioParticular);
    if (radio == RadioParticular) {
        FocusAll(m_particular);
    }
}

// When the controller refuses the typed text, the window stays as it is with the field selected
// for another try.
void CAnimationFramesDlg::ClickShow()
{
    if (m_controller != nullptr && !m_controller->Show(m_particular->text().toStdString())) {
        FocusAll(m_particular);
    }
}

QString CAnimationFramesDlg::GroupText() const
{
    return m_current->title();
}

bool CAnimationFramesDlg::NavigationShown() const
{
    // isHidden reports the group's own hidden flag, whereas isVisible would also be false whenever
    // the dialog itself is not on screen.
    return !m_navigation->isHidden();
}

// The Close button, Escape and the window's close box all end up here, so this one override gives
// the controller its say in each case: a zero from Close keeps the dialog open.
void CAnimationFramesDlg::reject()
{
    if (m_controller != nullptr && !m_controller->Close()) {
        return;
    }
    QDialog::reject();
}

// --- Dialog 130 ----------------------------------------------------------------------------

CPlaybackDlg::CPlaybackDlg(const std::string& path, Messenger& messenger, QWidget* parent)
    : QDialog(parent), m_msg(messenger)
{
    setWindowTitle(QStringLiteral("Animation Playback"));
    const char* message = nullptr;
    m_opened = m_player.Open(path, message) != 0;
    // A film that fails to open is reported, but construction carries on so that every widget
    // exists; the play button and the slider are then disabled.
    if (!m_opened) {
        m_msg.Ask(std::string("The animated film cannot be played: ") + message, MsgIcon::kError,
                  MsgButtons::kOk);
    }
    m_picture = new QLabel;
    m_picture->setAlignment(Qt::AlignCenter);
    m_play = new QPushButton(QStringLiteral("Play"));
    m_slider = new QSlider(Qt::Horizontal);
    // Frames count from 0, so a film of 24 frames gives 0 to 23; without frames the range
    // collapses to 0 to 0 instead of ending at -1.
    m_slider->setRange(0, std::max(0, m_player.FrameCount() - 1));
    m_frameLabel = new QLabel;
    auto* controls = new QHBoxLayout;
    controls->addWidget(m_play);
    controls->addWidget(m_slider, 1);
    controls->addWidget(m_frameLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addLayout(controls);
    m_timer = new QTimer(this);
    // Single shot, because each frame can have its own duration: Tick starts the timer anew with
    // the time of the frame now showing.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CPlaybackDlg::Tick);
    connect(m_play, &QPushButton::clicked, this, &CPlaybackDlg::TogglePlay);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // A value equal to the player's position needs no seek. For others the player is moved
        // first, since ShowFrame's label is built from its position.
        if (value != m_player.Position()) {
            m_player.Seek(value);
            ShowFrame(value);
        }
    });
    m_play->setEnabled(m_opened);
    m_slider->setEnabled(m_opened);
    if (m_opened) {
        ShowFrame(0);
    }
}

CPlaybackDlg::~CPlaybackDlg()
{
    // The timer is a child object and is deleted only in the base class destructor, after m_player
    // is gone, so it is stopped while the player still exists.
    m_timer->stop();
}

void CPlaybackDlg::TogglePlay()
{
    if (m_player.Playing()) {
        m_player.Pause();
        m_timer->stop();
    } else {
        m_player.Play();
        ShowFrame(m_player.Position());
        // Asked again because ShowFrame pauses the player when a frame cannot be read; the timer
        // must not start then, and the button text below follows the same state.
        if (m_player.Playing()) {
            m_timer->start(m_player.FrameDurationMs(m_player.Position()));
        }
    }
    m_play->setText(m_player.Playing() ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// Playing is tested after ShowFrame, so both the end of playback and a failed read stop the chain
// by not restarting the timer, and the button returns to Play.
void CPlaybackDlg::Tick()
{
    if (m_player.Advance()) {
        ShowFrame(m_player.Position());
    }
    if (m_player.Playing()) {
        m_timer->start(m_player.FrameDurationMs(m_player.Position()));
    } else {
        m_play->setText(QStringLiteral("Play"));
    }
}

// Shows frame k without moving the player; callers position it beforehand. Slider and label are
// updated even if the read fails.
void CPlaybackDlg::ShowFrame(int k)
{
    PackedDib dib;
    const char* message = nullptr;
    if (m_player.ReadFrame(k, dib, message)) {
        m_image = QImageFromDib(dib);
        m_picture->setPixmap(QPixmap::fromImage(m_image));
    } else {
        // The film went from under the player (or is cut short): stop, keep the last picture.
        m_player.Pause();
        m_timer->stop();
        m_picture->setText(QString::fromLatin1(message));
    }
    // Moving the slider from code must not look like a drag by the user, which would make the
    // valueChanged handler seek and call this method again.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(k);
    m_frameLabel->setText(FrameText());
}

// Turns the player's 0-based position into the number shown: position 0 in a film of 24 frames
// reads "Frame 1 of 24".
QString CPlaybackDlg::FrameText() const
{
    return QStringLiteral("Frame %1 of %2").arg(m_player.Position() + 1).arg(m_player.FrameCount());
}

}  // namespace quarvel
