#pragma once
// The maker's internal button-event handler: a separate COM component, created by its
// ProgID, told to Register, that fires its buttons as dispatch id 1 with (button,
// action) on its event interface.
#include "Platform/Com/Com.h"

inline constexpr char16_t kInternalButtonEventHandlerProgId[] = u"Zelto.Localiser.InternalButtonEvent.Handler.1";

class IInternalButtonEventHandler : public IUnknown {
 public:
  // {13E68A99-2461-4E3A-8B43-3D50E115964B}
  static constexpr IID kIid{0x13E68A99, 0x2461, 0x4E3A, {0x8B, 0x43, 0x3D, 0x50, 0xE1, 0x15, 0x96, 0x4B}};

  virtual HRESULT Register() = 0;

 protected:
  ~IInternalButtonEventHandler() = default;
};

// The handler's event interface, a dispatch interface with one event.
// {24449AAC-DFD9-4D74-B53E-2848FDDBAD3D}
inline constexpr IID kInternalButtonEventsIid{0x24449AAC, 0xDFD9, 0x4D74, {0xB5, 0x3E, 0x28, 0x48, 0xFD, 0xDB, 0xAD, 0x3D}};
inline constexpr int32_t kInternalButtonEventDispId = 1;
