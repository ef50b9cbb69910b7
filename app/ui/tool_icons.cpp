/*
 * Maps a command id to a theme icon name and a drawing function through one table, which both the
 * name lookup and the built-in drawing search. The built-in icon is made by running the drawing
 * function once for each pixmap size, under a scale that lets it work in 16-unit coordinates. The
 * themed icon takes the built-in one as its fallback. Ids outside the table give a null name or a
 * null icon.
 */
#include "app/ui/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/command_ids.h"

namespace quarvel {

namespace {

// One table row; a row needs both a name and a drawing function, since neither is checked for null
// before use.
struct ToolPicture
{
    int id;
    const char* themeName;
    // Draws the picture on a 16 x 16 grid (the painter is scaled to the pixmap's size).
    void (*draw)(QPainter&);
};

const QColor kInk(60, 60, 60);

// Draws a sheet with its top right corner folded. It sets its own pen and brush and leaves them
// set, so a caller that draws on must choose its own.
void Page(QPainter& p, QRectF r)
{
    const double fold = 3.5;
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    // These two lines close the folded triangle. For a sheet with right edge 12.5 and top 1.5 they
    // meet at (9, 5).
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Lines are 2 units apart: top 5.5 and count 3 give 5.5, 7.5 and 9.5. The pen stays changed
// afterwards.
void TextLines(QPainter& p, double left, double right, double top, int count)
{
    p.setPen(QPen(QColor(120, 140, 170), 1));
    for (int i = 0; i < count; ++i) {
        p.drawLine(QPointF(left, top + 2 * i), QPointF(right, top + 2 * i));
    }
}

void DrawNew(QPainter& p)
{
    // Coordinates ending in .5 centre a 1-unit pen on a pixel at size 16, so straight edges stay
    // sharp despite antialiasing.
    Page(p, QRectF(3.5, 1.5, 9, 13));
    // A small star: something new.
    p.setPen(QPen(QColor(230, 160, 0), 1.2));
    p.drawLine(QPointF(12.5, 9.5), QPointF(12.5, 15));
    p.drawLine(QPointF(9.8, 12.2), QPointF(15.2, 12.2));
}

void DrawOpen(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(222, 184, 92));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(13.5, 5);
    back.lineTo(13.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    // The lighter front is painted over the back and shares its bottom edge, from 1.5 to 13.5,
    // which makes the folder look open.
    p.setBrush(QColor(245, 212, 120));
    QPainterPath flap;
    flap.moveTo(1.5, 13.5);
    flap.lineTo(4, 7.5);
    flap.lineTo(15.5, 7.5);
    flap.lineTo(13.5, 13.5);
    flap.closeSubpath();
    p.drawPath(flap);
}

void DrawSave(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(70, 110, 180));
    QPainterPath disk;
    disk.moveTo(1.5, 1.5);
    disk.lineTo(12.5, 1.5);
    disk.lineTo(14.5, 3.5);
    disk.lineTo(14.5, 14.5);
    disk.lineTo(1.5, 14.5);
    disk.closeSubpath();
    p.drawPath(disk);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 1.5, 8, 5));  // label
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));  // shutter
    p.setBrush(kInk);
    p.drawRect(QRectF(9, 2.5, 1.5, 3));
}

void DrawCut(QPainter& p)
{
    // Scissors: two blades crossing above two round handles.
    p.setPen(QPen(QColor(110, 110, 120), 1.4));
    p.drawLine(QPointF(5.5, 1.5), QPointF(10.2, 10));
    p.drawLine(QPointF(10.5, 1.5), QPointF(5.8, 10));
    p.setPen(QPen(QColor(190, 30, 30), 1.4));
    // Without a brush the handles stay rings, with the background showing through.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.8, 12), 2.4, 2.4);
    p.drawEllipse(QPointF(11.2, 12), 2.4, 2.4);
}

void DrawCopy(QPainter& p)
{
    Page(p, QRectF(1.5, 1.5, 8, 10));
    TextLines(p, 3, 7, 5.5, 3);
    // Painted second, with a white fill, so the front sheet hides the part of the back sheet and
    // its lines that it overlaps.
    Page(p, QRectF(6.5, 4.5, 8, 10));
    TextLines(p, 8, 13, 8.5, 3);
}

void DrawPaste(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(176, 128, 72));
    p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);  // the board
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4, 1, 5, 3));  // the clip
    // The sheet comes after the board and clip because it must cover the board's lower right part.
    Page(p, QRectF(6.5, 6.5, 8, 8.5));
    TextLines(p, 8, 13, 10, 2);
}

void DrawPrint(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));  // paper going in
    p.setBrush(QColor(170, 170, 175));
    // Starts at 6 while the paper ends at 6.5, so the body covers the paper's lower edge and the
    // sheet seems to go in.
    p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);  // the printer
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10, 7, 4.5));  // the page coming out
    TextLines(p, 5.5, 10.5, 12, 2);
    // Drops the pen left by TextLines, which would otherwise outline the small green light.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    p.drawEllipse(QPointF(12.5, 8), 0.9, 0.9);
}

void DrawAbout(QPainter& p)
{
    // "i" for information, white on a blue disc.
    p.setPen(QPen(QColor(30, 70, 140), 1));
    p.setBrush(QColor(50, 110, 200));
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.6), 1.2, 1.2);
    p.drawRect(QRectF(6.9, 6.8, 2.2, 5.8));
}

// A new toolbar picture needs only a row here and its drawing function; ids should be unique, as
// the search stops at the first match.
const ToolPicture kPictures[] = {
    {kCmdFileNew, "document-new", DrawNew},       {kCmdFileOpen, "document-open", DrawOpen},
    {kCmdFileSave, "document-save", DrawSave},    {kCmdEditCut, "edit-cut", DrawCut},
    {kCmdEditCopy, "edit-copy", DrawCopy},        {kCmdEditPaste, "edit-paste", DrawPaste},
    {kCmdFilePrint, "document-print", DrawPrint}, {kCmdAppAbout, "help-about", DrawAbout},
};

const ToolPicture* PictureOf(int id)
{
    for (const ToolPicture& picture : kPictures) {
        if (picture.id == id) {
            return &picture;
        }
    }
    return nullptr;
}

}  // namespace

const char* ToolbarIconName(int id)
{
    const ToolPicture* picture = PictureOf(id);
    return picture != nullptr ? picture->themeName : nullptr;
}

QIcon BuiltinToolbarIcon(int id)
{
    const ToolPicture* picture = PictureOf(id);
    if (picture == nullptr) {
        return {};
    }
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined, so it is cleared before the picture is drawn over
        // part of it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Size 24 gives a factor of 1.5, so the 1-unit pen becomes 1.5 pixels wide; each size is
        // drawn afresh, not stretched from a smaller one.
        painter.scale(size / 16.0, size / 16.0);
        picture->draw(painter);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ToolbarIcon(int id)
{
    const char* name = ToolbarIconName(id);
    if (name == nullptr) {
        return {};
    }
    // The fallback is an ordinary argument, so the built-in pixmaps are drawn on each call, even
    // when the theme has the icon.
    return QIcon::fromTheme(QString::fromLatin1(name), BuiltinToolbarIcon(id));
}

}  // namespace quarvel
