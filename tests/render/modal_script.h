// Answers the modal dialogs of a widget test from a script of handlers.
#pragma once

#include <deque>
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace quarvel::test {

// Answers the modal dialogs that open while a test runs, one handler per dialog, in order. A
// handler gets the dialog and must close it (or leave it to the next handler after a refusal).
class ModalScript
{
public:
    ModalScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    void Then(std::function<void(QDialog&)> handler) { m_handlers.push_back(std::move(handler)); }
    bool Done() const { return m_handlers.empty(); }
    int Handled() const { return m_handled; }

private:
    void Poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == m_last || m_handlers.empty()) {
            return;
        }
        m_last = dialog;
        auto handler = std::move(m_handlers.front());
        m_handlers.pop_front();
        ++m_handled;
        handler(*dialog);
    }

    QTimer m_timer;
    std::deque<std::function<void(QDialog&)>> m_handlers;
    QPointer<QDialog> m_last;
    int m_handled = 0;
};

}  // namespace quarvel::test
