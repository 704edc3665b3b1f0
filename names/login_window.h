#pragma once
// The names of the login window's controls, as its form gives them.

namespace corvanta::names::login {

inline constexpr const char* kWindow = "LoginWindow";

// The band above the pages, the tab buttons and the status line under them.
inline constexpr const char* kPages = "选择夹1";
inline constexpr const char* kTitle = "bq_软件名称";
inline constexpr const char* kCloseButton = "btn_shutdown";
inline constexpr const char* kSignInTab = "btn_用户登录";
inline constexpr const char* kChangePasswordTab = "btn_修改密码";
inline constexpr const char* kNoticeLine = "公告";
inline constexpr const char* kNoticeTimer = "时钟1";
inline constexpr const char* kStatus = "初始化状态";
inline constexpr const char* kLatestVersion = "最新版本";
inline constexpr const char* kContactMaker = "标签_联系软件商";

// Page 0: sign-in.
inline constexpr const char* kAccountCaption = "标签2";
inline constexpr const char* kAccount = "编辑框_账号";
inline constexpr const char* kPasswordCaption = "标签3";
inline constexpr const char* kPassword = "编辑框_密码";
inline constexpr const char* kRememberAccount = "选择框_记住账号";
inline constexpr const char* kRememberPassword = "选择框_记住密码";
inline constexpr const char* kSignIn = "登录";

// Page 3: password change.
inline constexpr const char* kChangeAccountCaption = "标签19";
inline constexpr const char* kChangeAccount = "修改密码_账号";
inline constexpr const char* kOldPasswordCaption = "标签18";
inline constexpr const char* kOldPassword = "修改密码_旧密码";
inline constexpr const char* kNewPasswordCaption = "标签17";
inline constexpr const char* kNewPassword = "修改密码_新密码";
inline constexpr const char* kNewPasswordAgain = "修改密码_新密码_2";
inline constexpr const char* kCaptchaCaption = "标签1";
inline constexpr const char* kCaptcha = "修改密码_验证码";
inline constexpr const char* kCaptchaPicture = "图片框3";
inline constexpr const char* kChangePassword = "修改密码_按钮";

}  // namespace corvanta::names::login
