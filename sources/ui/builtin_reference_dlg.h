// "Built-in Quarvel functions reference": a modeless window listing every built-in function.
// Created hidden at start-up and kept until exit; "&Close", Escape and the close box only hide it.
// Given a parent (the main frame) it is a tool window of it: it stays above the parent while the
// user types there, and showing it leaves the keyboard focus where it was.
#pragma once

#include <QDialog>

class QListWidget;

namespace quarvel {

class CBuiltinReferenceDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CBuiltinReferenceDlg(QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }
    // Shows the window when hidden, hides it when shown.
    void Toggle();
    // Whether it has been shown (so its place is the user's, worth keeping).
    bool WasShown() const { return m_placed || isVisible(); }

signals:
    void visibilityChanged(bool visible);

public slots:
    void reject() override;  // Escape and "&Close": hide

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QListWidget* m_list = nullptr;
    QPoint m_lastPos;
    bool m_placed = false;
};

}  // namespace quarvel
