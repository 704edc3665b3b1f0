#pragma once
// The native side of one model window: a frame with a native control (or a drawn view) per model
// control. Every model change arrives through WindowPeer and is shown; native input goes back into
// the model through the same calls the headless driver uses, so both runtimes share the semantics.
#include <wx/frame.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/form.h"

namespace corvanta::wx {

class Core;
class KeySink;
class RootView;
class WindowMirror;

struct ControlView {
    Control* model = nullptr;
    wxWindow* native = nullptr;  // none for timers and menus
    bool drawn = false;          // native is a DrawnControl
    // What a list view shows, to change only what changed.
    std::vector<std::vector<std::string>> rows_shown;
    unsigned web_generation = 0;  // the latest page load of a web browser
    // A list's alternating row colours, from its background picture.
    bool striped = false;
    wxColour stripe_first, stripe_second;
};

class FormFrame : public wxFrame {
  public:
    FormFrame(WindowMirror* mirror, const wxString& title, long style);
    ~FormFrame() override;
    void forget_mirror() { mirror_ = nullptr; }

  private:
    WindowMirror* mirror_;
};

class WindowMirror : public WindowPeer {
  public:
    WindowMirror(Core& core, Window& window, Window* owner);
    ~WindowMirror() override;

    // WindowPeer
    void control_changed(Control& control, Property what) override;
    void window_changed(Property what) override;

    Core& core() { return core_; }
    Window& window() { return window_; }
    FormFrame* frame() const { return frame_; }
    RootView* root() const { return root_; }
    ControlView* view_of(const Control& c) const;

    /// Shows the frame when the model says it is visible (after the created event).
    void show_if_visible();
    void set_modal(bool modal);
    /// No modal window holds this one off any longer: a focus change kept back meanwhile is shown.
    void unblocked();
    /// The window closed: hide it, stop mirroring and taking input.
    void detach();
    bool detached() const { return detached_; }
    /// Destroys the native frame (when no handler of it can be running).
    void destroy_native();
    bool destroy_requested() const { return destroy_requested_; }
    bool native_gone() const { return frame_ == nullptr; }
    void frame_destroyed() {
        frame_ = nullptr;
        root_ = nullptr;
        key_sink_ = nullptr;
    }

    /// A key press the program makes (Runtime::queue_key_press): typed at the next turn of the
    /// loop, unless the window has closed by then or `still_due` says it is no longer wanted.
    void queue_key_press(int key_code, std::function<bool()> still_due);

    // --- input from drawn views -------------------------------------------------------------
    void mouse_down(ControlView& cv, int button, wxPoint at);
    void clicked(ControlView& cv);
    /// Whether a press on this drawn control may move the (frameless) window instead.
    bool drags_window(const ControlView& cv) const;
    /// Whether a press on this control does nothing but what one on the window's back does
    /// (nothing, or moving a frameless window).
    bool mouse_inert(const ControlView& cv) const;

  private:
    ControlView& create(Control& c);
    wxWindow* container_for(const Control& c);
    wxWindow* make_native(ControlView& cv, wxWindow* parent);
    void bind_common(ControlView& cv);

    void apply_all(ControlView& cv);
    void apply_text(ControlView& cv);
    void apply_geometry(ControlView& cv);
    /// The container's size changed: its drawn controls show the part of them it shows now.
    void place_drawn_controls_in(wxWindow* container);
    /// Where a drawn control at `rect` of its container shows: a see-through label's line wider
    /// than the label takes the room beside it that nothing else takes.
    wxRect room_for_caption(const Control& c, const wxRect& rect) const;
    void apply_visible(ControlView& cv);
    void apply_enabled(ControlView& cv);
    void apply_checked(ControlView& cv);
    void apply_value(ControlView& cv);
    void apply_items(ControlView& cv);
    void apply_rows(ControlView& cv);
    void apply_colours(ControlView& cv);
    void apply_font(ControlView& cv);
    void apply_window_geometry();
    void apply_state();
    /// A list's stripe: the two row colours read from its background picture.
    void apply_background(ControlView& cv);
    void colour_rows(ControlView& cv, std::size_t from);
    void load_page(ControlView& cv);
    bool native_visible(const Control& c) const;

    // Keys: the window's preview and the control's key-down handler see every key; edit boxes then
    // apply their input rules to characters before the native box takes them.
    //
    // One press as the toolkit reported it: the press (its time, key and modifiers, as the X server
    // gave them) and the windows it may still be reported from on its way up, the one it reached
    // first and its containers up to the frame (compared by address only: some may be gone by the
    // next report).
    struct PressReport {
        std::uint32_t time = 0, keyval = 0, keycode = 0;
        int modifiers = 0;
        std::vector<const wxWindow*> way_up;
    };
    /// Whether `e` reports again the press `last` holds, from a container of the window that press
    /// reached first; otherwise `e` is a press of its own and `last` holds it from now on.
    static bool reported_before(const wxKeyEvent& e, std::optional<PressReport>& last);
    void on_char_hook(wxKeyEvent& e);
    void on_char(ControlView* cv, wxKeyEvent& e);
    bool key_down_swallowed(Control* c, const KeyEvent& k);
    /// A queued key press reaches the focused control as a typed one would.
    void type_queued_key(int key_code);
    void move_focus_by_tab(bool forward);

    void on_native_focus(ControlView* cv);
    void sync_focus();
    /// Redraws the focus mark of drawn boxes that gained or lost the focus.
    void refresh_focus_marks();
    void sync_focus_later();
    void on_close(wxCloseEvent& e);
    void on_move(wxMoveEvent& e);
    bool takes_input(const Control& c) const;

    Core& core_;
    Window& window_;
    FormFrame* frame_ = nullptr;
    RootView* root_ = nullptr;
    KeySink* key_sink_ = nullptr;
    std::unordered_map<const Control*, std::unique_ptr<ControlView>> views_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool detached_ = false;
    bool destroy_requested_ = false;
    bool modal_ = false;
    bool in_native_focus_ = false;
    bool focus_after_native_ = false;  // the model's focus moved inside the toolkit's focus change
    bool focus_held_ = false;  // the model's focus moved while a modal window held this one off
    bool applying_geometry_ = false;
    wxPoint last_applied_position_{-100000, -100000};
    std::int64_t last_applied_ms_ = -1000000;
    std::optional<bool> expected_minimised_;  // the state last asked of the toolkit, until reported
    std::int64_t expected_since_ms_ = 0;
    bool reporting_state_ = false;  // the model is told of a state the window has
    bool shown_before_ = false;     // a later showing follows a hiding
    Control* marked_focus_ = nullptr;
    bool key_pending_ = false;
    KeyEvent pending_key_;
    std::optional<PressReport> hook_report_, char_report_;
};

}  // namespace corvanta::wx
