// The Qt file dialogs.
#pragma once

#include <QPointer>
#include <QWidget>

#include "sources/file_chooser.h"

namespace quarvel {

// Keeps the parent widget in a QPointer, which turns null by itself when the widget is destroyed,
// so a chooser that outlives its window holds no dangling pointer. The parent is not owned.
class QtFileChooser : public FileChooser
{
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    std::string OpenFile(const std::string& title, const std::string& filterName,
                         const std::string& pattern) override;
    std::string SaveFile(const std::string& title, const std::string& suggested,
                         const std::string& filterName, const std::string& pattern) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace quarvel
