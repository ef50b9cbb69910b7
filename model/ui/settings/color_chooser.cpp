/*
 * Shows Qt's colour dialog, first clamping the initial components to the 0..255 that QColor
 * accepts, so that a red of 300 opens as 255.
 */
#include "model/ui/settings/color_chooser.h"

#include <QColorDialog>

namespace quarvel {

int QtColorChooser::ChooseColor(const CRgbColor& initial, CRgbColor& chosen)
{
    const QColor start(qBound(0, initial.red, 255), qBound(0, initial.green, 255),
                       qBound(0, initial.blue, 255));
    const QColor c = QColorDialog::getColor(start, m_parent.data());
    if (!c.isValid()) {
        return 0;
    }
    chosen = CRgbColor{c.red(), c.green(), c.blue()};
    return 1;
}

}  // namespace quarvel
