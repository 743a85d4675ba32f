#include "Sextant/Reports/ButtonTables.h"

#include <atomic>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"

namespace {

constexpr uint32_t kCodeCount = 28;

// Button id by server button (code / 4).
constexpr uint8_t kStylonTable[7] = {1, 0, 0, 0, 0, 3, 2};
constexpr uint8_t kLumedaTable[7] = {3, 2, 2, 2, 2, 1, 0};

std::atomic<uint32_t> g_buttonTableMode{kButtonTableUndecided};

// The table of the active probe when the configuration names one that is connected.
const uint8_t* TableOfActiveProbe(const CorvexHardwareConfiguration* configuration) {
  if (configuration == nullptr || configuration->ActiveProbeSerialNumber.empty()) return nullptr;
  if (configuration->IsLumedaProbeConnected(configuration->ActiveProbeSerialNumber)) return kLumedaTable;
  if (configuration->IsStylonConnected(configuration->ActiveProbeSerialNumber)) return kStylonTable;
  return nullptr;
}

// The table the process-wide choice gives, or null when the code only switches or is
// ignored. The ignored codes are the Down and ShortUp of button id 3 in either table.
const uint8_t* TableOfMode(uint32_t code, const CorvexHardwareConfiguration* configuration) {
  uint32_t mode = g_buttonTableMode.load(std::memory_order_relaxed);
  if (mode == kButtonTableUndecided) {
    const bool onlyLumeda = configuration != nullptr && configuration->ConnectedStylonList.empty() &&
                            !configuration->ConnectedLumedaProbeList.empty();
    mode = onlyLumeda ? kButtonTableLumeda : kButtonTableStylon;
    g_buttonTableMode.store(mode, std::memory_order_relaxed);
  }
  if (mode == kButtonTableLumeda) {
    if (code == 0) return nullptr;
    if (code == 1) {
      g_buttonTableMode.store(kButtonTableStylon, std::memory_order_relaxed);
      return nullptr;
    }
    return kLumedaTable;
  }
  if (code == 20) return nullptr;
  if (code == 21) {
    g_buttonTableMode.store(kButtonTableLumeda, std::memory_order_relaxed);
    return nullptr;
  }
  return kStylonTable;
}

}  // namespace

std::optional<ServerButtonReport> MapServerButtonCode(uint32_t code, const CorvexHardwareConfiguration* configuration) {
  const uint8_t* table = TableOfActiveProbe(configuration);
  if (table == nullptr) table = TableOfMode(code, configuration);
  if (table == nullptr || code >= kCodeCount) return std::nullopt;
  return ServerButtonReport{table[code / 4], static_cast<int32_t>(code % 4)};
}

uint32_t ButtonTableMode() { return g_buttonTableMode.load(std::memory_order_relaxed); }
