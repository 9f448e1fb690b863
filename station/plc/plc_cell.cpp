#include "station/plc/plc_cell.h"

std::unique_ptr<CPlcCell> CPlcCell::Open(const PlcAddress& where, std::size_t slotCount,
                                         std::chrono::milliseconds watchdog, std::string& error) {
    std::unique_ptr<CPlcCell> cell(new CPlcCell(where, slotCount, watchdog));
    if (!cell->m_server.Start(error))
        return nullptr;
    return cell;
}
