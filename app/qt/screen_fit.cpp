#include "app/qt/screen_fit.h"

#include <QWidget>
#include <algorithm>

QRect FitBodyInWork(const QRect& work, const QMargins& frame, const QSize& wanted) {
    const QSize room = work.marginsRemoved(frame).size();
    const QSize body(std::max(1, std::min(wanted.width(), room.width())),
                     std::max(1, std::min(wanted.height(), room.height())));
    const QSize whole = body.grownBy(frame);
    const QPoint corner(work.x() + std::max(0, (work.width() - whole.width()) / 2),
                        work.y() + std::max(0, (work.height() - whole.height()) / 2));
    return QRect(corner + QPoint(frame.left(), frame.top()), body);
}

QMargins FrameMarginsOrAllowance(const QWidget& window) {
    const QRect whole = window.frameGeometry();
    const QRect body = window.geometry();
    const QMargins frame(body.left() - whole.left(), body.top() - whole.top(),
                         whole.right() - body.right(), whole.bottom() - body.bottom());
    return frame.isNull() ? kFrameAllowance : frame;
}
