/*
 * Declares one accessor per window definition, and the picture sets that several windows share.
 * Each accessor returns a reference; the accessors shown build their definition once in a
 * function-local static, so the reference stays valid for the rest of the program.
 */
#pragma once
// The window definitions of Corvanta: names, kinds, geometry, pictures, input modes and limits.
#include "platform/ui/form.h"

namespace corvanta::forms {

const FormDef& login_window();
const FormDef& status_window();
const FormDef& updater_window();
const FormDef& message_box_window();
const FormDef& drawing_board_window();
const FormDef& cashier_window();
const FormDef& export_progress_window();
const FormDef& user_info_window();
const FormDef& permission_window();
const FormDef& parameter_window();
const FormDef& customer_qr_window();
const FormDef& export_progress_window();
const FormDef& red_envelope_window();
const FormDef& reconciliation_window();
const FormDef& day_report_window();

/// Picture file names shared by several windows.
namespace pictures {
// Each Pictures set lists the normal, hover and pressed file names, with the fourth entry left
// empty.
inline const Pictures kClose{"close_normal.png", "close_hover.png", "close_pressed.png", ""};
inline const Pictures kTab{"tab_normal.png", "tab_hover.png", "tab_pressed.png", ""};
inline const Pictures kTabSelected{"tab_selected_normal.png", "tab_selected_hover.png",
                                   "tab_selected_pressed.png", ""};
inline const Pictures kActionButton{"button_normal.png", "button_hover.png", "button_pressed.png",
                                    ""};
// The field label pictures are single file names, not Pictures sets: one for normal and one for
// focus.
inline constexpr const char* kFieldLabel = "field_label_normal.png";
inline constexpr const char* kFieldLabelFocus = "field_label_focus.png";
}  // namespace pictures

}  // namespace corvanta::forms
