/*
 * Colours the text one line at a time: a line is split into spans by HighlightLine, and each span
 * gets the format stored for its token class. No block state is set, so a line's colours do not
 * depend on the lines before it.
 */
#include "app/ui/highlighter.h"

#include "app/editor_rules.h"

namespace quarvel {

QvlHighlighter::QvlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    m_formats[static_cast<int>(TokenClass::kKeyword)].setForeground(QColor(0, 0, 160));
    m_formats[static_cast<int>(TokenClass::kKeyword)].setFontWeight(QFont::Bold);
    m_formats[static_cast<int>(TokenClass::kBuiltin)].setForeground(QColor(128, 0, 128));
    m_formats[static_cast<int>(TokenClass::kNumber)].setForeground(QColor(160, 80, 0));
    m_formats[static_cast<int>(TokenClass::kComment)].setForeground(QColor(0, 128, 0));
    m_formats[static_cast<int>(TokenClass::kComment)].setFontItalic(true);
    m_formats[static_cast<int>(TokenClass::kString)].setForeground(QColor(160, 0, 0));
}

void QvlHighlighter::highlightBlock(const QString& text)
{
    // The text is 8-bit: Latin-1 maps each character back to its byte.
    const QByteArray bytes = text.toLatin1();
    // One byte stands for one character, so the start and length of a span, counted in bytes, can
    // be used as text positions unchanged.
    for (const HighlightSpan& span :
         HighlightLine(bytes.constData(), static_cast<int>(bytes.size()))) {
        setFormat(span.start, span.length, m_formats[static_cast<int>(span.cls)]);
    }
}

}  // namespace quarvel
