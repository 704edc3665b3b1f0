#pragma once
// The names of the customer window's controls, as its form gives them.

namespace corvanta::names::customer_qr {

inline constexpr const char* kWindow = "CustomerQrWindow";

inline constexpr const char* kCaption = "透明标签1";
inline constexpr const char* kPicture = "图片框1";

}  // namespace corvanta::names::customer_qr
