// The one way the modeller shows a message box. Every command and dialog asks through a
// Messenger, so tests can install a recorder that answers from a script instead of showing
// real modal boxes. Toolkit-free; the Qt implementation is QtMessenger (sources/ui).
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace quarvel {

// The caption of every message box.
inline constexpr const char* kApplicationTitle = "Quarvel for Windows";

enum class MsgIcon { kNone, kError, kWarning, kQuestion, kInformation };
// kYesNoDefaultNo: Yes and No with No as the default button, for questions whose Yes destroys
// something (Enter answers No).
enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kYesNoDefaultNo };

// Answers of Ask.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

class Messenger
{
public:
    virtual ~Messenger() = default;
    // Shows text with the icon and buttons in a box captioned kApplicationTitle and returns the
    // button chosen.
    virtual int Ask(const std::string& text, MsgIcon icon, MsgButtons buttons)
    {
        return AskCaptioned(kApplicationTitle, text, icon, buttons);
    }
    // The same in a box with a caption of its own (the function graph's "Error").
    virtual int AskCaptioned(const std::string& caption, const std::string& text, MsgIcon icon,
                             MsgButtons buttons) = 0;
};

// Test double: records every message and answers from a script; with the script used up it
// answers the first button (OK or Yes).
class RecordingMessenger : public Messenger
{
public:
    struct Entry
    {
        std::string text;
        MsgIcon icon;
        MsgButtons buttons;
        std::string caption;
    };

    std::vector<Entry> messages;
    std::deque<int> script;

    int AskCaptioned(const std::string& caption, const std::string& text, MsgIcon icon,
                     MsgButtons buttons) override
    {
        messages.push_back({text, icon, buttons, caption});
        if (!script.empty()) {
            const int answer = script.front();
            script.pop_front();
            return answer;
        }
        return (buttons == MsgButtons::kOk || buttons == MsgButtons::kOkCancel) ? kAnswerOk
                                                                                : kAnswerYes;
    }
};

}  // namespace quarvel
