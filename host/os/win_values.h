#pragma once

// The Windows message, style and flag values that the host logic uses. The host logic never
// includes a Windows header, so it names these values here; win32_os.cpp checks each one against
// the Windows SDK at compile time.

#include <cstdint>

namespace kestrova::host::win {

// Messages.
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmSize = 0x0005;
inline constexpr std::uint32_t kWmActivate = 0x0006;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmFontChange = 0x001D;
inline constexpr std::uint32_t kWmNcCreate = 0x0081;
inline constexpr std::uint32_t kWmDpiChanged = 0x02E0;
inline constexpr std::uint32_t kWmDwmColorizationColorChanged = 0x0320;

// WM_SIZE and WM_ACTIVATE parameters.
inline constexpr std::uintptr_t kSizeRestored = 0;
inline constexpr std::uintptr_t kWaInactive = 0;
inline constexpr std::uintptr_t kWaActive = 1;

// Window class and window styles.
inline constexpr std::uint32_t kCsVRedraw = 0x0001;
inline constexpr std::uint32_t kCsHRedraw = 0x0002;
inline constexpr std::uint32_t kWsOverlappedWindow = 0x00CF0000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr int kIdcArrow = 0x7F00;
inline constexpr int kAppIconResourceId = 101;

// ShowWindow, SetWindowPos, MonitorFromPoint, window user data.
inline constexpr int kSwShowNormal = 1;
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kMonitorDefaultToNearest = 0x00000002;
inline constexpr int kGwlpUserData = -21;

// Desktop window manager: immersive dark mode of the title bar.
inline constexpr std::uint32_t kDwmwaUseImmersiveDarkMode = 20;

// Text conversion: UTF-8 with invalid input rejected.
inline constexpr std::uint32_t kCpUtf8 = 65001;
inline constexpr std::uint32_t kWcErrInvalidChars = 0x00000080;

// Registry: a value read only as a 32-bit number.
inline constexpr std::uint32_t kRrfRtRegDword = 0x00000010;

// COM and the console.
inline constexpr std::uint32_t kCoInitApartmentThreaded = 0x2;
inline constexpr std::uint32_t kAttachParentProcess = 0xFFFFFFFF;

}  // namespace kestrova::host::win
