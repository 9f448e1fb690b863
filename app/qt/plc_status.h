#pragma once
// CPlcStatus: the station window's line for the cell's PLC: where the PLC
// reaches the station, whether it is connected, how old its heartbeat is
// (and whether the watchdog holds the cell), and each slot's handshake
// state. It owns the cell (the server and the handshake), so the cell lives
// as long as the window that shows it; the window's group, which points at
// the handshake, ends before the window's children go.
//
// Threads: the GUI thread; it reads the handshake's view on a timer.

#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "station/plc/plc_cell.h"

class QTimer;

class CPlcStatus : public QWidget {
    Q_OBJECT
public:
    CPlcStatus(std::unique_ptr<CPlcCell> cell, const std::vector<std::string>& slotNames,
               QWidget* parent = nullptr);
    ~CPlcStatus() override;

    // Reads the handshake again (the timer does so four times a second).
    void Refresh();

private:
    std::unique_ptr<CPlcCell> m_cell;
    std::vector<std::string> m_slotNames;
    QLabel* m_connection = nullptr;
    QLabel* m_heartbeat = nullptr;
    std::vector<QLabel*> m_slots;
    QTimer* m_timer = nullptr;
};
