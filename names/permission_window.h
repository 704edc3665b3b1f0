#pragma once
// The names of the permission window's controls, as its form gives them.

namespace corvanta::names::permission {

inline constexpr const char* kWindow = "PermissionWindow";

inline constexpr const char* kFrame = "外形框1";
inline constexpr const char* kTitle = "标签_标题";
inline constexpr const char* kCloseButton = "btn_shutdown";

inline constexpr const char* kCaption = "标签1";
inline constexpr const char* kPassword = "编辑框_权限密码";
inline constexpr const char* kConfirmButton = "按钮2";

}  // namespace corvanta::names::permission
