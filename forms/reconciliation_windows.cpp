// The reconciliation's list (one line per difference, the columns of the exported workbook) and
// the end-of-day report shown before it prints: white like the cashier window's pages, with its
// teal buttons.
#include "forms/form_builder.h"
#include "forms/forms.h"
#include "names/reconciliation_window.h"

namespace corvanta::forms {
namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kGreyText = 0x606060;

ControlDef teal_button(const char* name, int left, int top, const char* caption) {
    // Drawn at the size it is shown, as the cashier window's.
    ControlDef c = with_pictures(
        control(ControlKind::PictureButton, name, left, top, 96, 24, caption),
        {"button_96x24_normal.png", "button_96x24_hover.png", "button_96x24_pressed.png", ""});
    c.text_colour = kWhite;
    return c;
}

}  // namespace

const FormDef& reconciliation_window() {
    static const FormDef def = [] {
        namespace n = names::reconciliation;
        FormDef f;
        f.name = n::kWindow;
        f.title = "对账结果";
        f.width = 1000;  // within a screen 1024 pixels wide
        f.height = 460;
        f.back_colour = kWhite;
        // Columns wide enough for the providers' 28-digit numbers, the shop's longest order
        // numbers, nine-digit amounts and the notes: wider together than the window, so the list
        // scrolls sideways rather than cut a number. The row numbers of the book go to the workbook
        // only.
        ControlDef list = control(ControlKind::ListView, n::kList, 12, 38, 976, 370);
        list.items = {"渠道",     "差异",     "订单号",   "交易号", "账本金额",
                      "平台金额", "账本状态", "平台状态", "说明"};
        list.column_widths = {52, 150, 312, 232, 104, 104, 60, 118, 120};
        f.controls = {
            coloured(control(ControlKind::Label, n::kSummary, 12, 10, 976, 20), kGreyText),
            list,
            coloured(control(ControlKind::Label, n::kExportPath, 12, 418, 856, 24), kGreyText),
            teal_button(n::kClose, 892, 418, "关闭"),
        };
        return f;
    }();
    return def;
}

const FormDef& day_report_window() {
    static const FormDef def = [] {
        namespace n = names::day_report;
        FormDef f;
        f.name = n::kWindow;
        f.title = "日结报表";
        f.width = 420;
        f.height = 560;
        f.back_colour = kWhite;
        ControlDef text = edit_box(n::kText, 12, 12, 396, 496);
        text.multiline = true;
        text.text_colour = 0x303030;  // read as it prints; the window takes no typing into it
        f.controls = {text, teal_button(n::kPrint, 206, 522, "打印"),
                      teal_button(n::kClose, 312, 522, "关闭")};
        return f;
    }();
    return def;
}

}  // namespace corvanta::forms
