// The common file dialogs behind an interface, so that commands can be driven by tests with a
// scripted chooser. Toolkit-free; QtFileChooser (sources/ui) shows the real dialogs.
#pragma once

#include <deque>
#include <string>

namespace quarvel {

class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // An existing file chosen in an Open dialog; empty when cancelled. filterName is the text
    // shown ("Quarvel Files (*.QV)"), pattern its pattern ("*.QV", matched case-insensitively).
    virtual std::string OpenFile(const std::string& title, const std::string& filterName,
                                 const std::string& pattern) = 0;
    // A file name chosen in a Save As dialog, starting from suggested; empty when cancelled. A
    // name typed without an extension gets pattern's ("*.QV": ".qv").
    virtual std::string SaveFile(const std::string& title, const std::string& suggested,
                                 const std::string& filterName, const std::string& pattern) = 0;
};

// Test double: answers from a queue of paths ("" for Cancel; cancels once the queue is empty).
class ScriptedFileChooser : public FileChooser
{
public:
    std::deque<std::string> answers;
    int asked = 0;

    std::string OpenFile(const std::string&, const std::string&, const std::string&) override
    {
        return Next();
    }
    std::string SaveFile(const std::string&, const std::string&, const std::string&,
                         const std::string&) override
    {
        return Next();
    }

private:
    std::string Next()
    {
        ++asked;
        if (answers.empty()) {
            return {};
        }
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace quarvel
