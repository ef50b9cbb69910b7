#include "app/ui/app_icon.h"

#include <QString>

// The pictures live in a resource of this static library; a resource of a static library is
// only linked when something names its initialiser, which must be outside any namespace.
static void InitApplicationIconResource()
{
    Q_INIT_RESOURCE(app_icon);
}

namespace quarvel {

QIcon BuiltinApplicationIcon()
{
    InitApplicationIconResource();
    QIcon icon;
    for (int size : kApplicationIconSizes) {
        icon.addFile(QStringLiteral(":/quarvel/icons/%1x%1/quarvel.png").arg(size),
                     QSize(size, size));
    }
    return icon;
}

QIcon ApplicationIcon()
{
    return QIcon::fromTheme(QStringLiteral("quarvel"), BuiltinApplicationIcon());
}

}  // namespace quarvel
