#pragma once
// The names of the red-envelope window's controls, as its form gives them.

namespace corvanta::names::red_envelope {

inline constexpr const char* kWindow = "RedEnvelopeWindow";

// The single look-up of one follower.
inline constexpr const char* kOpenid = "bjk_openid";
inline constexpr const char* kLookUp = "按钮6";

// The followers; the ticked rows receive the envelopes.
inline constexpr const char* kFollowers = "超级列表框_hb";

// The choices of a sending.
inline constexpr const char* kOptionsCaption = "透明标签1";
inline constexpr const char* kCash = "现金红包";
inline constexpr const char* kFission = "裂变红包";
inline constexpr const char* kNumberCaption = "透明标签4";
inline constexpr const char* kNumber = "total_num";
inline constexpr const char* kAmountCaption = "透明标签7";
inline constexpr const char* kAmount = "bjk_je";
inline constexpr const char* kWishingCaption = "透明标签2";
inline constexpr const char* kWishing = "wishing";

// The list's buttons.
inline constexpr const char* kReceiversCaption = "透明标签6";
inline constexpr const char* kRefresh = "按钮2";
inline constexpr const char* kTickAll = "按钮4";
inline constexpr const char* kUntickAll = "按钮5";

inline constexpr const char* kSend = "红包发送";
inline constexpr const char* kExit = "图形按钮2";
inline constexpr const char* kNote = "透明标签5";
inline constexpr const char* kOpenidHelp = "openid_帮助";

}  // namespace corvanta::names::red_envelope
