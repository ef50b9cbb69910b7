// The standard colour dialog behind an interface, so that the dialogs that choose colours can be
// driven by tests with a scripted chooser. QtColorChooser shows the real dialog.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "model/model_types.h"

namespace quarvel {

class ColorChooser
{
public:
    virtual ~ColorChooser() = default;
    // The colour dialog opened on initial. Returns 1 with the colour chosen in chosen after OK;
    // 0, chosen untouched, after Cancel.
    virtual int ChooseColor(const CRgbColor& initial, CRgbColor& chosen) = 0;
};

// Test double: answers from a queue (an empty entry for Cancel; cancels once the queue is empty)
// and records the colour each dialog was opened on.
class ScriptedColorChooser : public ColorChooser
{
public:
    std::deque<std::optional<CRgbColor>> answers;
    std::vector<CRgbColor> openedOn;

    int ChooseColor(const CRgbColor& initial, CRgbColor& chosen) override
    {
        openedOn.push_back(initial);
        if (answers.empty()) {
            return 0;
        }
        const std::optional<CRgbColor> answer = answers.front();
        answers.pop_front();
        if (!answer) {
            return 0;
        }
        chosen = *answer;
        return 1;
    }
};

class QtColorChooser : public ColorChooser
{
public:
    explicit QtColorChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    int ChooseColor(const CRgbColor& initial, CRgbColor& chosen) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace quarvel
