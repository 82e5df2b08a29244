/*
 * Sets both background attributes together; autoFillBackground is only ever turned off, and a null
 * window is ignored.
 */
#include "Helpers/System/TransparentHelper.h"

#include <QWidget>

namespace Lexiwand::Helpers::System {

void TransparentHelper::SetTransparent(QWidget* window, bool on) {
    if (!window) return;
    window->setAttribute(Qt::WA_TranslucentBackground, on);
    window->setAttribute(Qt::WA_NoSystemBackground, on);
    if (on) window->setAutoFillBackground(false);
}

}  // namespace Lexiwand::Helpers::System
