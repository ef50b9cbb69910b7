#include "sources/ui/qt_messenger.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace quarvel {
namespace {

// Shows text through a QtMessenger and returns what the box said, closing it with OK.
QString ShownText(const std::string& text, Qt::TextFormat* format = nullptr)
{
    QString shown;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) {
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        shown = box->text();
        if (format != nullptr) {
            *format = box->textFormat();
        }
        box->button(QMessageBox::Ok)->click();
    });
    QtMessenger messenger;
    EXPECT_EQ(messenger.Ask(text, MsgIcon::kError, MsgButtons::kOk), kAnswerOk);
    return shown;
}

TEST(QtMessenger, TextsAreReadLikeTheEditorReadsAFile)
{
    // A compile error quoting a UTF-8 file, one quoting an 8-bit file, and markup kept as text.
    EXPECT_EQ(ShownText("Error text: B\xC3\xA9zier"),
              QString::fromUtf8("Error text: B\xC3\xA9zier"));
    EXPECT_EQ(ShownText("Error text: B\xE9zier"), QString::fromUtf8("Error text: B\xC3\xA9zier"));
    Qt::TextFormat format = Qt::AutoText;
    EXPECT_EQ(ShownText("<b>bold</b>.qv", &format), QStringLiteral("<b>bold</b>.qv"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(QtMessenger, EnterAnswersTheDefaultButton)
{
    // Enter on a box answers its default button: Yes for a plain question, No where Yes destroys.
    for (const auto& [buttons, expected] : {std::pair{MsgButtons::kYesNo, kAnswerYes},
                                            std::pair{MsgButtons::kYesNoDefaultNo, kAnswerNo}}) {
        QObject context;
        QTimer::singleShot(0, &context, [] {
            if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; },
                                5000)) {
                QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
            }
        });
        QtMessenger messenger;
        EXPECT_EQ(messenger.Ask("Remove?", MsgIcon::kQuestion, buttons), expected);
    }
}

}  // namespace
}  // namespace quarvel
