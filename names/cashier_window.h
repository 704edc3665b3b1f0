/*
 * Holds the names that the cashier window's form gives its controls, as compile-time string
 * constants grouped by where the controls sit: the header band, the tabs, the three payment pages,
 * the settings page, the feedback board and the hidden controls. The three payment pages share one
 * layout, so one PaymentPage struct lists their common controls and three constants fill it with
 * each page's names. Controls that only one page has stay as separate constants next to that page.
 * Every name is inline constexpr, so each translation unit that includes this header sees the same
 * single definition. Nothing here is computed.
 */
#pragma once
// The names of the cashier window's controls, as its form gives them.
#include <array>

namespace corvanta::names::cashier {

// The window's own name, apart from the names of its controls.
inline constexpr const char* kWindow = "CashierWindow";

// The frame and the header band.
inline constexpr const char* kFrame = "外形框1";
inline constexpr const char* kLogo = "图片框_minlogo";
inline constexpr const char* kTitle = "bq_软件主名称";
inline constexpr const char* kAccountButton = "btn_set";
inline constexpr const char* kMinimiseButton = "btn_min";
// Holds the same string as names::login::kCloseButton. The two constants sit in different
// namespaces, so both compile side by side.
inline constexpr const char* kCloseButton = "btn_shutdown";

// The tab buttons, in page order (each shows its name as its caption), and the page area.
inline constexpr const char* kWechatTab = "微信支付";
// With the page comments below, tab order maps to page indices: WeChat is page 0, Alipay page 1,
// Baidu page 2, settings page 3 and the feedback board page 4.
inline constexpr const char* kAlipayTab = "支付宝支付";
inline constexpr const char* kBaiduTab = "百度钱包";
inline constexpr const char* kSettingsTab = "参数设置";
inline constexpr const char* kGuestbookTab = "网友互动";
// Has the same value as names::login::kPages. Each constant lives in its own window's namespace.
inline constexpr const char* kPages = "选择夹1";

// Pages 0 to 2: the payment pages share one layout, so each names the same controls.
struct PaymentPage {
    // Indexed by the digit itself, so digit_keys[7] names the 7 key. Ten is fixed by the
    // std::array type: an eleventh initializer does not compile, and a missing one leaves that
    // slot a null pointer.
    std::array<const char*, 10> digit_keys;  // by digit
    const char* point_key;
    const char* erase_key;
    const char* cancel_key;
    const char* collect_key;
    const char* page_button;  // under the keypad; what it does differs by page
    const char* amount_frame;
    const char* amount;
    const char* scan_frame;
    const char* scan;
    const char* goods;
    const char* attach;  // the related order number
    const char* auto_order;
    const char* auto_order_switch;
    const char* merchant_scans;
    // On every page, a scan mode's indicator is named as its button with _bq appended, as in 商户刷卡
    // and 商户刷卡_bq. The WeChat coupon mode follows the same pattern.
    const char* merchant_scans_indicator;
    const char* customer_scans;
    const char* customer_scans_indicator;
    const char* order_query_box;
    const char* order_query;
    const char* refund;
    const char* bill_list;
    const char* merchant_name;
    const char* merchant_status;
    // The captions are given in row order, not in the order of their numbers, so the Alipay page's
    // row 3 is 标签20 and its row 4 is 标签19.
    std::array<const char*, 5> statistics_captions;  // by row
    // Read with the comment's order, row r's total is figures[r] and its day figure is figures[r +
    // 5]. For r = 2 on the WeChat page, these are bill_bq3 and bill_bq8.
    std::array<const char*, 10> figures;             // the totals of the five rows, then the day's
    const char* refresh_statistics;
    const char* export_all;
    const char* export_day;
    const char* export_refunds;
    const char* help;
    const char* idle_picture;
    const char* qr_picture;
};

// The designated initializers must follow PaymentPage's declaration order. Moving a member in the
// struct means moving its line in all three pages, or the build fails. A member left out is no
// error: it is silently a null pointer.
inline constexpr PaymentPage kWechatPage{
    .digit_keys = {"btn_0", "btn_1", "btn_2", "btn_3", "btn_4", "btn_5", "btn_6", "btn_7", "btn_8",
                   "btn_9"},
    .point_key = "btn_point",
    .erase_key = "btn_00",
    .cancel_key = "btn_esc",
    .collect_key = "btn_ent",
    .page_button = "图形按钮1",
    .amount_frame = "标签25",
    .amount = "allcash",
    .scan_frame = "标签27",
    .scan = "code_sk",
    .goods = "bjk_body",
    .attach = "bjk_attach",
    .auto_order = "auto_order",
    .auto_order_switch = "btn_auto_order",
    .merchant_scans = "商户刷卡",
    .merchant_scans_indicator = "商户刷卡_bq",
    .customer_scans = "顾客扫码",
    .customer_scans_indicator = "顾客扫码_bq",
    .order_query_box = "bjk_orderquery",
    .order_query = "btn_orderquery",
    .refund = "btn_orderback",
    .bill_list = "超级列表框_1",
    .merchant_name = "标签_wx_商户全称",
    .merchant_status = "标签_wx_商户状态",
    .statistics_captions = {"标签3", "标签4", "标签5", "标签6", "标签7"},
    .figures = {"bill_bq1", "bill_bq2", "bill_bq3", "bill_bq4", "bill_bq5", "bill_bq6", "bill_bq7",
                "bill_bq8", "bill_bq9", "bill_bq10"},
    .refresh_statistics = "btn_wx_flash",
    .export_all = "btn_wx_导出全部",
    .export_day = "btn_wx_导出当天",
    .export_refunds = "btn_wx_导出退款",
    .help = "wx_帮助",
    .idle_picture = "图片框0",
    .qr_picture = "图片框1",
};

// Only the WeChat page has these: the coupon mode, the merchant's parameters and the row for the
// official statement of a past day.
inline constexpr const char* kWechatCouponMode = "卡券核销";
// These are kept outside PaymentPage, so the Alipay and Baidu pages carry no empty entries for
// them.
inline constexpr const char* kWechatCouponModeIndicator = "卡券核销_bq";
inline constexpr const char* kWechatAppid = "标签_wx_appid";
inline constexpr const char* kWechatMchId = "标签_wx_mch_id";
inline constexpr const char* kStatementCaption = "标签29";
// The WeChat page's date box. The Alipay page has its own date box, kAlipayReconcileDate, under
// another name, so the two days are distinct controls.
inline constexpr const char* kStatementDate = "日期框1";
inline constexpr const char* kDownloadStatement = "下载微信对账单";
// Beside the statement's row: the reconciliation of the date box's day and its end-of-day report.
inline constexpr const char* kWechatReconcile = "wx_对账";
inline constexpr const char* kWechatDayReport = "wx_日结";

// Mirrors kWechatPage field by field. Most names carry the zfb_ prefix; those without it, such as
// the page button, the frames and the list, differ from WeChat's by their number instead.
inline constexpr PaymentPage kAlipayPage{
    .digit_keys = {"zfb_btn_0", "zfb_btn_1", "zfb_btn_2", "zfb_btn_3", "zfb_btn_4", "zfb_btn_5",
                   "zfb_btn_6", "zfb_btn_7", "zfb_btn_8", "zfb_btn_9"},
    .point_key = "zfb_btn_point",
    .erase_key = "zfb_btn_00",
    .cancel_key = "zfb_btn_esc",
    .collect_key = "zfb_btn_ent",
    .page_button = "图形按钮2",
    .amount_frame = "标签26",
    .amount = "zfb_allcash",
    .scan_frame = "标签28",
    .scan = "zfb_code_sk",
    .goods = "zfb_bjk_body",
    .attach = "zfb_bjk_attach",
    .auto_order = "zfb_auto_order",
    .auto_order_switch = "btn_zfb_auto_order",
    .merchant_scans = "zfb_商户刷卡",
    .merchant_scans_indicator = "zfb_商户刷卡_bq",
    .customer_scans = "zfb_顾客扫码",
    .customer_scans_indicator = "zfb_顾客扫码_bq",
    .order_query_box = "zfb_bjk_orderquery",
    .order_query = "zfb_btn_orderquery",
    .refund = "zfb_btn_orderback",
    .bill_list = "超级列表框_2",
    .merchant_name = "标签_zfb_商户全称",
    .merchant_status = "标签_zfb_商户状态",
    .statistics_captions = {"标签11", "标签12", "标签14", "标签20", "标签19"},
    .figures = {"bill_bq11", "bill_bq12", "bill_bq13", "bill_bq14", "bill_bq15", "bill_bq16",
                "bill_bq17", "bill_bq18", "bill_bq19", "bill_bq20"},
    .refresh_statistics = "btn_zfb_flash",
    .export_all = "btn_zfb_导出全部",
    .export_day = "btn_zfb_导出当天",
    .export_refunds = "btn_zfb_导出退款",
    .help = "zfb_帮助",
    .idle_picture = "zfb_图片框0",
    .qr_picture = "zfb_图片框1",
};

// Only the Alipay page has these: the merchant's parameters, and the row of the day to reconcile
// (the proxy has no statement) with the reconciliation and the end-of-day report.
inline constexpr const char* kAlipayAccount = "标签1";
// The Alipay parameters take the plain labels 标签1 and 标签2, which none of the three pages'
// statistics captions or frames use.
inline constexpr const char* kAlipayAppid = "标签2";
inline constexpr const char* kAlipayReconcileCaption = "标签_zfb_对账日期";
inline constexpr const char* kAlipayReconcileDate = "日期框2";
inline constexpr const char* kAlipayReconcile = "zfb_对账";
inline constexpr const char* kAlipayDayReport = "zfb_日结";

// Its figures run from bill_bq21 to bill_bq30, after WeChat's 1 to 10 and Alipay's 11 to 20, so
// all thirty figure names differ. Its scan frame is the only frame named rather than numbered.
inline constexpr PaymentPage kBaiduPage{
    .digit_keys = {"bd_btn_0", "bd_btn_1", "bd_btn_2", "bd_btn_3", "bd_btn_4", "bd_btn_5",
                   "bd_btn_6", "bd_btn_7", "bd_btn_8", "bd_btn_9"},
    .point_key = "bd_btn_point",
    .erase_key = "bd_btn_00",
    .cancel_key = "bd_btn_esc",
    .collect_key = "bd_btn_ent",
    .page_button = "图形按钮3",
    .amount_frame = "标签31",
    .amount = "bd_allcash",
    .scan_frame = "标签_bd_扫码框",
    .scan = "bd_code_sk",
    .goods = "bd_bjk_body",
    .attach = "bd_bjk_attach",
    .auto_order = "bd_auto_order",
    .auto_order_switch = "btn_bd_auto_order",
    .merchant_scans = "bd_商户刷卡",
    .merchant_scans_indicator = "bd_商户刷卡_bq",
    .customer_scans = "bd_顾客扫码",
    .customer_scans_indicator = "bd_顾客扫码_bq",
    .order_query_box = "bd_bjk_orderquery",
    .order_query = "bd_btn_orderquery",
    .refund = "bd_btn_orderback",
    .bill_list = "超级列表框_3",
    .merchant_name = "标签_bd_商户全称",
    .merchant_status = "标签_bd_商户状态",
    .statistics_captions = {"标签35", "标签36", "标签37", "标签38", "标签39"},
    .figures = {"bill_bq21", "bill_bq22", "bill_bq23", "bill_bq24", "bill_bq25", "bill_bq26",
                "bill_bq27", "bill_bq28", "bill_bq29", "bill_bq30"},
    .refresh_statistics = "btn_bd_flash",
    .export_all = "btn_bd_导出全部",
    .export_day = "btn_bd_导出当天",
    .export_refunds = "btn_bd_导出退款",
    .help = "bd_帮助",
    .idle_picture = "bd_图片框0",
    .qr_picture = "bd_图片框1",
};

// Page 3, left: the printer and the receipt's parts, each box under its caption.
inline constexpr const char* kPrinterCaption = "标签_打印机";
inline constexpr const char* kPrinterChoice = "组合框_选择打印机";
inline constexpr const char* kCopiesCaption = "标签_打印份数";
// The copies box is listed first but numbered print_6. The receipt parts below take print_1 to
// print_5 in the order the page lists them.
inline constexpr const char* kCopies = "print_6";
inline constexpr const char* kReceiptHeadingCaption = "标签_打印票头";
inline constexpr const char* kReceiptHeading = "print_1";
inline constexpr const char* kReceiptTitleCaption = "标签_票据台头";
inline constexpr const char* kReceiptTitle = "print_2";
inline constexpr const char* kReceiptSloganCaption = "标签_宣传标语";
inline constexpr const char* kReceiptSlogan = "print_3";
inline constexpr const char* kReceiptFooterCaption = "标签_票据页尾";
inline constexpr const char* kReceiptFooter = "print_4";
inline constexpr const char* kAfterSalesCaption = "标签_售后信息";
inline constexpr const char* kAfterSales = "print_5";
inline constexpr const char* kReceiptPreview = "预览效果";
inline constexpr const char* kTestPrint = "测试打印";

// Page 3, right: the shop's options. Each is a hidden check box that holds it, the switch the
// cashier clicks over it, and its caption.
inline constexpr const char* kHotKeys = "short_key";
// Every option here keeps one pattern. The switch is the box's name with btn_ in front, and the
// caption is the box's name with 标签_ in front: short_key gives btn_short_key and 标签_short_key.
inline constexpr const char* kHotKeysSwitch = "btn_short_key";
inline constexpr const char* kHotKeysCaption = "标签_short_key";
inline constexpr const char* kPrintReceipts = "print_ok";
inline constexpr const char* kPrintReceiptsSwitch = "btn_print_ok";
inline constexpr const char* kPrintReceiptsCaption = "标签_print_ok";
inline constexpr const char* kPrintQrCode = "print_ok_sm";
inline constexpr const char* kPrintQrCodeSwitch = "btn_print_ok_sm";
inline constexpr const char* kPrintQrCodeCaption = "标签_print_ok_sm";
inline constexpr const char* kQrCodeToPosDisplay = "print_ok_sp";
inline constexpr const char* kQrCodeToPosDisplaySwitch = "btn_print_ok_sp";
inline constexpr const char* kQrCodeToPosDisplayCaption = "标签_print_ok_sp";
inline constexpr const char* kTypedCodes = "text_in";
inline constexpr const char* kTypedCodesSwitch = "btn_text_in";
inline constexpr const char* kTypedCodesCaption = "标签_text_in";
inline constexpr const char* kAnnounceAmounts = "sys_sound";
inline constexpr const char* kAnnounceAmountsSwitch = "btn_sys_sound";
inline constexpr const char* kAnnounceAmountsCaption = "标签_sys_sound";
inline constexpr const char* kMaleVoice = "man_voice";
inline constexpr const char* kMaleVoiceSwitch = "btn_man_voice";
inline constexpr const char* kMaleVoiceCaption = "标签_man_voice";
inline constexpr const char* kManyInstances = "app_runs";
inline constexpr const char* kManyInstancesSwitch = "btn_app_runs";
inline constexpr const char* kManyInstancesCaption = "标签_app_runs";
inline constexpr const char* kLocalBill = "local_bill";
inline constexpr const char* kLocalBillSwitch = "btn_local_bill";
inline constexpr const char* kLocalBillCaption = "标签_local_bill";
inline constexpr const char* kAutoReconcile = "auto_recon";
inline constexpr const char* kAutoReconcileSwitch = "btn_auto_recon";
inline constexpr const char* kAutoReconcileCaption = "标签_auto_recon";
inline constexpr const char* kSaveSettings = "保存设置";
inline constexpr const char* kNoticeBrowser = "超文本浏览框1";

// Page 4: the feedback board.
inline constexpr const char* kGuestbookList = "超级列表框1";
inline constexpr const char* kGuestbookMessage = "编辑框_留言内容";
inline constexpr const char* kShowAllMessages = "查看全部留言";
inline constexpr const char* kShowMyMessages = "查看我的留言";
inline constexpr const char* kMessageCountCaption = "标签_留言数量";
// The box beside kMessageCountCaption, named as that caption with 编辑框_ in place of 标签_.
inline constexpr const char* kMessageCount = "编辑框_留言数量";
inline constexpr const char* kGuestbookCaptcha = "编辑框_留言验证码";
// Numbered 图片框2. On this window the bare 图片框0 and 图片框1 belong to the WeChat page, and the other
// pages prefix their pictures.
inline constexpr const char* kGuestbookCaptchaPicture = "图片框2";
inline constexpr const char* kSubmitMessage = "我要提交留言";

// Under the pages, and the controls nobody sees.
inline constexpr const char* kNoticeLine = "透明标签_公告";
inline constexpr const char* kHotKeyReceiver = "热键标签";
// The list that carries a statement into a workbook.
inline constexpr const char* kStatementList = "超级列表框_dzd";
// Has the same role name as names::login::kNoticeTimer but a different value. The two belong to
// different windows.
inline constexpr const char* kNoticeTimer = "时钟_公告";
inline constexpr const char* kAccessTokenTimer = "时钟_access_token";
inline constexpr const char* kTrayMenu = "菜单";

}  // namespace corvanta::names::cashier
