#pragma once
// Passes button events of buttons 0 and 1 to its consumer when the event's kind is
// enabled in that button's mask.
#include <cstdint>
#include <stdexcept>

#include "DeviceDriver/MButtonEvent.h"

template <class T>
class MButtonEventDispatch : public IButtonEventDispatch<T>, public IButtonEventConsumer<T> {
 public:
  static constexpr uint8_t kAllKinds = (1u << ButtonEvent::kKindCount) - 1;
  static constexpr uint8_t kButtonCount = 2;

  // Both masks start at `initialMask` (bit k set: kind k passes).
  explicit MButtonEventDispatch(uint8_t initialMask) : m_masks{initialMask, initialMask} {}
  virtual ~MButtonEventDispatch() = default;
  MButtonEventDispatch(const MButtonEventDispatch&) = delete;
  MButtonEventDispatch& operator=(const MButtonEventDispatch&) = delete;

  bool EnableAllButtonEvents(bool enable) override {
    for (uint8_t& mask : m_masks) mask = enable ? kAllKinds : 0;
    return true;
  }

  // False, changing nothing, for a button other than 0 or 1 or a kind outside 0 to 5.
  bool EnableButtonEvent(uint8_t button, int32_t eventKind, bool enable) override {
    if (button >= kButtonCount || eventKind < 0 || eventKind >= ButtonEvent::kKindCount) return false;
    const uint8_t bit = static_cast<uint8_t>(1u << eventKind);
    m_masks[button] = enable ? static_cast<uint8_t>(m_masks[button] | bit) : static_cast<uint8_t>(m_masks[button] & ~bit);
    return true;
  }

  void SetButtonEventConsumer(IButtonEventConsumer<T>* consumer) override { m_consumer = consumer; }

  // Events of button 2 and above are ignored; a kind outside 0 to 5 raises
  // std::out_of_range; a disabled kind or a missing consumer drops the event.
  void OnButtonEvent(const MButtonEvent<T>& event) override {
    if (event.ButtonId >= kButtonCount) return;
    if (event.Event < 0 || event.Event >= ButtonEvent::kKindCount) throw std::out_of_range("invalid button event kind");
    if ((m_masks[event.ButtonId] & (1u << event.Event)) != 0 && m_consumer != nullptr) m_consumer->OnButtonEvent(event);
  }

  uint8_t GetMask(uint8_t button) const { return button < kButtonCount ? m_masks[button] : 0; }

 private:
  IButtonEventConsumer<T>* m_consumer = nullptr;
  uint8_t m_masks[kButtonCount];
};
