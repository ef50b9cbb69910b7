// Message boxes on Qt Widgets, captioned with the application title unless asked otherwise.
#pragma once

#include <QPointer>
#include <QWidget>

#include "sources/messenger.h"

namespace quarvel {

class QtMessenger : public Messenger
{
public:
    // parent may be null or go away; the box is then application-modal without a parent.
    explicit QtMessenger(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    int AskCaptioned(const std::string& caption, const std::string& text, MsgIcon icon,
                     MsgButtons buttons) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace quarvel
