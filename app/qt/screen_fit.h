#pragma once
// Placing a top-level window on its screen by its frame: the window
// manager's title bar and borders count, so the whole window is on the
// screen's work area, not only its body.
//
// Threads: the GUI thread (it reads a widget's geometry).

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// What a window manager's frame may add before the window is shown and its
// real frame is known: a title bar and thin borders.
inline constexpr QMargins kFrameAllowance{6, 34, 6, 6};

// The body's geometry for a window that would like `wanted`, whose frame
// adds `frame`: no larger than the work area leaves once the frame is taken
// off, centred in it, so the frame is wholly within `work`.
QRect FitBodyInWork(const QRect& work, const QMargins& frame, const QSize& wanted);

// The frame `window` has around its body once shown; kFrameAllowance while
// it has none (not shown yet, or a platform that draws no frame).
QMargins FrameMarginsOrAllowance(const QWidget& window);
