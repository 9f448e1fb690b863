#include "app/qt/station_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt/to_qstring.h"
#include "records/record_words.h"
#include "res/station_texts.h"
#include "res/station_window_texts.h"

// Point sizes chosen for a screen read from two metres: the state word is the
// largest thing on the tile, the slot name and serial next. A compact tile
// keeps that order in smaller type. The detail holds a few lines, the rest
// of a long reason is in its tooltip and the record's detail.
struct TileSizes {
    int state;
    int name;
    int line;
    int icon;  // pixels
    int detailLines;
    int spacing;  // between the tile's rows, pixels
    int margin;
};
constexpr TileSizes kFullSizes{34, 24, 18, 64, 3, 6, 9};
constexpr TileSizes kCompactSizes{20, 14, 12, 32, 2, 3, 6};

namespace {

// Four tiles side by side fit a screen 1280 pixels wide.
constexpr int kMinTileWidth = 260;
constexpr long long kMinuteMs = 60'000;

struct StateLook {
    const char* word;
    const char* background;  // tile
    const char* foreground;  // state word and icon
};

const StateLook& LookOf(TileState state) {
    static const StateLook kWaiting{kTextTileWaiting, "#eceff1", "#455a64"};
    static const StateLook kRunning{kTextTileRunning, "#e3f2fd", "#0d47a1"};
    static const StateLook kPassed{kTextResultPass, "#c8e6c9", "#1b5e20"};
    static const StateLook kFailed{kTextResultFail, "#ffcdd2", "#b71c1c"};
    static const StateLook kRefused{kTextRefusedState, "#ffe0b2", "#e65100"};
    static const StateLook kIncompatible{kTextIncompatibleState, "#e1bee7", "#6a1b9a"};
    switch (state) {
        case TileState::Waiting:
            return kWaiting;
        case TileState::Running:
            return kRunning;
        case TileState::Passed:
            return kPassed;
        case TileState::Failed:
            return kFailed;
        case TileState::Refused:
            return kRefused;
        case TileState::Incompatible:
            return kIncompatible;
    }
    return kWaiting;
}

// A shape of its own per state: ring (waiting), triangle (running), tick
// (passed), cross (failed), warning triangle (refused), a diamond with a bar
// (another family: no entry).
QPixmap StateIcon(TileState state, const QColor& colour, int pixels) {
    const qreal dpr = 2.0;
    QPixmap pixmap(static_cast<int>(pixels * dpr), static_cast<int>(pixels * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = pixels;
    const QRectF box(s / 32, s / 32, s - s / 16, s - s / 16);
    QPen mark(Qt::white, s / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (state) {
        case TileState::Waiting:
            p.setPen(QPen(colour, s / 10.0));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(s / 20, s / 20, -s / 20, -s / 20));
            p.setPen(QPen(colour, s / 12.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.25));
            p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.68, s / 2));
            return pixmap;
        case TileState::Running: {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(box);
            QPainterPath triangle;
            triangle.moveTo(s * 0.38, s * 0.28);
            triangle.lineTo(s * 0.74, s * 0.5);
            triangle.lineTo(s * 0.38, s * 0.72);
            triangle.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(triangle);
            return pixmap;
        }
        case TileState::Passed:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(box);
            p.setPen(mark);
            p.drawPolyline(QPolygonF({QPointF(s * 0.27, s * 0.52), QPointF(s * 0.44, s * 0.69),
                                      QPointF(s * 0.74, s * 0.33)}));
            return pixmap;
        case TileState::Failed:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(box);
            p.setPen(mark);
            p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
            p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
            return pixmap;
        case TileState::Refused: {
            // A warning triangle with an exclamation mark.
            QPainterPath triangle;
            triangle.moveTo(s * 0.5, s * 0.06);
            triangle.lineTo(s * 0.96, s * 0.9);
            triangle.lineTo(s * 0.04, s * 0.9);
            triangle.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(triangle);
            p.setPen(mark);
            p.drawLine(QPointF(s * 0.5, s * 0.35), QPointF(s * 0.5, s * 0.6));
            p.drawPoint(QPointF(s * 0.5, s * 0.76));
            return pixmap;
        }
        case TileState::Incompatible: {
            QPainterPath diamond;
            diamond.moveTo(s * 0.5, s * 0.03);
            diamond.lineTo(s * 0.97, s * 0.5);
            diamond.lineTo(s * 0.5, s * 0.97);
            diamond.lineTo(s * 0.03, s * 0.5);
            diamond.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(diamond);
            p.setPen(mark);
            p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
            return pixmap;
        }
    }
    return pixmap;
}

QLabel* MakeLabel(int pointSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QString ElapsedWords(long long ms) {
    if (ms < 0)
        return ToQString(kTextElapsedNone);
    // Tenths while a unit is short, minutes once it is long.
    if (ms < kMinuteMs)
        return ToQString(kTextElapsedSeconds).arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
    const long long seconds = ms / 1000;
    return ToQString(kTextElapsedMinutes)
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

CStationTile::CStationTile(const QString& slot, bool compact, QWidget* parent)
    : QFrame(parent), m_sizes(compact ? kCompactSizes : kFullSizes) {
    setObjectName(QStringLiteral("stationTile"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(kMinTileWidth);
    setAutoFillBackground(true);

    m_name = MakeLabel(m_sizes.name, true, this);
    m_name->setText(ToQString(kTextTileSlot) + slot);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(m_sizes.icon, m_sizes.icon);
    m_stateText = MakeLabel(m_sizes.state, true, this);
    m_stateText->setObjectName(QStringLiteral("tileState"));
    m_detail = MakeLabel(m_sizes.line, false, this);
    m_detail->setObjectName(QStringLiteral("tileDetail"));
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long reason wraps instead of widening its tile, and never makes it
    // taller.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_detail->setFixedHeight(m_detail->fontMetrics().lineSpacing() * m_sizes.detailLines + 2);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("tileProgress"));
    m_progress->setTextVisible(true);
    QFont barFont = m_progress->font();
    barFont.setPointSize(std::max(m_sizes.line - 4, 9));
    m_progress->setFont(barFont);
    m_serial = MakeLabel(m_sizes.line, true, this);
    m_serial->setObjectName(QStringLiteral("tileSerial"));
    m_rework = new QPushButton(ToQString(kTextReworkButton), this);
    m_rework->setObjectName(QStringLiteral("tileRework"));
    QFont buttonFont = m_rework->font();
    buttonFont.setPointSize(std::max(m_sizes.line - 2, 9));
    m_rework->setFont(buttonFont);
    m_rework->setAutoDefault(false);
    connect(m_rework, &QPushButton::clicked, this, &CStationTile::reworkAsked);
    m_elapsed = MakeLabel(m_sizes.line, false, this);
    m_elapsed->setObjectName(QStringLiteral("tileElapsed"));

    // The bar (running) and the rework button (refused) take turns in one
    // place, as tall as the taller of them.
    auto* barOrButton = new QWidget(this);
    m_barOrButton = new QStackedLayout(barOrButton);
    m_barOrButton->addWidget(new QWidget(barOrButton));
    m_barOrButton->addWidget(m_progress);
    m_barOrButton->addWidget(m_rework);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(m_sizes.spacing);
    column->setContentsMargins(m_sizes.margin, m_sizes.margin, m_sizes.margin, m_sizes.margin);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(m_icon);
    stateRow->addWidget(m_stateText, 1);
    if (compact) {
        stateRow->addWidget(m_name);
    } else {
        column->addWidget(m_name);
    }
    column->addLayout(stateRow);
    column->addWidget(m_detail);
    column->addWidget(barOrButton);
    column->addStretch(1);
    if (compact) {
        auto* lastRow = new QHBoxLayout;
        lastRow->addWidget(m_serial);
        lastRow->addStretch(1);
        lastRow->addWidget(m_elapsed);
        column->addLayout(lastRow);
    } else {
        column->addWidget(m_serial);
        column->addWidget(m_elapsed);
    }

    Show(StationTile{}, -1);
}

void CStationTile::Show(const StationTile& tile, long long elapsedMs) {
    m_state = tile.state;
    const StateLook& look = LookOf(tile.state);
    if (m_shownState != static_cast<int>(tile.state)) {
        m_shownState = static_cast<int>(tile.state);
        setStyleSheet(QStringLiteral("#stationTile { background: %1; border: 3px solid %2;"
                                     " border-radius: 8px; }")
                          .arg(QLatin1String(look.background), QLatin1String(look.foreground)));
        m_stateText->setStyleSheet(
            QStringLiteral("color: %1;").arg(QLatin1String(look.foreground)));
        m_icon->setPixmap(
            StateIcon(tile.state, QColor(QLatin1String(look.foreground)), m_sizes.icon));
    }
    QString state = QString::fromUtf8(look.word);
    if (tile.state == TileState::Failed && tile.aborted)
        state += ToQString(kTextTileAborted);
    m_stateText->setText(state);

    QString detail;
    bool showBar = false;
    switch (tile.state) {
        case TileState::Waiting:
            detail = ToQString(tile.startsByPlc ? kTextWaitingForPlcStart : kTextPlaceBox);
            break;
        case TileState::Running:
            detail = tile.step.empty() ? ToQString(kTextBoxConnected)
                                       : ToQString(kTextTileStep) + ToQString(StepWords(tile.step));
            if (tile.busy && tile.step == kStepFirmware)
                detail =
                    ToQString(kTextApplyingUpdate) + QLatin1Char('\n') + ToQString(kTextKeepPower);
            showBar = true;
            break;
        case TileState::Passed:
            detail = tile.removed ? ToQString(kTextBoxRemoved) : ToQString(kTextRemoveBox);
            break;
        case TileState::Refused:
            detail = ToQString(kTextRefusedHint);
            break;
        case TileState::Incompatible:
            detail = tile.removed ? ToQString(kTextBoxRemoved) : ToQString(kTextIncompatibleHint);
            break;
        case TileState::Failed: {
            detail = ToQString(StepWords(tile.failedStep)) + QStringLiteral(": ") +
                     ToQString(ReasonWords(tile.reasonCode));
            const std::string beyond = ReasonTextBeyondWords(tile.reasonCode, tile.reasonText);
            if (!beyond.empty())
                detail += QStringLiteral("\n") + ToQString(beyond);
            break;
        }
    }
    m_detail->setText(detail);
    m_detail->setToolTip(detail);
    // Rework needs the box, so only while it is still in the slot.
    const bool showRework = tile.state == TileState::Refused && !tile.removed;
    m_barOrButton->setCurrentIndex(showBar ? 1 : showRework ? 2 : 0);
    if (showBar) {
        // A step that moves no bytes shows a busy bar.
        if (tile.progressTotal > 0) {
            m_progress->setRange(0, 100);
            m_progress->setValue(static_cast<int>(100 * tile.progressValue / tile.progressTotal));
        } else {
            m_progress->setRange(0, 0);
        }
    }
    m_serial->setText(ToQString(kTextTileSerial) +
                      (tile.serial.empty() ? ToQString(kTextNoFigure) : ToQString(tile.serial)));
    m_elapsed->setText(ElapsedWords(elapsedMs));
}
