#include "app/qt/plc_status.h"

#include <QHBoxLayout>
#include <QTimer>

#include "app/qt/to_qstring.h"
#include "res/station_window_texts.h"

namespace {

constexpr int kRefreshMs = 250;

const char* StateWords(PlcState state) {
    switch (state) {
        case PlcState::Ready:
            return kTextPlcReady;
        case PlcState::Busy:
            return kTextPlcBusy;
        case PlcState::Pass:
            return kTextPlcPass;
        case PlcState::Fail:
            return kTextPlcFail;
        case PlcState::NotReady:
            break;
    }
    return kTextPlcNotReady;
}

}  // namespace

CPlcStatus::CPlcStatus(std::unique_ptr<CPlcCell> cell, const std::vector<std::string>& slotNames,
                       QWidget* parent)
    : QWidget(parent), m_cell(std::move(cell)), m_slotNames(slotNames) {
    setObjectName(QStringLiteral("plcStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* where =
        new QLabel(ToQString(kTextPlcWhere).arg(ToQString(PlcAddressText(m_cell->Where()))), this);
    m_connection = new QLabel(this);
    m_connection->setObjectName(QStringLiteral("plcConnection"));
    m_heartbeat = new QLabel(this);
    m_heartbeat->setObjectName(QStringLiteral("plcHeartbeat"));
    row->addWidget(where);
    row->addWidget(m_connection);
    row->addWidget(m_heartbeat);
    for (std::size_t i = 0; i < m_slotNames.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("plcSlot%1").arg(i));
        m_slots.push_back(label);
        row->addWidget(label);
    }
    row->addStretch(1);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CPlcStatus::Refresh);
    m_timer->start(kRefreshMs);
    Refresh();
}

CPlcStatus::~CPlcStatus() = default;

void CPlcStatus::Refresh() {
    const PlcView view = m_cell->Handshake().View();
    m_connection->setText(view.connections > 0 ? ToQString(kTextPlcConnected).arg(view.connections)
                                               : ToQString(kTextPlcNotConnected));
    QString beat =
        view.heartbeatSeen
            ? ToQString(kTextPlcHeartbeat)
                  .arg(static_cast<double>(view.heartbeatAge.count()) / 1000.0, 0, 'f', 1)
            : ToQString(kTextPlcNoHeartbeat);
    if (view.watchdogExpired)
        beat += QStringLiteral(" — ") + ToQString(kTextPlcWatchdog);
    m_heartbeat->setText(beat);
    m_heartbeat->setStyleSheet(view.watchdogExpired ? QStringLiteral("color: #c0392b;")
                                                    : QString());
    for (std::size_t i = 0; i < m_slots.size() && i < view.slotStates.size(); ++i) {
        m_slots[i]->setText(ToQString(m_slotNames[i]) + QStringLiteral(": ") +
                            ToQString(StateWords(view.slotStates[i])));
    }
}
