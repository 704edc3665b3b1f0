#pragma once
// The names of the parameter window's controls, as its form gives them.
#include <array>

namespace corvanta::names::parameter {

inline constexpr const char* kWindow = "ParameterWindow";

inline constexpr const char* kFrame = "外形框1";
inline constexpr const char* kTitle = "标签_标题";
inline constexpr const char* kCloseButton = "btn_shutdown";

// The eight parameter boxes, each under its own name on the upload too, in the upload's order.
inline constexpr const char* kWechatAppSecret = "e_wx_gzh";
inline constexpr const char* kWechatAppid = "e_wx_appid";
inline constexpr const char* kWechatMchId = "e_wx_mch_id";
inline constexpr const char* kWechatApiKey = "e_wx_key";
inline constexpr const char* kWechatSubAppid = "e_wx_sub_appid";
inline constexpr const char* kWechatSubMchId = "e_wx_sub_mch_id";
inline constexpr const char* kAlipayAppid = "e_zfb_appid";
inline constexpr const char* kAlipayAccount = "e_zfb_zh";
inline constexpr std::array<const char*, 8> kBoxes = {
    kWechatAppSecret, kWechatAppid,    kWechatMchId, kWechatApiKey,
    kWechatSubAppid,  kWechatSubMchId, kAlipayAppid, kAlipayAccount,
};

// Each box's caption before it and its hint after it, in the boxes' order.
inline constexpr std::array<const char*, 8> kBoxCaptions = {
    "标签_e_wx_gzh",       "标签_e_wx_appid",      "标签_e_wx_mch_id", "标签_e_wx_key",
    "标签_e_wx_sub_appid", "标签_e_wx_sub_mch_id", "标签_e_zfb_appid", "标签_e_zfb_zh",
};
inline constexpr std::array<const char*, 8> kBoxHints = {
    "标签_e_wx_gzh_提示",    "标签_e_wx_appid_提示",     "标签_e_wx_mch_id_提示",
    "标签_e_wx_key_提示",    "标签_e_wx_sub_appid_提示", "标签_e_wx_sub_mch_id_提示",
    "标签_e_zfb_appid_提示", "标签_e_zfb_zh_提示",
};

// Beside the boxes: the Alipay key's note (it has no box), the save button and its note.
inline constexpr const char* kAlipayKeyCaption = "标签_alipaykey";
inline constexpr const char* kAlipayKeyHint = "标签_alipaykey_提示";
inline constexpr const char* kSaveButton = "按钮1";
inline constexpr const char* kSaveNote = "标签_保存说明";

}  // namespace corvanta::names::parameter
