/*
 * Builds one dialog in two forms, Find or Replace, picked by a flag at construction. It does no
 * searching: each action button reads the fields through State() and emits a signal with the
 * result, and whoever is connected does the work while the dialog stays open.
 */
#include "app/ui/find_dlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quarvel {

CFindDlg::CFindDlg(bool replace, const FindState& initial, QWidget* parent)
    : QDialog(parent), m_replaceMode(replace)
{
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    setModal(false);
    // Closing destroys the object, so it has to be made with new, and a pointer kept to it must
    // notice its end.
    setAttribute(Qt::WA_DeleteOnClose);

    m_what = new QLineEdit(initial.what, this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fi&nd what:"), m_what);
    if (replace) {
        m_with = new QLineEdit(initial.with, this);
        form->addRow(QStringLiteral("Re&place with:"), m_with);
    }
    m_word = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    m_word->setChecked(initial.wholeWord);
    m_case = new QCheckBox(QStringLiteral("Match &case"), this);
    m_case->setChecked(initial.matchCase);

    auto* options = new QVBoxLayout;
    options->addLayout(form);
    options->addWidget(m_word);
    options->addWidget(m_case);
    // The direction choice exists in the Find form alone; in the Replace form both button pointers
    // stay null. The group box as common parent makes the two buttons exclude each other.
    if (!replace) {
        auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
        m_up = new QRadioButton(QStringLiteral("&Up"), direction);
        m_down = new QRadioButton(QStringLiteral("&Down"), direction);
        (initial.forward ? m_down : m_up)->setChecked(true);
        auto* d = new QHBoxLayout(direction);
        d->addWidget(m_up);
        d->addWidget(m_down);
        options->addWidget(direction);
    }

    auto* buttons = new QVBoxLayout;
    auto* next = new QPushButton(QStringLiteral("&Find Next"), this);
    next->setDefault(true);
    buttons->addWidget(next);
    // The fields are read at the click, so the signal carries what the user has typed by then, not
    // the initial state.
    connect(next, &QPushButton::clicked, this, [this] { emit findNext(State()); });
    if (replace) {
        auto* one = new QPushButton(QStringLiteral("&Replace"), this);
        auto* all = new QPushButton(QStringLiteral("Replace &All"), this);
        buttons->addWidget(one);
        buttons->addWidget(all);
        connect(one, &QPushButton::clicked, this, [this] { emit replaceOne(State()); });
        connect(all, &QPushButton::clicked, this, [this] { emit replaceAll(State()); });
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    connect(cancel, &QPushButton::clicked, this, &CFindDlg::close);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(options, 1);
    layout->addLayout(buttons);
}

// Fields the current form lacks get fixed values: Find reports an empty replacement text, and
// Replace reports a forward search.
FindState CFindDlg::State() const
{
    FindState s;
    s.what = m_what->text();
    s.with = m_with ? m_with->text() : QString();
    s.matchCase = m_case->isChecked();
    s.wholeWord = m_word->isChecked();
    s.forward = m_down ? m_down->isChecked() : true;
    return s;
}

}  // namespace quarvel
