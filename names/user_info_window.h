#pragma once
// The names of the account window's controls, as its form gives them.

namespace corvanta::names::user_info {

inline constexpr const char* kWindow = "UserInfoWindow";

inline constexpr const char* kFrame = "外形框1";
inline constexpr const char* kTitle = "bq_软件主名称";
inline constexpr const char* kCloseButton = "btn_shutdown";

// The shop: its name and its status.
inline constexpr const char* kShopGroup = "分组框_用户基本信息";
inline constexpr const char* kMerchantName = "标签23";
inline constexpr const char* kMerchantStatus = "标签24";

// The program: name, running and newest version, and the two buttons under them.
inline constexpr const char* kProgramGroup = "分组框_软件基本信息";
inline constexpr const char* kProgramName = "透明标签1";
inline constexpr const char* kRunningVersion = "透明标签2";
inline constexpr const char* kLatestVersion = "透明标签3";
inline constexpr const char* kUpdateButton = "按钮1";
inline constexpr const char* kParameterButton = "按钮3";

}  // namespace corvanta::names::user_info
