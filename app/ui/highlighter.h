// Colours keywords, built-in names, numbers, comments and strings of a Quarvel text.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace quarvel {

class QvlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit QvlHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_formats[5];  // indexed by TokenClass
};

}  // namespace quarvel
