// The real-window runtime against an X server: controls mirror the model, native input reaches the
// model with its rules, waits nest, work crosses threads, modal windows block, system hot keys and
// the tray icon reach their windows, copies reach the desktop's clipboard, and a picture of a
// window is kept for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/encoding.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "names/red_envelope_window.h"
#include "platform/services/clipboard.h"
#include "platform/services/files.h"
#include "platform/ui/runtime.h"
#include "platform/wx/wx_testing.h"
#include "sandbox/http_server.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

namespace probe = wx_testing;
namespace fs = std::filesystem;

// The names of the test windows' controls, used where a form is defined and where its controls are
// looked up. (The bill list of the emoji test is the cashier window's own.)
constexpr const char* kTabs = "tabs";
constexpr const char* kNameBox = "name";
constexpr const char* kRemember = "remember";
constexpr const char* kGo = "go";
constexpr const char* kGroup = "group";
constexpr const char* kFirstRadio = "r1";
constexpr const char* kSecondRadio = "r2";
constexpr const char* kShape = "shape";
constexpr const char* kPicture = "pic";
constexpr const char* kTitle = "title";
constexpr const char* kNote = "note";
constexpr const char* kKindCombo = "kind";
constexpr const char* kProgressBar = "bar";
constexpr const char* kDay = "day";
constexpr const char* kPictureButton = "pb";
constexpr const char* kList = "list";
constexpr const char* kClock = "clock";
constexpr const char* kMenu = "menu";
constexpr const char* kBoard = "board";
constexpr const char* kBox = "box";
constexpr const char* kOk = "ok";
constexpr const char* kClose = "close";
constexpr const char* kFirst = "first";
constexpr const char* kSecond = "second";
constexpr const char* kBye = "bye";
constexpr const char* kCaption = "caption";
constexpr const char* kButton = "b";
constexpr const char* kAmount = "amount";
constexpr const char* kCode = "code";
constexpr const char* kMemo = "memo";
constexpr const char* kPasswordBox = "pw";
constexpr const char* kHeading = "heading";
constexpr const char* kBrowser = "browser";
constexpr const char* kLink = "link";
constexpr const char* kCheck = "check";
constexpr const char* kRadioA = "a";
constexpr const char* kRadioB = "b";
constexpr const char* kReceiver = "receiver";
constexpr const char* kModePicture = "mode_bq";
constexpr const char* kMode = "mode";
constexpr const char* kOtherMode = "other";
constexpr const char* kFarPicture = "far";
constexpr const char* kField = "field";
constexpr const char* kAccount = "account";
constexpr const char* kPassword = "password";
constexpr const char* kMissingPicture = "missing";
constexpr const char* kMessage = "message";
constexpr const char* kBorder = "border";
constexpr const char* kText = "text";
constexpr const char* kConfirm = "confirm";
constexpr const char* kClosingWindow = "Closing";

// Small PNG pictures the test windows carry (solid colours, a gradient, a checker board).
const unsigned char kSolidBlue[] = {
    137, 80, 78,  71,  13,  10,  26,  10,  0,  0,   0,   13, 73,  72,  68,  82, 0,  0,  0,
    8,   0,  0,   0,   8,   8,   6,   0,   0,  0,   196, 15, 190, 139, 0,   0,  0,  18, 73,
    68,  65, 84,  120, 218, 99,  208, 136, 58, 241, 31,  31, 102, 24,  25,  10, 0,  16, 13,
    146, 65, 113, 168, 96,  234, 0,   0,   0,  0,   73,  69, 78,  68,  174, 66, 96, 130};
const unsigned char kSolidGreen[] = {
    137, 80, 78,  71,  13,  10, 26,  10, 0,   0,   0,   13, 73,  72,  68,  82, 0,  0,   0,
    8,   0,  0,   0,   8,   8,  6,   0,  0,   0,   196, 15, 190, 139, 0,   0,  0,  18,  73,
    68,  65, 84,  120, 218, 99, 208, 88, 101, 243, 31,  31, 102, 24,  25,  10, 0,  111, 21,
    131, 65, 101, 161, 89,  92, 0,   0,  0,   0,   73,  69, 78,  68,  174, 66, 96, 130};
const unsigned char kSolidDark[] = {
    137, 80,  78,  71,  13,  10,  26,  10,  0,   0,   0,   13, 73,  72,  68,  82, 0,  0,  0,
    8,   0,   0,   0,   8,   8,   6,   0,   0,   0,   196, 15, 190, 139, 0,   0,  0,  18, 73,
    68,  65,  84,  120, 218, 99,  144, 147, 179, 249, 143, 15, 51,  140, 12,  5,  0,  2,  184,
    93,  193, 130, 115, 97,  107, 0,   0,   0,   0,   73,  69, 78,  68,  174, 66, 96, 130};
const unsigned char kSolidGrey[] = {
    137, 80,  78,  71,  13,  10,  26,  10,  0,  0,   0,   13,  73,  72,  68,  82,  0,  0,  0,
    8,   0,   0,   0,   8,   8,   6,   0,   0,  0,   196, 15,  190, 139, 0,   0,   0,  19, 73,
    68,  65,  84,  120, 218, 99,  88,  176, 96, 193, 127, 124, 152, 97,  100, 40,  0,  0,  161,
    234, 183, 193, 3,   133, 234, 228, 0,   0,  0,   0,   73,  69,  78,  68,  174, 66, 96, 130};
const unsigned char kGradient[] = {
    137, 80,  78,  71,  13,  10,  26,  10,  0,   0,   0,   13,  73,  72,  68,  82,  0,   0,
    0,   16,  0,   0,   0,   16,  8,   6,   0,   0,   0,   31,  243, 255, 97,  0,   0,   0,
    97,  73,  68,  65,  84,  120, 218, 165, 195, 49,  14,  68,  0,   0,   4,   192, 253, 255,
    83,  20,  10,  133, 66,  161, 80,  40,  36,  200, 17,  4,   65,  144, 35,  226, 7,   219,
    172, 71,  236, 36,  131, 235, 165, 156, 56,  30,  202, 137, 245, 166, 156, 152, 254, 148,
    19,  253, 73,  57,  209, 236, 148, 19,  213, 70,  57,  81,  44,  148, 19,  249, 76,  57,
    145, 141, 148, 19,  233, 64,  57,  145, 116, 148, 19,  113, 75,  57,  17,  253, 40,  39,
    194, 154, 114, 34,  40,  41,  231, 7,   90,  9,   157, 46,  222, 96,  218, 92,  0,   0,
    0,   0,   73,  69,  78,  68,  174, 66,  96,  130};
const unsigned char kChecker[] = {
    137, 80,  78, 71, 13, 10,  26,  10, 0,   0,   0,   13,  73,  72,  68,  82,  0,   0,
    0,   8,   0,  0,  0,  8,   8,   6,  0,   0,   0,   196, 15,  190, 139, 0,   0,   0,
    32,  73,  68, 65, 84, 120, 218, 99, 248, 117, 199, 230, 63,  8,   223, 177, 129, 96,
    116, 62,  3,  65, 5,  184, 36,  96, 124, 194, 10,  6,   129, 27,  0,   250, 176, 172,
    129, 235, 88, 74, 48, 0,   0,   0,  0,   73,  69,  78,  68,  174, 66,  96,  130};

template <std::size_t N>
void write_picture(const fs::path& folder, const char* name, const unsigned char (&bytes)[N]) {
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), N);
}

// The program folder of the tests, with its "pictures" beside it.
fs::path make_program_folder() {
    fs::path folder =
        fs::temp_directory_path() / ("wx_runtime_tests_" + std::to_string(::getpid()));
    fs::create_directories(folder / "pictures");
    write_picture(folder / "pictures", "blue.png", kSolidBlue);
    write_picture(folder / "pictures", "green.png", kSolidGreen);
    write_picture(folder / "pictures", "dark.png", kSolidDark);
    write_picture(folder / "pictures", "grey.png", kSolidGrey);
    write_picture(folder / "pictures", "gradient.png", kGradient);
    write_picture(folder / "pictures", "checker.png", kChecker);
    std::ofstream(folder / "pictures" / "broken.png") << "not a picture";
    return folder;
}

ControlDef control(ControlKind kind, std::string name, int left, int top, int width, int height,
                   std::string text = {}) {
    ControlDef c;
    c.kind = kind;
    c.name = std::move(name);
    c.left = left, c.top = top, c.width = width, c.height = height;
    c.text = std::move(text);
    return c;
}

ControlDef inside(ControlDef c, std::string parent, int page = -1) {
    c.parent = std::move(parent);
    c.page = page;
    return c;
}

ControlDef edit(std::string name, int left, int top, InputMode mode, int max_length = 0) {
    ControlDef c = control(ControlKind::EditBox, std::move(name), left, top, 160, 26);
    c.input_mode = mode;
    c.max_length = max_length;
    return c;
}

FormDef form(std::string name, int width, int height, std::vector<ControlDef> controls) {
    FormDef f;
    f.name = std::move(name);
    f.title = f.name;
    f.width = width;
    f.height = height;
    f.controls = std::move(controls);
    return f;
}

const Pictures kSkin{"blue.png", "green.png", "dark.png", "grey.png"};

class WxRuntimeTest : public ::testing::Test {
  protected:
    void TearDown() override { probe::close_all_windows(); }

    Window& show(const FormDef& def, const std::function<void(Window&)>& attach = {}) {
        Window& w = rt.load_window(def, WindowLoad::Modeless, nullptr, attach);
        rt.wait_processing_events(150);
        return w;
    }

    // Handles events until `done` holds or `ms` have passed.
    bool wait_until(const std::function<bool()>& done, int ms = 3000) {
        const std::int64_t end = rt.steady_ms() + ms;
        while (!done() && rt.steady_ms() < end) rt.wait_processing_events(10);
        return done();
    }

    // Gives the window the keyboard; the X server needs a moment.
    void activate(Window& w) {
        probe::activate(w);
        rt.wait_processing_events(200);
    }

    WxRuntime& rt = probe::runtime();
};

// ---------------------------------------------------------------------------------------------

FormDef showcase() {
    ControlDef tabs = control(ControlKind::TabControl, kTabs, 10, 60, 300, 200);
    tabs.items = {"甲页", "乙页"};
    ControlDef r1 =
        inside(control(ControlKind::RadioBox, kFirstRadio, 10, 24, 80, 22, "甲"), kGroup);
    r1.value = 1;
    r1.checked = true;
    ControlDef r2 =
        inside(control(ControlKind::RadioBox, kSecondRadio, 10, 52, 80, 22, "乙"), kGroup);
    r2.value = 1;
    ControlDef combo = control(ControlKind::ComboBox, kKindCombo, 10, 270, 150, 28);
    combo.items = {"一", "二", "三"};
    combo.value = 1;
    ControlDef bar = control(ControlKind::ProgressBar, kProgressBar, 170, 270, 150, 20);
    bar.value = 30;
    ControlDef button =
        control(ControlKind::PictureButton, kPictureButton, 10, 310, 100, 30, "按钮");
    button.pictures = kSkin;
    ControlDef list = control(ControlKind::ListView, kList, 120, 305, 390, 90);
    list.items = {"单号", "金额"};
    list.column_widths = {200, 100};
    ControlDef menu = control(ControlKind::Menu, kMenu, 0, 0, 0, 0);
    menu.items = {"复制", "删除"};
    ControlDef picture = inside(control(ControlKind::PictureBox, kPicture, 5, 5, 40, 40), kShape);
    picture.pictures.normal = "checker.png";
    return form(
        "Showcase", 520, 400,
        {
            tabs,
            inside(control(ControlKind::EditBox, kNameBox, 10, 10, 150, 26, "张三"), kTabs, 0),
            inside(control(ControlKind::CheckBox, kRemember, 10, 44, 120, 22, "记住"), kTabs, 0),
            inside(control(ControlKind::Button, kGo, 10, 10, 80, 30, "确定"), kTabs, 1),
            control(ControlKind::GroupBox, kGroup, 320, 60, 190, 120, "选项"),
            r1,
            r2,
            control(ControlKind::ShapeBox, kShape, 320, 190, 190, 70),
            picture,
            control(ControlKind::Label, kTitle, 10, 10, 300, 24, "标题"),
            control(ControlKind::TransparentLabel, kNote, 10, 35, 300, 20, "说明"),
            combo,
            bar,
            control(ControlKind::DateBox, kDay, 330, 268, 180, 30, "2024-03-05"),
            button,
            list,
            control(ControlKind::Timer, kClock, 0, 0, 0, 0),
            menu,
            control(ControlKind::DrawingBoard, kBoard, 470, 10, 40, 40),
        });
}

TEST_F(WxRuntimeTest, ControlsAreBuiltInTheirContainersFromTheModel) {
    Window& w = show(showcase());

    EXPECT_FALSE(probe::inspect(w[kClock]).exists);
    EXPECT_FALSE(probe::inspect(w[kMenu]).exists);

    const auto name = probe::inspect(w[kNameBox]);
    EXPECT_EQ(name.container, kTabs);
    EXPECT_EQ(name.left, 10);
    EXPECT_EQ(name.top, 10);
    EXPECT_EQ(name.text, "张三");
    EXPECT_TRUE(name.shown);
    EXPECT_EQ(name.font_points, 9);
    // The tab control shows the controls of its current page only.
    EXPECT_EQ(probe::inspect(w[kGo]).container, kTabs);
    EXPECT_FALSE(probe::inspect(w[kGo]).shown);

    EXPECT_EQ(probe::inspect(w[kFirstRadio]).container, kGroup);
    EXPECT_TRUE(probe::inspect(w[kFirstRadio]).checked);
    EXPECT_FALSE(probe::inspect(w[kSecondRadio]).checked);
    EXPECT_EQ(probe::inspect(w[kPicture]).container, kShape);
    EXPECT_EQ(probe::inspect(w[kPicture]).picture, "checker.png");
    EXPECT_EQ(probe::inspect(w[kTitle]).container, "");

    const auto combo = probe::inspect(w[kKindCombo]);
    EXPECT_EQ(combo.items, (std::vector<std::string>{"一", "二", "三"}));
    EXPECT_EQ(combo.value, 1);
    EXPECT_EQ(probe::inspect(w[kProgressBar]).value, 30);
    EXPECT_EQ(probe::inspect(w[kDay]).text, "2024-03-05");
    EXPECT_EQ(probe::inspect(w[kList]).items, (std::vector<std::string>{"单号", "金额"}));
    EXPECT_EQ(probe::inspect(w[kPictureButton]).picture, "blue.png");

    const auto frame = probe::inspect(w);
    EXPECT_TRUE(frame.shown);
    EXPECT_EQ(frame.title, "Showcase");
    EXPECT_EQ(frame.width, 520);
    EXPECT_EQ(frame.height, 400);
    // A window the program has not placed opens centred, and the model knows where.
    EXPECT_EQ(frame.left, w.left());
    EXPECT_EQ(frame.top, w.top());
    EXPECT_NEAR(w.left() + 260, rt.screen_width() / 2, 20);
}

TEST_F(WxRuntimeTest, EveryModelChangeIsShown) {
    Window& w = show(showcase());
    auto now = [&](const char* name) {
        rt.do_events();
        return probe::inspect(w[name]);
    };

    w[kTabs].set_value(1);
    EXPECT_FALSE(now(kNameBox).shown);
    EXPECT_TRUE(now(kGo).shown);

    w[kNameBox].set_text("李四");
    EXPECT_EQ(now(kNameBox).text, "李四");
    w[kNameBox].move(20, 12, 170, 28);
    EXPECT_EQ(now(kNameBox).left, 20);
    EXPECT_EQ(now(kNameBox).top, 12);
    EXPECT_EQ(now(kNameBox).width, 170);
    EXPECT_EQ(now(kNameBox).height, 28);
    w[kNameBox].set_colours(kNoColour, 0x0000FF);
    EXPECT_EQ(now(kNameBox).back_colour, 0x0000FFu);
    w[kNameBox].set_font(14, true);
    EXPECT_EQ(now(kNameBox).font_points, 14);
    EXPECT_TRUE(now(kNameBox).bold);

    w[kRemember].set_checked(true);
    EXPECT_TRUE(now(kRemember).checked);
    w[kSecondRadio].set_checked(true);
    w[kFirstRadio].set_checked(false);
    EXPECT_TRUE(now(kSecondRadio).checked);
    EXPECT_FALSE(now(kFirstRadio).checked);

    w[kKindCombo].set_items({"x", "y"});
    w[kKindCombo].set_value(0);
    EXPECT_EQ(now(kKindCombo).items, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(now(kKindCombo).value, 0);
    w[kKindCombo].set_value(5);  // no such item: nothing chosen
    EXPECT_EQ(now(kKindCombo).value, -1);

    w[kProgressBar].set_value(75);
    EXPECT_EQ(now(kProgressBar).value, 75);
    w[kDay].set_text("2023-12-31");
    EXPECT_EQ(now(kDay).text, "2023-12-31");

    Control& list = w[kList];
    list.add_row({"A1", "1.5"});
    list.add_row({"A2", "2"});
    list.set_cell(0, 1, "9");
    EXPECT_EQ(now(kList).rows, (std::vector<std::vector<std::string>>{{"A1", "9"}, {"A2", "2"}}));
    // Row positions as the list lays them out: from the top of the rows under the header, one row
    // height apart, each row ending where the next begins.
    const int first = rt.list_row_top(list, 0), second = rt.list_row_top(list, 1);
    EXPECT_EQ(first, 0);
    EXPECT_GT(second - first, 10);
    EXPECT_EQ(rt.list_row_bottom(list, 0), second);
    EXPECT_EQ(rt.list_row_bottom(list, 1), second + (second - first));
    EXPECT_EQ(rt.list_row_top(list, 2), 0);
    EXPECT_EQ(rt.list_row_bottom(list, 2), 0);
    list.clear_rows();
    EXPECT_TRUE(now(kList).rows.empty());

    w[kGo].set_enabled(false);
    EXPECT_FALSE(now(kGo).enabled);
    w[kPictureButton].set_pictures({"green.png", "", "", "grey.png"});
    EXPECT_EQ(now(kPictureButton).picture, "green.png");
    w[kPictureButton].set_enabled(false);
    EXPECT_EQ(now(kPictureButton).picture, "grey.png");
    w[kNote].set_visible(false);
    EXPECT_FALSE(now(kNote).shown);
    w[kShape].set_visible(false);
    EXPECT_FALSE(now(kPicture).shown);  // inside a hidden container

    w.set_title("新标题");
    w.move(50, 60, 540, 420);
    rt.wait_processing_events(100);
    auto frame = probe::inspect(w);
    EXPECT_EQ(frame.title, "新标题");
    EXPECT_EQ(frame.left, 50);
    EXPECT_EQ(frame.top, 60);
    EXPECT_EQ(frame.width, 540);
    EXPECT_EQ(frame.height, 420);
    w.set_visible(false);
    EXPECT_FALSE(probe::inspect(w).shown);
}

// ---------------------------------------------------------------------------------------------

TEST_F(WxRuntimeTest, AWaitInsideATimerTickNestsInsideTheOuterWait) {
    std::vector<std::string> order;
    std::int64_t inner_took = -1;
    int ticks = 0, reentered = 0, other_ticks_during_inner = 0;
    bool in_inner = false;
    const int id = rt.start_timer(50, [&] {
        ++ticks;
        if (in_inner) ++reentered;  // a timer still inside its tick must not tick again
        if (ticks != 1) return;
        in_inner = true;
        const std::int64_t start = rt.steady_ms();
        rt.wait_processing_events(300);
        inner_took = rt.steady_ms() - start;
        in_inner = false;
        order.push_back("inner");
    });
    const int other = rt.start_timer(40, [&] { other_ticks_during_inner += in_inner ? 1 : 0; });

    const std::int64_t start = rt.steady_ms();
    rt.wait_processing_events(800);
    const std::int64_t outer_took = rt.steady_ms() - start;
    order.push_back("outer");
    rt.stop_timer(id);
    rt.stop_timer(other);

    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_GE(inner_took, 300);
    EXPECT_LT(inner_took, 450);
    EXPECT_GE(outer_took, 800);
    EXPECT_LT(outer_took, 1000);
    EXPECT_EQ(reentered, 0);
    EXPECT_GE(other_ticks_during_inner, 3);  // other timers tick inside the nested wait
    EXPECT_GE(ticks, 5);                     // and this one ticks again once its tick returned
}

TEST_F(WxRuntimeTest, TimerControlsTickWhileTheirIntervalIsSetAndEnabled) {
    int ticks = 0;
    Window& w = show(form("Clock", 200, 100, {control(ControlKind::Timer, kClock, 0, 0, 0, 0)}),
                     [&](Window& win) { win[kClock].on_tick = [&] { ++ticks; }; });
    Control& clock = w[kClock];
    rt.wait_processing_events(200);
    EXPECT_EQ(ticks, 0);

    clock.set_interval(30);
    rt.wait_processing_events(300);
    EXPECT_GE(ticks, 5);

    clock.set_enabled(false);
    int frozen = ticks;
    rt.wait_processing_events(150);
    EXPECT_EQ(ticks, frozen);

    clock.set_enabled(true);
    rt.wait_processing_events(150);
    EXPECT_GT(ticks, frozen);

    w.close();
    frozen = ticks;
    rt.wait_processing_events(150);
    EXPECT_EQ(ticks, frozen);  // a closed window's timers stop
}

TEST_F(WxRuntimeTest, DoEventsRunsPendingWorkAndMayNest) {
    std::vector<int> ran;
    rt.post_to_ui([&] {
        ran.push_back(1);
        rt.post_to_ui([&] { ran.push_back(3); });
        rt.do_events();  // nested inside posted work
        ran.push_back(2);
    });
    rt.do_events();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 2}));
}

// ---------------------------------------------------------------------------------------------

TEST_F(WxRuntimeTest, WorkFromOtherThreadsRunsOnTheUiThread) {
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ran_on;
    bool reported_ui = false;
    std::string error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        rt.call_on_ui([&] {
            ran_on = std::this_thread::get_id();
            reported_ui = rt.on_ui_thread();
        });
        try {
            rt.call_on_ui([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        done = true;
    });
    EXPECT_TRUE(wait_until([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ran_on, ui);
    EXPECT_TRUE(reported_ui);
    EXPECT_EQ(error, "refused");  // the work's exception reaches the waiting thread

    std::atomic<bool> off_ui{false}, finished{false};
    std::atomic<std::int64_t> slept{-1};
    rt.run_in_background(
        [] { throw std::runtime_error("a background fault is reported, not fatal"); });
    rt.run_in_background([&] {
        off_ui = !rt.on_ui_thread();
        const std::int64_t start = rt.steady_ms();
        rt.wait_processing_events(100);  // a plain sleep away from the UI thread
        slept = rt.steady_ms() - start;
        finished = true;
    });
    EXPECT_TRUE(wait_until([&] { return finished.load(); }));
    EXPECT_TRUE(off_ui);
    EXPECT_GE(slept, 100);
}

// Work handed over from other threads runs in the order it came, and work that waits in a nested
// loop (a modal window, a wait) does not hold back what is handed over meanwhile.
TEST_F(WxRuntimeTest, PostedWorkRunsInOrderAlsoInsideTheNestedLoopOfEarlierWork) {
    std::vector<int> ran;
    std::atomic<bool> first_waits{false}, posted_meanwhile{false};
    std::thread worker([&] {
        rt.post_to_ui([&] {
            ran.push_back(0);
            first_waits = true;
            wait_until([&] { return ran.size() == 51; });
            ran.push_back(51);
        });
        while (!first_waits) std::this_thread::yield();
        for (int i = 1; i <= 50; ++i) rt.post_to_ui([&ran, i] { ran.push_back(i); });
        posted_meanwhile = true;
    });
    EXPECT_TRUE(wait_until([&] { return ran.size() == 52; }));
    worker.join();
    ASSERT_TRUE(posted_meanwhile);
    std::vector<int> expected(52);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
}

TEST_F(WxRuntimeTest, ModelChangesFromAnotherThreadAreShownFromTheUiThread) {
    Window& w =
        show(form("Remote", 300, 120, {control(ControlKind::EditBox, kBox, 10, 10, 200, 26)}));
    std::thread worker([&] { w[kBox].set_text("from a worker"); });
    worker.join();
    EXPECT_TRUE(wait_until([&] { return probe::inspect(w[kBox]).text == "from a worker"; }));
}

// ---------------------------------------------------------------------------------------------

TEST_F(WxRuntimeTest, AModalWindowBlocksTheOthersAndReturnsWhenClosed) {
    int main_clicks = 0;
    Window& main =
        show(form("Main", 320, 200, {control(ControlKind::Button, kOk, 10, 10, 100, 30, "好")}),
             [&](Window& w) { w[kOk].on_click = [&] { ++main_clicks; }; });
    activate(main);
    probe::click(main[kOk]);
    ASSERT_TRUE(wait_until([&] { return main_clicks == 1; }));

    FormDef dialog_def = form(
        "Dialog", 220, 100, {control(ControlKind::PictureButton, kClose, 60, 40, 100, 30, "关闭")});
    dialog_def.frameless = true;
    Window* dialog = nullptr;
    bool blocked_during = false, modal_during = false;
    int step = 0;
    const int id = rt.start_timer(300, [&] {
        ++step;
        if (step == 1) {
            blocked_during = main.blocked();
            modal_during = probe::inspect(*dialog).modal;
            probe::click(main[kOk]);  // refused while the dialog is open
        } else if (step == 2) {
            probe::click((*dialog)[kClose]);
        }
    });
    const std::int64_t start = rt.steady_ms();
    Window& closed = rt.load_window(dialog_def, WindowLoad::Modal, &main, [&](Window& d) {
        dialog = &d;
        d[kClose].on_click = [&d] { d.close(); };
    });
    const std::int64_t took = rt.steady_ms() - start;
    rt.stop_timer(id);

    EXPECT_EQ(&closed, dialog);
    EXPECT_TRUE(closed.closed());
    EXPECT_GE(took, 600);
    EXPECT_TRUE(blocked_during);
    EXPECT_TRUE(modal_during);
    EXPECT_FALSE(main.blocked());
    EXPECT_EQ(main_clicks, 1);
    EXPECT_TRUE(wait_until([&] { return !probe::inspect(closed).exists; }));

    probe::click(main[kOk]);
    EXPECT_TRUE(wait_until([&] { return main_clicks == 2; }));
}

TEST_F(WxRuntimeTest, AFocusChangeInABlockedWindowLeavesTheModalWindowOnTop) {
    // The program moves the keyboard in the window underneath while a modal window is open (a
    // timer, or a focus report of the toolkit that comes in late): the modal window must stay
    // above it, where the person's click reaches it.
    Window& main =
        show(form("Main", 320, 200,
                  {edit(kFirst, 10, 10, InputMode::Text), edit(kSecond, 10, 50, InputMode::Text)}));
    activate(main);
    FormDef dialog_def = form(
        "Dialog", 220, 100, {control(ControlKind::PictureButton, kClose, 60, 40, 100, 30, "关闭")});
    dialog_def.frameless = true;
    Window* dialog = nullptr;
    bool closed_by_click = false;
    int step = 0;
    const int id = rt.start_timer(300, [&] {
        ++step;
        if (step == 1) {
            main.set_focus(&main[kSecond]);
        } else if (step == 2) {
            probe::click((*dialog)[kClose]);
        } else if (step == 6) {
            dialog->close();  // the click went elsewhere
        }
    });
    rt.load_window(dialog_def, WindowLoad::Modal, &main, [&](Window& d) {
        dialog = &d;
        d[kClose].on_click = [&] {
            closed_by_click = true;
            d.close();
        };
    });
    rt.stop_timer(id);

    EXPECT_TRUE(closed_by_click);
    // Once the modal window is gone the keyboard is where the program put it.
    EXPECT_EQ(main.focused(), &main[kSecond]);
    EXPECT_TRUE(wait_until([&] { return probe::inspect(main[kSecond]).focused; }));
}

TEST_F(WxRuntimeTest, EnterReachesAWindowWhoseButtonsNeverTakeTheFocus) {
    // The message box: only picture buttons, Enter anywhere confirms.
    FormDef def = form("Confirm", 220, 100,
                       {control(ControlKind::PictureButton, kOk, 60, 40, 100, 30, "确定")});
    def.frameless = true;
    int result = 0;
    const int id = rt.start_timer(300, [] { probe::press_key(keys::kEnter); });
    rt.load_window(def, WindowLoad::Modal, nullptr, [&](Window& w) {
        w.on_key_down = [&](const KeyEvent& e) {
            if (e.key_code != keys::kEnter) return false;
            result = 1;
            w.close();
            return true;
        };
    });
    rt.stop_timer(id);
    EXPECT_EQ(result, 1);
}

TEST_F(WxRuntimeTest, ClosedWindowsOutliveTheHandlersThatClosedThem) {
    int destroyed = 0;
    std::string read_after_close;
    bool frame_during_handler = false, handler_done = false;
    Window& w = show(form(kClosingWindow, 300, 150,
                          {control(ControlKind::Button, kBye, 10, 10, 100, 30, "再见"),
                           control(ControlKind::Label, kCaption, 10, 60, 200, 24, "still here")}),
                     [&](Window& win) {
                         win.on_destroyed = [&] { ++destroyed; };
                         win[kBye].on_click = [&] {
                             win.close();
                             rt.wait_processing_events(150);  // idle time passes inside the handler
                             frame_during_handler = probe::inspect(win).exists;
                             read_after_close = win[kCaption].text();
                             handler_done = true;
                         };
                     });
    activate(w);
    probe::click(w[kBye]);
    ASSERT_TRUE(wait_until([&] { return handler_done; }));
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(frame_during_handler);
    EXPECT_EQ(read_after_close, "still here");
    EXPECT_EQ(rt.find_window(kClosingWindow), nullptr);
    EXPECT_TRUE(wait_until([&] { return !probe::inspect(w).exists; }));
}

TEST_F(WxRuntimeTest, TheTitleBarCloseButtonClosesOnlyAWindowThatTakesInput) {
    int destroyed = 0;
    Window& open =
        show(form("Open", 200, 100, {}), [&](Window& w) { w.on_destroyed = [&] { ++destroyed; }; });
    FormDef disabled_def = form("Disabled", 200, 100, {});
    disabled_def.enabled = false;
    Window& disabled = show(disabled_def);

    probe::request_close(open);
    probe::request_close(disabled);
    rt.wait_processing_events(50);
    EXPECT_TRUE(open.closed());
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(disabled.closed());
    EXPECT_FALSE(probe::inspect(disabled).enabled);
}

TEST_F(WxRuntimeTest, AnErrorInAHandlerDoesNotEndTheProgram) {
    int clicks = 0;
    Window& w = show(
        form("Faulty", 200, 100, {control(ControlKind::Button, kButton, 10, 10, 100, 30, "b")}),
        [&](Window& win) {
            win[kButton].on_click = [&] {
                if (++clicks == 1) throw std::runtime_error("handler fault (expected by the test)");
            };
        });
    activate(w);
    probe::click(w[kButton]);
    ASSERT_TRUE(wait_until([&] { return clicks == 1; }));
    probe::click(w[kButton]);
    EXPECT_TRUE(wait_until([&] { return clicks == 2; }));
}

// ---------------------------------------------------------------------------------------------

struct Typed {
    int key_code;
    char32_t character;
    std::int64_t time_ms;
};

TEST_F(WxRuntimeTest, TypedKeysFollowInputModesLimitsHandlersAndFocus) {
    std::vector<std::string> events;
    std::vector<Typed> memo_keys;
    std::vector<int> preview;
    Window& w = show(form("Keys", 400, 220,
                          {edit(kAmount, 10, 10, InputMode::Decimal, 9),
                           edit(kCode, 10, 44, InputMode::WholeNumber, 18),
                           edit(kMemo, 10, 78, InputMode::Text, 4),
                           edit(kPasswordBox, 10, 112, InputMode::Password),
                           control(ControlKind::Button, kButton, 10, 150, 80, 30, "b")}),
                     [&](Window& win) {
                         win[kAmount].on_got_focus = [&] { events.push_back("got amount"); };
                         win[kAmount].on_lost_focus = [&] {
                             events.push_back("lost amount " + win[kAmount].text());
                         };
                         win[kCode].on_got_focus = [&] { events.push_back("got code"); };
                         win[kMemo].on_key_down = [&](const KeyEvent& e) {
                             if (e.character)
                                 memo_keys.push_back({e.key_code, e.character, e.time_ms});
                             return e.key_code == 'X';  // the handler swallows X
                         };
                         win.on_key_down = [&](const KeyEvent& e) {
                             preview.push_back(e.key_code);
                             return false;
                         };
                     });
    activate(w);
    Control& amount = w[kAmount];
    w.set_focus(&amount);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(amount).focused; }));

    // An amount box takes every character as typed, up to its limit.
    probe::type("1e2.5-x");
    EXPECT_TRUE(wait_until([&] { return amount.text() == "1e2.5-x"; })) << amount.text();
    probe::type("123456789");
    EXPECT_TRUE(wait_until([&] { return amount.text() == "1e2.5-x12"; }))
        << amount.text();  // 9 characters
    probe::press_key(keys::kBackspace);
    EXPECT_TRUE(wait_until([&] { return amount.text() == "1e2.5-x1"; })) << amount.text();

    // Tab: the amount box keeps what was typed when the focus leaves it.
    probe::press_key(keys::kTab);
    ASSERT_TRUE(wait_until([&] { return w[kCode].has_focus(); }));
    EXPECT_EQ(amount.text(), "1e2.5-x1");
    EXPECT_EQ(probe::inspect(amount).text, "1e2.5-x1");
    EXPECT_EQ(events, (std::vector<std::string>{"got amount", "lost amount 1e2.5-x1", "got code"}));

    probe::type("00x7");
    EXPECT_TRUE(wait_until([&] { return w[kCode].text() == "007"; })) << w[kCode].text();

    // A click into another box moves the model's focus the same way.
    probe::click(w[kMemo]);
    ASSERT_TRUE(wait_until([&] { return w[kMemo].has_focus(); }));
    EXPECT_EQ(w[kCode].text(), "7");
    probe::type("aXbcde");
    EXPECT_TRUE(wait_until([&] { return w[kMemo].text() == "abcd"; })) << w[kMemo].text();
    rt.wait_processing_events(100);
    EXPECT_EQ(w[kMemo].text(), "abcd");  // the limit holds
    ASSERT_EQ(memo_keys.size(), 6u);
    const int expected_keys[] = {'A', 'X', 'B', 'C', 'D', 'E'};
    const char32_t expected_characters[] = {U'a', U'X', U'b', U'c', U'd', U'e'};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(memo_keys[i].key_code, expected_keys[i]) << i;
        EXPECT_EQ(memo_keys[i].character, expected_characters[i]) << i;
        if (i > 0) {
            EXPECT_GE(memo_keys[i].time_ms, memo_keys[i - 1].time_ms);
        }
    }

    preview.clear();
    probe::press_key(keys::kEnter);
    EXPECT_TRUE(wait_until([&] { return !preview.empty() && preview.back() == keys::kEnter; }));

    w.set_focus(&w[kPasswordBox]);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(w[kPasswordBox]).focused; }));
    probe::type("s3cret");
    EXPECT_TRUE(wait_until([&] { return w[kPasswordBox].text() == "s3cret"; }))
        << w[kPasswordBox].text();
}

TEST_F(WxRuntimeTest, KeysAreTimedWhenTypedNotWhenTheBusyProgramGetsToThem) {
    // A scanner's burst comes in while a handler keeps the program busy: the gaps between its
    // characters stay the scanner's, or the burst would look typed by hand.
    std::vector<std::int64_t> times;
    Window& w =
        show(form("Scan", 300, 120, {edit(kCode, 10, 10, InputMode::Text)}), [&](Window& win) {
            win[kCode].on_key_down = [&](const KeyEvent& e) {
                if (!e.character) return false;
                times.push_back(e.time_ms);
                if (times.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return false;
            };
        });
    activate(w);
    w.set_focus(&w[kCode]);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(w[kCode]).focused; }));

    ASSERT_EQ(std::system(CORVANTA_SCANNER_BURST " 1234"), 0);
    ASSERT_TRUE(wait_until([&] { return w[kCode].text() == "1234"; })) << w[kCode].text();
    ASSERT_EQ(times.size(), 4u);
    EXPECT_LT(times[3] - times[0], 100);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_LE(times[3], rt.steady_ms());
}

// A box that fetches something when the focus arrives (the captcha picture) waits inside the
// toolkit's own focus change; the wait must end when the work does, and the box keep the focus.
TEST_F(WxRuntimeTest, AGotFocusHandlerMayWaitForAnExchange) {
    int fetched = 0;
    Window& w = show(
        form("Fetch", 300, 120,
             {edit(kAmount, 10, 10, InputMode::Text), edit(kCode, 10, 44, InputMode::Text)}),
        [&](Window& win) {
            win[kCode].on_got_focus = [&] {
                rt.run_off_ui([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
                ++fetched;
            };
        });
    activate(w);
    w.set_focus(&w[kAmount]);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(w[kAmount]).focused; }));
    for (int i = 0; i < 3; ++i) {
        probe::click(w[kCode]);
        ASSERT_TRUE(wait_until([&] { return fetched == i + 1; })) << "click " << i;
        EXPECT_TRUE(wait_until([&] { return probe::inspect(w[kCode]).focused; }));
        probe::click(w[kAmount]);
        ASSERT_TRUE(wait_until([&] { return w[kAmount].has_focus(); }));
    }
    probe::click(w[kCode]);
    ASSERT_TRUE(wait_until([&] { return fetched == 4; }));
    probe::type("4821");
    EXPECT_TRUE(wait_until([&] { return w[kCode].text() == "4821"; })) << w[kCode].text();
}

TEST_F(WxRuntimeTest, HandlersMayRewriteTheBoxBeingTypedIn) {
    Window& w = show(
        form("Rewrite", 300, 120,
             {edit(kAmount, 10, 10, InputMode::Decimal, 9), edit(kMemo, 10, 44, InputMode::Text)}),
        [&](Window& win) {
            // Moving the focus into an amount box empties it, as the cashier pages do.
            win[kAmount].on_got_focus = [&] { win[kAmount].set_text(""); };
            win[kMemo].on_change = [&] {
                if (win[kMemo].text() == "abc") win[kMemo].set_text("");
            };
        });
    w[kAmount].set_text("12.5");
    activate(w);
    probe::click(w[kAmount]);
    ASSERT_TRUE(wait_until([&] { return w[kAmount].has_focus(); }));
    rt.wait_processing_events(50);
    EXPECT_EQ(w[kAmount].text(), "");
    EXPECT_EQ(probe::inspect(w[kAmount]).text, "");
    probe::type("3");
    EXPECT_TRUE(wait_until([&] { return w[kAmount].text() == "3"; }));

    probe::click(w[kMemo]);
    ASSERT_TRUE(wait_until([&] { return w[kMemo].has_focus(); }));
    probe::type("abc");
    rt.wait_processing_events(150);
    EXPECT_EQ(w[kMemo].text(), "");
    EXPECT_EQ(probe::inspect(w[kMemo]).text, "");
    probe::type("d");
    EXPECT_TRUE(
        wait_until([&] { return w[kMemo].text() == "d" && probe::inspect(w[kMemo]).text == "d"; }));
}

// The on-screen keypads press keys from inside the program: a key reaches the box holding the
// model's focus at its caret, after the handler that queued it, whichever window the X server gives
// the keyboard to.
TEST_F(WxRuntimeTest, AQueuedKeyIsTypedAtTheCaretOfTheModelsFocusedBoxAndNowhereElse) {
    std::vector<Typed> seen;
    Window& w = show(form("Keypad", 300, 120, {edit(kAmount, 10, 10, InputMode::Decimal, 9)}),
                     [&](Window& win) {
                         win[kAmount].on_key_down = [&](const KeyEvent& e) {
                             seen.push_back({e.key_code, e.character, e.time_ms});
                             return false;
                         };
                     });
    Control& amount = w[kAmount];
    activate(w);
    w.set_focus(&amount);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(amount).focused; }));
    probe::type("1234");
    ASSERT_TRUE(wait_until([&] { return amount.text() == "1234"; })) << amount.text();
    probe::press_key(keys::kLeft);
    probe::press_key(keys::kLeft);
    rt.wait_processing_events(150);
    seen.clear();

    // Another window takes the keyboard: an X-wide key press would go there.
    Window& other = show(form("Elsewhere", 300, 120, {edit(kMemo, 10, 10, InputMode::Text)}));
    activate(other);
    other.set_focus(&other[kMemo]);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(other[kMemo]).focused; }));

    rt.queue_key_press(w, '9');
    rt.queue_key_press(w, keys::kOemPeriod);
    EXPECT_EQ(amount.text(), "1234");  // not before the event turn
    EXPECT_TRUE(wait_until([&] { return amount.text() == "129.34"; })) << amount.text();
    rt.queue_key_press(w, keys::kBackspace);
    EXPECT_TRUE(wait_until([&] { return amount.text() == "12934"; })) << amount.text();
    EXPECT_EQ(probe::inspect(amount).text, "12934");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].key_code, 0xBE);
    EXPECT_EQ(seen[1].character, U'.');
    EXPECT_EQ(seen[2].key_code, keys::kBackspace);

    // The limit of nine holds as for typed keys; the other window's box got nothing.
    for (int key : {int{'5'}, int{'6'}, int{'7'}, int{'8'}, int{'0'}}) rt.queue_key_press(w, key);
    EXPECT_TRUE(wait_until([&] { return seen.size() == 8; }));
    rt.wait_processing_events(100);
    EXPECT_EQ(amount.text(), "129567834");
    EXPECT_EQ(probe::inspect(amount).text, "129567834");
    EXPECT_EQ(other[kMemo].text(), "");
    EXPECT_EQ(probe::inspect(other[kMemo]).text, "");

    // A key queued before a modal window was shown reaches nothing, then or after it has gone.
    FormDef dialog_def = form("Dialog", 200, 80, {});
    dialog_def.frameless = true;
    Window* dialog = nullptr;
    const int id = rt.start_timer(300, [&] {
        if (dialog) dialog->close();
    });
    rt.queue_key_press(w, keys::kBackspace);
    rt.load_window(dialog_def, WindowLoad::Modal, &w, [&](Window& d) { dialog = &d; });
    rt.stop_timer(id);
    rt.wait_processing_events(150);
    EXPECT_EQ(amount.text(), "129567834");
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(WxRuntimeTest, FramelessWindowsMoveWithTheMouse) {
    FormDef def = form("Frameless", 240, 120,
                       {control(ControlKind::TransparentLabel, kHeading, 10, 10, 150, 24, "拖动")});
    def.frameless = true;
    Window& w = show(def);
    w.move(300, 200, w.width(), w.height());
    rt.wait_processing_events(100);
    activate(w);
    probe::move_pointer_to(w[kHeading], 20, 10);  // a label without handlers moves the window too
    rt.wait_processing_events(50);
    probe::mouse_down();
    rt.wait_processing_events(50);
    probe::move_pointer_to(w[kHeading], 60, 40);  // 40 right, 30 down
    rt.wait_processing_events(100);
    probe::mouse_up();
    EXPECT_TRUE(wait_until([&] { return w.left() == 340 && w.top() == 230; }))
        << w.left() << "," << w.top();
    rt.wait_processing_events(100);
    EXPECT_EQ(probe::inspect(w).left, 340);
    EXPECT_EQ(probe::inspect(w).top, 230);
}

// The toolkit's own dialog is answered from outside, as a person would: focus it, press Enter.
void answer_dialog(const char* title, const char* keys = "Return") {
    const std::string command = std::string("xdotool search --name '^") + title +
                                "$' windowfocus --sync key " + keys + " >/dev/null 2>&1";
    const int not_shown_yet = std::system(command.c_str());  // the next tick tries again
    (void)not_shown_yet;
}

TEST_F(WxRuntimeTest, TheSystemMessageBoxWaitsForItsOkButton) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool answers the dialog";
    int id = rt.start_timer(300, [] { answer_dialog("Notice"); });
    const std::int64_t start = rt.steady_ms();
    rt.system_message_box("程序已运行，请勿重复运行", "Notice");
    EXPECT_GE(rt.steady_ms() - start, 300);
    rt.stop_timer(id);

    // From another thread it is shown by the UI thread, and the caller waits for it.
    id = rt.start_timer(300, [] { answer_dialog("Worker"); });
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        rt.system_message_box("from a worker", "Worker");
        returned = true;
    });
    EXPECT_TRUE(wait_until([&] { return returned.load(); }, 10000));
    worker.join();
    rt.stop_timer(id);
}

// The tests run in the C locale (a system that does not speak Chinese): the notice's button and
// the save dialog's buttons read in Chinese all the same.
TEST_F(WxRuntimeTest, TheNoticeAndTheSaveDialogAnswerInChineseWhateverTheSystemSpeaks) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool answers the dialog";
    probe::NativeQuestion seen;
    int id = rt.start_timer(300, [&] {
        if (!seen.exists) seen = probe::inspect_question();
        if (seen.exists) answer_dialog("Notice");
    });
    rt.system_message_box("程序已运行，请勿重复运行", "Notice");
    rt.stop_timer(id);
    ASSERT_TRUE(seen.exists);
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"确定"});
    EXPECT_EQ(seen.default_button, "确定");
    EXPECT_FALSE(seen.icon);
    EXPECT_EQ(seen.text, "程序已运行，请勿重复运行");
    EXPECT_TRUE(seen.text_fits);

    std::vector<std::string> buttons;
    id = rt.start_timer(300, [&] {
        buttons = probe::file_dialog_buttons();
        if (!buttons.empty()) probe::cancel_file_dialog();
    });
    EXPECT_EQ(rt.choose_save_path({"Excel文件(*.xls)|*.xls", rt.program_folder(), "xls"}),
              std::nullopt);
    rt.stop_timer(id);
    EXPECT_EQ(buttons, (std::vector<std::string>{"取消", "保存"}));
}

TEST_F(WxRuntimeTest, TheSystemQuestionTellsYesFromNoAndHoldsTheProgramsWindows) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool answers the dialog";
    int clicks = 0;
    // The button sits in a corner the dialog, centred on the window, leaves free.
    Window& w =
        show(form("Asking", 640, 480, {control(ControlKind::Button, kButton, 0, 0, 80, 30)}),
             [&](Window& win) { win[kButton].on_click = [&] { ++clicks; }; });
    struct Case {
        const char* keys;
        bool yes;
    };
    for (const Case& c : {Case{"Return", true}, Case{"Escape", false}}) {
        SCOPED_TRACE(c.keys);
        bool blocked = false;
        const int id = rt.start_timer(300, [&] {
            blocked = w.blocked();
            probe::click(w[kButton]);
            rt.wait_processing_events(200);
            answer_dialog("Question", c.keys);
        });
        EXPECT_EQ(rt.system_question("退款过程不可逆，确认需要退款给顾客？", "Question"), c.yes);
        rt.stop_timer(id);
        EXPECT_TRUE(blocked);
        EXPECT_FALSE(w.blocked());
        rt.wait_processing_events(200);
    }
    EXPECT_EQ(clicks, 0) << "the window took no click while the question was up";
    probe::click(w[kButton]);
    EXPECT_TRUE(wait_until([&] { return clicks == 1; }));
}

TEST_F(WxRuntimeTest, TheKeyThatAnswersAModalWindowReachesNothingBeneathIt) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool answers the system's question";
    // A box in a group, whose F6 shows a modal message and whose F7 asks the system's question (as
    // the order boxes' query and refund do). However each is answered, the box's handler gets its
    // key once, and never the key that answered: neither again from the containers GTK hands an
    // unused key on to, nor as the autorepeat of the answering key still held down.
    FormDef message_def = form("Message", 220, 100,
                               {control(ControlKind::PictureButton, kOk, 60, 40, 100, 30, "确定")});
    message_def.frameless = true;
    std::vector<int> seen;  // the key-downs the box's handler got
    int asked = 0, answered = 0;
    Window* message = nullptr;
    Window& w =
        show(form("Beneath", 640, 480,
                  {control(ControlKind::GroupBox, kGroup, 0, 0, 320, 100, "组"),
                   inside(edit(kFirst, 10, 30, InputMode::Text), kGroup),
                   inside(edit(kSecond, 10, 62, InputMode::Text), kGroup)}),
             [&](Window& win) {
                 win[kFirst].on_key_down = [&](const KeyEvent& e) {
                     seen.push_back(e.key_code);
                     if (e.key_code == keys::kF6) {
                         ++asked;
                         rt.load_window(message_def, WindowLoad::Modal, &win, [&](Window& m) {
                             message = &m;
                             m.on_key_down = [&m](const KeyEvent& k) {
                                 if (k.key_code != keys::kEnter) return false;
                                 m.close();
                                 return true;
                             };
                             m[kOk].on_click = [&m] { m.close(); };
                         });
                         message = nullptr;
                     } else if (e.key_code == keys::kF7) {
                         ++asked;
                         rt.system_question("退款过程不可逆，确认需要退款给顾客？", "Question");
                     }
                     return false;
                 };
             });
    Control& box = w[kFirst];
    activate(w);
    w.set_focus(&box);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(box).focused; }));
    // Lets the box take a last key and waits until it has: every key sent before it has arrived.
    auto all_keys_arrived = [&] {
        probe::type("z");
        return wait_until([&] { return !seen.empty() && seen.back() == 'Z'; }, 10000);
    };

    // The server repeats a key held down, and the repeats reach the box that took its press.
    probe::key_down("Return");
    EXPECT_TRUE(wait_until([&] { return std::count(seen.begin(), seen.end(), 13) >= 3; }, 10000));
    probe::key_up("Return");
    ASSERT_TRUE(all_keys_arrived());
    // Tab held goes on moving the keyboard, each time from the box it moved it to.
    int focus_moves = 0;
    box.on_got_focus = w[kSecond].on_got_focus = [&] { ++focus_moves; };
    box.set_text("");
    probe::key_down("Tab");
    EXPECT_TRUE(wait_until([&] { return focus_moves >= 3; }, 10000));
    probe::key_up("Tab");
    // The last of its repeats has arrived once a key typed after them has.
    probe::type("z");
    ASSERT_TRUE(wait_until([&] { return (box.text() + w[kSecond].text()) == "z"; }, 10000))
        << box.text() << "|" << w[kSecond].text();
    w.set_focus(&box);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(box).focused; }));

    // The system's dialog answered from outside, as a person would: focused, then `keys`.
    auto at_question = [](const std::string& keys) {
        return std::system(("xdotool search --name '^Question$' windowfocus --sync " + keys +
                            " >/dev/null 2>&1")
                               .c_str()) == 0;
    };
    struct Case {
        const char* what;
        int key;                       // the box's key that opens the window
        std::function<bool()> answer;  // true once it has answered the window
        const char* held = nullptr;    // the answering key, still down once it has answered
    };
    const Case cases[] = {
        {"message, Enter", keys::kF6,
         [&] {
             probe::key_down("Return"), probe::key_up("Return");
             return true;
         }},
        {"message, keypad Enter", keys::kF6,
         [&] {
             probe::key_down("KP_Enter"), probe::key_up("KP_Enter");
             return true;
         }},
        {"message, its button", keys::kF6,
         [&] {
             probe::click((*message)[kOk]);
             return true;
         }},
        {"message, Enter held", keys::kF6,
         [&] {
             probe::key_down("Return");
             return true;
         },
         "Return"},
        {"question, Enter", keys::kF7, [&] { return at_question("key Return"); }},
        {"question, keypad Enter", keys::kF7, [&] { return at_question("key KP_Enter"); }},
        {"question, Enter held", keys::kF7, [&] { return at_question("keydown Return"); },
         "Return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        asked = answered = 0;
        box.set_text("");
        // Each window shown is answered once it is up; one shown again (the fault) is closed
        // without a key, so that the count tells.
        const int id = rt.start_timer(150, [&] {
            if (answered >= asked) return;
            const bool shown = message ? probe::inspect(*message).viewable : true;
            if (!shown) return;
            if (answered == 0 ? c.answer()
                : message     ? (probe::click((*message)[kOk]), true)
                              : at_question("key Escape"))
                ++answered;
        });
        probe::press_key(c.key);
        EXPECT_TRUE(wait_until(
            [&] { return asked > 0 && answered >= asked && !message && !w.blocked(); }, 15000));
        if (c.held) {
            // Held well past the moment the server starts repeating it.
            rt.wait_processing_events(probe::key_repeat_delay_ms() + 500);
            probe::key_up(c.held);
        }
        ASSERT_TRUE(all_keys_arrived());
        rt.stop_timer(id);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(seen, (std::vector<int>{c.key, 'Z'}));
        EXPECT_EQ(box.text(), "z");
    }
}

TEST_F(WxRuntimeTest, AWebBrowserShowsAWebAddressOrALocalFile) {
    sandbox::HttpServer server;
    const std::string gbk_page = utf8_to_gbk(
        "<html><head><meta charset=\"gb2312\"></head><body><p>欢迎使用收款助手</p></body></html>");
    server.route("/notice.html", [&](const sandbox::HttpRequest&) {
        sandbox::HttpResponse r;
        r.body = gbk_page;
        return r;
    });
    const fs::path file =
        fs::temp_directory_path() / ("wx_notice_" + std::to_string(::getpid()) + ".html");
    std::ofstream(file)
        << "<html><head><meta charset=\"utf-8\"></head><body>本地公告 local</body></html>";

    Window& w = show(
        form("Notice", 400, 200, {control(ControlKind::WebBrowser, kBrowser, 0, 0, 400, 200)}));
    Control& browser = w[kBrowser];
    browser.set_text(server.base_url() + "notice.html");
    EXPECT_TRUE(wait_until([&] {
        return probe::inspect(browser).text.find("欢迎使用收款助手") != std::string::npos;
    })) << probe::inspect(browser).text;

    browser.set_text(file.string());
    EXPECT_TRUE(wait_until([&] {
        return probe::inspect(browser).text.find("本地公告 local") != std::string::npos;
    })) << probe::inspect(browser).text;
    fs::remove(file);
}

TEST_F(WxRuntimeTest, PictureButtonsFollowThePointerAndNeverTakeTheFocus) {
    int clicks = 0;
    ControlDef button =
        control(ControlKind::PictureButton, kPictureButton, 200, 10, 100, 32, "确定");
    button.pictures = kSkin;
    Window& w = show(form("Buttons", 320, 120, {edit(kBox, 10, 10, InputMode::Text), button}),
                     [&](Window& win) { win[kPictureButton].on_click = [&] { ++clicks; }; });
    activate(w);
    Control& pb = w[kPictureButton];
    w.set_focus(&w[kBox]);

    probe::move_pointer_to(pb);
    EXPECT_TRUE(wait_until([&] { return probe::inspect(pb).picture == "green.png"; }));
    probe::mouse_down();
    EXPECT_TRUE(wait_until([&] { return probe::inspect(pb).picture == "dark.png"; }));
    probe::mouse_up();
    EXPECT_TRUE(wait_until([&] { return clicks == 1; }));
    EXPECT_EQ(probe::inspect(pb).picture, "green.png");
    EXPECT_TRUE(w[kBox].has_focus());
    EXPECT_TRUE(probe::inspect(w[kBox]).focused);

    probe::move_pointer_to(w[kBox]);
    EXPECT_TRUE(wait_until([&] { return probe::inspect(pb).picture == "blue.png"; }));

    pb.set_enabled(false);
    EXPECT_EQ(probe::inspect(pb).picture, "grey.png");
    probe::click(pb);
    rt.wait_processing_events(150);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WxRuntimeTest, LabelsReportMouseButtonsWherePressed) {
    std::vector<MouseEvent> downs;
    int clicks = 0;
    Window& w =
        show(form("Links", 300, 100,
                  {control(ControlKind::TransparentLabel, kLink, 20, 20, 120, 24, "联系软件商")}),
             [&](Window& win) {
                 win[kLink].on_mouse_down = [&](const MouseEvent& e) { downs.push_back(e); };
                 win[kLink].on_click = [&] { ++clicks; };
             });
    activate(w);
    probe::move_pointer_to(w[kLink], 30, 5);
    rt.wait_processing_events(50);
    probe::mouse_down();
    probe::mouse_up();
    ASSERT_TRUE(wait_until([&] { return clicks == 1; }));
    probe::click(w[kLink], 2);
    ASSERT_TRUE(wait_until([&] { return downs.size() == 2; }));
    EXPECT_EQ(downs[0].button, 1);
    EXPECT_NEAR(downs[0].x, 30, 1);
    EXPECT_NEAR(downs[0].y, 5, 1);
    EXPECT_EQ(downs[1].button, 2);
}

TEST_F(WxRuntimeTest, TextIsMeasuredInLinesAsALabelLaysItOut) {
    ControlDef lines = control(ControlKind::Label, kTitle, 10, 10, 200, 40);
    lines.multiline = true;
    Window& w = show(
        form("Measure", 300, 100, {lines, control(ControlKind::Label, kNote, 10, 60, 200, 20)}),
        [](Window&) {});
    Control& multi = w[kTitle];
    const int one = rt.text_height(multi, "退款成功", 200);
    EXPECT_GT(one, 8);
    EXPECT_EQ(rt.text_height(multi, "退款成功\n\n退款渠道：ORIGINAL", 200), 3 * one);
    const std::string chinese =
        "款项已从商户账户退出但未能退回顾客的账户请登录微信支付商户平台处理";
    EXPECT_GT(rt.text_height(multi, chinese, 120), rt.text_height(multi, chinese, 400))
        << "a narrower label wraps into more lines";
    EXPECT_EQ(rt.text_height(w[kNote], chinese, 120), one) << "a one-line label never wraps";
}

TEST_F(WxRuntimeTest, CaptionsWrapWhereTheToolkitsLineBreakingRulesAllow) {
    ControlDef def = control(ControlKind::Label, kTitle, 10, 10, 248, 40);
    def.multiline = true;
    Window& w = show(form("Wrap", 300, 100, {def}), [](Window&) {});
    Control& label = w[kTitle];
    // Widths found by measuring, so the cases hold for the face the machine has.
    auto width_of = [&](const std::string& text) {
        for (int width = 1; width < 2000; ++width)
            if (probe::caption_lines(label, text, width).size() == 1) return width;
        return 0;
    };
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const std::string channel = "退款渠道：ORIGINAL";
    const std::string stop = "请检查是否可写。";
    const std::string number = "微信交易号：4200001234202612151234567890";
    const std::vector<Case> cases = {
        {"a closing mark never starts a line: it takes its character along",
         stop,
         width_of(stop) - 1,
         {"请检查是否可", "写。"}},
        {"a word is kept whole after the colon",
         channel,
         width_of(channel) - 1,
         {"退款渠道：", "ORIGINAL"}},
        {"a number is kept whole when its line can hold it",
         number,
         width_of(number) - 1,
         {"微信交易号：", "4200001234202612151234567890"}},
        {"a number wider than the label breaks where it must",
         "4200001234202612151234567890",
         width_of("42000012342026") + 1,
         {"42000012342026", "12151234567890"}},
        {"the break at a space drops the space",
         "trade closed",
         width_of("trade cl"),
         {"trade", "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.width, 0);
        EXPECT_EQ(probe::caption_lines(label, c.text, c.width), c.lines);
    }
}

// The notice line: a see-through label wider than its window, moved along one pixel at a time. What
// the screen shows after each stretch of moves is what a full repaint of the label shows there: its
// caption at its new place, nothing of it left at the old one, a new text and colour as soon as
// set, and what lies beneath it as it is now (a control under it that changed its colour).
TEST_F(WxRuntimeTest, AMovingSeeThroughLabelShowsWhatAFullRepaintShows) {
    ControlDef beneath = control(ControlKind::Label, kCaption, 100, 25, 90, 30);
    beneath.back_colour = 0x30A030;
    FormDef f = form("Marquee", 300, 70,
                     {control(ControlKind::ShapeBox, kBorder, 0, 0, 300, 70), beneath,
                      control(ControlKind::TransparentLabel, kNote, 240, 30, 600, 20,
                              "公告：欢迎使用 Corvanta")});
    f.background = "gradient.png";
    Window& w = show(f);
    Control& note = w[kNote];
    auto shown = [&] {
        rt.wait_processing_events(60);
        return probe::screen_pixels(note);
    };
    auto moved_to = [&](int left) {
        while (note.left() != left) {
            note.set_left(note.left() + (left < note.left() ? -1 : 1));
            rt.do_events();
        }
        return shown();
    };
    auto repainted = [&] {
        note.set_visible(false);
        rt.wait_processing_events(60);
        note.set_visible(true);
        return shown();
    };
    const std::vector<Colour> without_caption = moved_to(-700);
    ASSERT_FALSE(without_caption.empty());
    EXPECT_EQ(without_caption, repainted());
    note.set_left(300);  // in again from the right edge, as the marquee restarts
    for (int left : {200, 120, 7, -3, -40}) {
        if (left == 120) w[kCaption].set_colours(kNoColour, 0x3030A0);
        if (left == 7) note.set_text("新的公告 Notice");
        if (left == -3) note.set_colours(0x0000FF, kNoColour);
        const std::vector<Colour> moved = moved_to(left);
        EXPECT_EQ(moved, repainted()) << "at " << left;
        EXPECT_NE(moved, without_caption) << "at " << left;
    }
}

// Where the window of a label wider than its container shows none of the label, the pointer reaches
// what lies beneath; where it shows the label, the label takes it.
TEST_F(WxRuntimeTest, ALabelWiderThanItsWindowTakesTheMouseOnlyWhereItIs) {
    std::vector<MouseEvent> downs;
    int clicks = 0;
    ControlDef button = control(ControlKind::PictureButton, kPictureButton, 20, 30, 60, 20, "按");
    button.pictures = kSkin;
    Window& w = show(
        form("Band", 300, 80,
             {button, control(ControlKind::TransparentLabel, kLink, 200, 30, 600, 20, "公告")}),
        [&](Window& win) {
            win[kLink].on_mouse_down = [&](const MouseEvent& e) { downs.push_back(e); };
            win[kPictureButton].on_click = [&] { ++clicks; };
        });
    activate(w);
    probe::click(w[kPictureButton]);
    ASSERT_TRUE(wait_until([&] { return clicks == 1; })) << downs.size();
    EXPECT_TRUE(downs.empty());

    probe::move_pointer_to(w[kLink], 50, 10);
    rt.wait_processing_events(50);
    probe::mouse_down();
    probe::mouse_up();
    ASSERT_TRUE(wait_until([&] { return downs.size() == 1; }));
    EXPECT_NEAR(downs[0].x, 50, 1);
    EXPECT_NEAR(downs[0].y, 10, 1);

    w[kLink].set_left(-500);  // now over the button
    rt.wait_processing_events(50);
    probe::click(w[kPictureButton]);
    ASSERT_TRUE(wait_until([&] { return downs.size() == 2; }));
    EXPECT_EQ(clicks, 1);
}

TEST_F(WxRuntimeTest, AMenuPopsUpAtTheMouseAndReportsTheChoice) {
    ControlDef menu = control(ControlKind::Menu, kMenu, 0, 0, 0, 0);
    menu.items = {"复制", "删除"};
    std::vector<int> chosen;
    Window& w = show(form("Menus", 300, 200, {menu}), [&](Window& win) {
        win[kMenu].on_menu = [&](int i) { chosen.push_back(i); };
    });
    activate(w);
    int step = 0;
    const int id = rt.start_timer(250, [&] {
        ++step;
        if (step == 1) probe::press_key(keys::kDown);
        if (step == 2) probe::press_key(keys::kDown);
        if (step == 3) probe::press_key(keys::kEnter);
    });
    rt.popup_menu(w[kMenu]);
    rt.stop_timer(id);
    EXPECT_EQ(chosen, (std::vector<int>{1}));
}

TEST_F(WxRuntimeTest, EndProgramRunsTheExitRoutineAndEndsWithItsCode) {
    EXPECT_EXIT(
        {
            rt.set_exit_routine([] { std::fputs("records released\n", stderr); });
            rt.end_program(3);
        },
        ::testing::ExitedWithCode(3), "records released");
}

// ---------------------------------------------------------------------------------------------

TEST_F(WxRuntimeTest, ClicksOnCheckAndRadioBoxesGoThroughTheModel) {
    ControlDef a = control(ControlKind::RadioBox, kRadioA, 10, 40, 80, 24, "甲");
    a.checked = true;
    ControlDef b = control(ControlKind::RadioBox, kRadioB, 100, 40, 80, 24, "乙");
    std::vector<std::string> clicks;
    Window& w = show(form("Boxes", 300, 110,
                          {control(ControlKind::CheckBox, kCheck, 10, 10, 120, 24, "记住"), a, b,
                           edit(kBox, 10, 72, InputMode::Text)}),
                     [&](Window& win) {
                         for (const char* name : {kCheck, kRadioA, kRadioB})
                             win[name].on_click = [&clicks, name] { clicks.push_back(name); };
                     });
    activate(w);
    w.set_focus(&w[kBox]);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(w[kBox]).focused; }));
    probe::click(w[kCheck]);
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 1; }));
    EXPECT_TRUE(w[kCheck].checked());
    EXPECT_TRUE(probe::inspect(w[kCheck]).checked);
    // The box took the focus from the edit box, natively too: typing no longer reaches it.
    EXPECT_TRUE(w[kCheck].has_focus());
    EXPECT_TRUE(wait_until([&] { return !probe::inspect(w[kBox]).focused; }));
    probe::type("z");
    rt.wait_processing_events(150);
    EXPECT_EQ(w[kBox].text(), "");
    probe::click(w[kRadioB]);
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 2; }));
    EXPECT_TRUE(w[kRadioB].checked());
    EXPECT_FALSE(w[kRadioA].checked());  // one group: same container, same group number
    EXPECT_FALSE(probe::inspect(w[kRadioA]).checked);
    EXPECT_TRUE(probe::inspect(w[kRadioB]).checked);
    EXPECT_EQ(clicks, (std::vector<std::string>{kCheck, kRadioB}));
}

TEST_F(WxRuntimeTest, APageShownLaterKeepsItsBoxesOverTheFramesBehindThem) {
    // Each box of the second page lies on a frame label defined before it, as the amount boxes of
    // the payment pages lie on their frames; the page is shown only after the window.
    std::vector<ControlDef> controls = {control(ControlKind::TabControl, kTabs, 0, 0, 600, 400)};
    std::vector<std::string> boxes;
    for (int i = 0; i < 8; ++i) {
        const int top = 10 + 45 * i;
        ControlDef frame =
            control(ControlKind::Label, "frame" + std::to_string(i), 10, top, 300, 40);
        frame.back_colour = 0xE0E0E0;
        controls.push_back(inside(frame, kTabs, 1));
        boxes.push_back("box" + std::to_string(i));
        controls.push_back(inside(edit(boxes.back(), 40, top + 7, InputMode::Text), kTabs, 1));
    }
    Window& w = show(form("Frames", 620, 420, controls));
    activate(w);
    w[kTabs].set_value(1);
    rt.wait_processing_events(150);
    for (const std::string& name : boxes) {
        SCOPED_TRACE(name);
        probe::click(w[name.c_str()]);
        EXPECT_TRUE(wait_until([&] { return w[name.c_str()].has_focus(); }, 1000))
            << "the click reached the frame behind the box";
    }
}

// How much of what a person sees at a control has `colour` exactly, in parts of a hundred.
int share_of(const std::vector<Colour>& pixels, const std::function<bool(Colour)>& colour) {
    if (pixels.empty()) return 100;
    const auto count = std::count_if(pixels.begin(), pixels.end(), colour);
    return static_cast<int>(count * 100 / static_cast<std::ptrdiff_t>(pixels.size()));
}

// The pixels of dark text (a box's typed figures).
bool dark(Colour c) {
    return std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}) < 110;
}

// A see-through label whose window cuts it (at the bottom by a little, or at a side, as the notice
// line the marquee moves) leaves the boxes and lists beside it in sight, those made before it too,
// and a box moved beside it while it moves along.
TEST_F(WxRuntimeTest, ALabelItsWindowCutsHidesNoBoxOrListBesideIt) {
    constexpr Colour kBack = 0x0E17CF;
    ControlDef under_bottom_cut = edit(kAmount, 20, 20, InputMode::Text);
    under_bottom_cut.text = "188";
    ControlDef in_band = edit(kMemo, 20, 120, InputMode::Text);
    in_band.text = "888";
    ControlDef list = control(ControlKind::ListView, kList, 200, 20, 180, 80);
    list.items = {"openid", "微信名"};
    list.column_widths = {100, 60};
    ControlDef moved_in = edit(kCode, 20, 50, InputMode::Text);
    moved_in.text = "999";
    FormDef f = form("Cut", 400, 200,
                     {under_bottom_cut, in_band, list, moved_in,
                      // Cut at the left, in the rows the third box is moved to below, beside it.
                      control(ControlKind::TransparentLabel, kCaption, -500, 150, 600, 24, "公告"),
                      // Cut at the bottom by two pixels, over the columns of the box and the list.
                      control(ControlKind::TransparentLabel, kNote, 4, 178, 362, 24,
                              "注：发放现金红包将扣除可用余额"),
                      // Cut at the right, in the rows of the second box.
                      control(ControlKind::TransparentLabel, kLink, 250, 120, 600, 24, "公告")});
    f.back_colour = kBack;
    Window& w = show(f);
    w.move(40, 40, w.width(), w.height());
    rt.wait_processing_events(200);
    Control& moving = w[kCaption];
    auto move_along = [&] {
        for (int i = 0; i < 3; ++i) {
            moving.set_left(moving.left() - 1);
            rt.do_events();
        }
    };
    move_along();
    w[kCode].move(200, 150, 160, 26);
    move_along();
    rt.wait_processing_events(200);
    for (const char* name : {kAmount, kMemo, kList, kCode}) {
        SCOPED_TRACE(name);
        const std::vector<Colour> pixels = probe::screen_pixels(w[name]);
        ASSERT_FALSE(pixels.empty());
        EXPECT_LT(share_of(pixels, [](Colour c) { return c == kBack; }), 10)
            << "the window's back is painted over the control";
        EXPECT_GT(share_of(pixels, dark), 0) << "no text shows";
    }
}

// Texts the forms measured in narrower fonts than this toolkit's: each shows whole, in free room
// beside it or a little smaller, and nothing runs under another control.
TEST_F(WxRuntimeTest, ATextWiderThanItsPlaceIsFittedNotCut) {
    const std::string name = "商户全称：乌鲁木齐市天山区小鱼儿日用百货店";
    ControlDef box = edit(kAmount, 108, 60, InputMode::Text);
    box.width = 24;
    ControlDef list = control(ControlKind::ListView, kList, 10, 120, 300, 60);
    list.items = {"用户微信(openid)", "备注/微信交易号"};
    list.column_widths = {40, 200};
    Window& w = show(form(
        "Fit", 400, 200,
        {// Free room to its right, up to the window's edge.
         control(ControlKind::Label, kTitle, 10, 10, 120, 20, name),
         // A box placed in the gap of spaces the caption leaves for it, too narrow in this font.
         control(ControlKind::TransparentLabel, kCaption, 55, 60, 200, 20, "红包金额：      元"),
         box,
         // A figure in the gap before its unit, wider than the gap: the row makes room.
         control(ControlKind::Label, kHeading, 10, 90, 200, 20, "成功金额：       元 当日："),
         control(ControlKind::TransparentLabel, kNote, 70, 90, 42, 20, "1234567.89"), list}));
    rt.wait_processing_events(100);

    // Whole, where it is drawn, at a size still readable.
    auto fits = [&](const char* label) {
        const probe::NativeControl n = probe::inspect(w[label]);
        const probe::TextExtent e = probe::measure_text(w[label], w[label].text(), n.width);
        EXPECT_LE(e.width, n.width) << label;
        EXPECT_LE(n.left + n.width, w.width()) << label;
        return n;
    };
    const probe::NativeControl title = fits(kTitle);
    EXPECT_GT(title.width, 120);

    // The caption's characters stay clear of the box (a wide colon's blank half may touch it).
    constexpr int kBlankHalf = 2;
    EXPECT_LE(55 + probe::measure_text(w[kCaption], "红包金额：", 200).width, 108 + kBlankHalf);
    EXPECT_GE(55 + probe::measure_text(w[kCaption], "红包金额：      ", 200).width, 108 + 24);

    // The figure stays where its gap begins and the unit moves on past it.
    const probe::NativeControl figure = fits(kNote);
    EXPECT_EQ(figure.left, 70);
    const int to_unit = probe::measure_text(w[kHeading], "成功金额：       ", 400).width;
    EXPECT_GE(10 + to_unit, figure.left + probe::measure_text(w[kNote], "1234567.89", 400).width);
    fits(kHeading);
    // A small figure again: the row is laid out as the form made it.
    w[kNote].set_text("12.5");
    rt.wait_processing_events(50);
    EXPECT_EQ(probe::inspect(w[kNote]).width, 42);

    // A column as wide as its header; the last one gives the room.
    const probe::NativeControl columns = probe::inspect(w[kList]);
    ASSERT_EQ(columns.column_widths.size(), 2u);
    EXPECT_GE(columns.column_widths[0], probe::measure_text(w[kList], list.items[0], 300).width);
    EXPECT_LT(columns.column_widths[1], 200);
}

TEST_F(WxRuntimeTest, ABoxShowsItsHintSmallerOnlyWhileTheKeyboardIsElsewhere) {
    ControlDef hint = edit(kCode, 10, 10, InputMode::Text);
    hint.width = 150;
    hint.text = "订单号(查询)/交易号(退款)订单号";
    Window& w = show(form("Hint", 300, 100, {edit(kAmount, 10, 50, InputMode::Text), hint}));
    activate(w);
    auto points = [&] {
        rt.wait_processing_events(20);
        return probe::inspect(w[kCode]).font_points;
    };
    w.set_focus(&w[kAmount]);
    EXPECT_LT(points(), 9);
    EXPECT_LE(probe::measure_text(w[kCode], hint.text, 150).width, 150 - 8);
    // Typing, the box keeps its own size; once the keyboard leaves, what was typed shows whole.
    w.set_focus(&w[kCode]);
    EXPECT_EQ(points(), 9);
    w.set_focus(&w[kAmount]);
    EXPECT_LT(points(), 9);
    w[kCode].set_text("123");
    EXPECT_EQ(points(), 9);
}

// A see-through label written on a progress bar (the download's sizes) shows the bar beneath it,
// as the bar moves on; its line, wider than the label in this font, is fitted to the label and
// leaves the room of the controls beside it alone.
TEST_F(WxRuntimeTest, ATextWrittenOnAProgressBarShowsTheBarAndFitsItsLabel) {
    ControlDef bar = control(ControlKind::ProgressBar, kProgressBar, 10, 10, 360, 24);
    ControlDef sizes = control(ControlKind::TransparentLabel, kNote, 150, 10, 100, 24, "50%");
    sizes.align = Align::Centre;
    ControlDef figure = control(ControlKind::TransparentLabel, kText, 10, 50, 42, 20, "Null");
    ControlDef unit = control(ControlKind::TransparentLabel, kCaption, 52, 50, 20, 20, "元");
    Window& w = show(form("Bar", 380, 80, {bar, sizes, figure, unit}));
    w.move(40, 40, w.width(), w.height());
    rt.wait_processing_events(200);
    // Columns of the bar's picture on the screen, inside the label clear of its text and beside
    // it: the same while the bar shows through.
    auto column = [&](int x) {
        const std::vector<Colour> pixels = probe::screen_pixels(w[kProgressBar]);
        std::vector<Colour> out;
        for (int y = 0; y < 24 && !pixels.empty(); ++y) out.push_back(pixels[y * 360 + x]);
        return out;
    };
    const int inside = 150 - 10 + 6, beside = 150 - 10 - 6;
    std::vector<std::vector<Colour>> seen;
    for (const int value : {0, 100}) {
        SCOPED_TRACE(value);
        w[kProgressBar].set_value(value);
        rt.wait_processing_events(50);
        EXPECT_TRUE(wait_until([&] { return column(inside) == column(beside); }))
            << "the label hides the bar beneath it";
        seen.push_back(column(inside));
    }
    EXPECT_NE(seen[0], seen[1]) << "the bar's fill shows under the label";
    EXPECT_EQ(probe::inspect(w[kNote]).width, 100) << "a line that fits leaves the label as it is";
    for (const std::string text : {"23.45M/123.45M", "999.99M/999.99M"}) {
        w[kNote].set_text(text);
        w[kText].set_text("1234567.89");
        rt.wait_processing_events(50);
        const probe::NativeControl n = probe::inspect(w[kNote]);
        EXPECT_LE(probe::measure_text(w[kNote], text, n.width).width, n.width) << text;
        EXPECT_NEAR(n.left + n.width / 2, 150 + 50, 1) << "centred where the form centres it";
        EXPECT_EQ(probe::inspect(w[kText]).width, 42) << "the 元 beside it keeps its room";
    }
}

// An underscore lies below the line in the toolkit's font: the last line of a caption shows it
// where its label has room (a password "demo_password_2024" at the end of a message).
TEST_F(WxRuntimeTest, ACaptionsLastLineShowsTheInkBelowIt) {
    Window& w =
        show(form("Ink", 300, 80,
                  {control(ControlKind::TransparentLabel, kNote, 10, 10, 200, 40, "码:____测试")}));
    w.move(40, 40, w.width(), w.height());
    EXPECT_TRUE(wait_until([&] {
        // The underscores, in the columns after "码:".
        const std::vector<Colour> pixels = probe::screen_pixels(w[kNote]);
        int ink = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ink += i % 200 >= 20 && i % 200 < 40 && dark(pixels[i]);
        return ink > 10;
    })) << "the underscores are cut off";
}

// The red-envelope window as its form makes it: the amount and the wishing typed show in the
// boxes, and the openid box and the follower list show whole, the list's header included.
TEST_F(WxRuntimeTest, TheRedEnvelopeWindowShowsTheAmountAndWishingTyped) {
    namespace n = names::red_envelope;
    const fs::path pictures = fs::path(rt.program_folder()) / "pictures";
    for (const auto& entry : fs::directory_iterator(CORVANTA_FORM_PICTURES))
        fs::copy_file(entry.path(), pictures / entry.path().filename(),
                      fs::copy_options::skip_existing);
    Window& w = show(forms::red_envelope_window());
    w.move(40, 40, w.width(), w.height());
    activate(w);
    for (const auto& [name, typed] : std::vector<std::pair<const char*, const char*>>{
             {n::kAmount, "188"}, {n::kWishing, "Happy New Year 2027"}}) {
        w[name].set_text("");
        probe::click(w[name]);
        ASSERT_TRUE(wait_until([&] { return w[name].has_focus(); }, 1000)) << name;
        probe::type(typed);
        EXPECT_TRUE(wait_until([&] { return w[name].text() == typed; })) << name;
    }
    rt.wait_processing_events(200);
    fs::create_directories(CORVANTA_TEST_ARTIFACTS);
    const std::string path = std::string(CORVANTA_TEST_ARTIFACTS) + "/wx_red_envelope_typed.png";
    fs::remove(path);
    EXPECT_TRUE(probe::save_screenshot(path));

    auto envelope_red = [](Colour c) {
        const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return r > 150 && g < 90 && b < 90;
    };
    for (const char* name : {n::kAmount, n::kWishing, n::kOpenid, n::kFollowers}) {
        SCOPED_TRACE(name);
        std::vector<Colour> pixels = probe::screen_pixels(w[name]);
        ASSERT_FALSE(pixels.empty());
        // The list's rows are red themselves: its header shows whether the list is in sight.
        if (name == n::kFollowers) pixels.resize(static_cast<std::size_t>(w[name].width()) * 16);
        EXPECT_LT(share_of(pixels, envelope_red), 10) << "the envelope is painted over the box";
    }
    for (const char* name : {n::kAmount, n::kWishing}) {
        EXPECT_GT(share_of(probe::screen_pixels(w[name]), dark), 0) << name << ": no text shows";
        EXPECT_EQ(probe::inspect(w[name]).scrolled, 0) << name << ": the text is cut at the left";
    }
}

// ---------------------------------------------------------------------------------------------
// The desktop: system hot keys, the tray icon, minimising to it.

bool have_xdotool() {
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

TEST_F(WxRuntimeTest, SystemHotKeysReachTheirReceiverWhereverTheKeyboardIs) {
    std::vector<int> delivered;
    FormDef def = form("HotKeys", 240, 120, {control(ControlKind::Label, kReceiver, 0, 0, 0, 0)});
    Window& w = show(def, [&](Window& win) {
        win[kReceiver].on_hot_key = [&](int id) { delivered.push_back(id); };
    });
    Control& receiver = w[kReceiver];

    const int f9 = rt.register_hot_key(w, receiver, keys::kF9);
    const int f10 = rt.register_hot_key(w, receiver, keys::kF10);
    ASSERT_GE(f9, 33001);
    EXPECT_EQ(f10, f9 + 1);
    EXPECT_EQ(rt.register_hot_key(w, receiver, keys::kF9), 0);  // ours already
    ASSERT_TRUE(probe::hold_key_elsewhere(keys::kF4));
    EXPECT_EQ(rt.register_hot_key(w, receiver, keys::kF4), 0);  // another client holds it
    EXPECT_EQ(rt.register_hot_key(w, receiver, keys::kF1),
              f9 + 4);  // every attempt took a number
    probe::release_keys_held_elsewhere();

    probe::press_key(keys::kF9);
    ASSERT_TRUE(wait_until([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0], f9);
    probe::press_key(keys::kF4);  // not ours: nothing arrives
    rt.wait_processing_events(150);
    EXPECT_EQ(delivered.size(), 1u);

    // The key reaches the program with its window hidden, and with Caps Lock on.
    w.set_visible(false);
    probe::press_key(keys::kF10);
    ASSERT_TRUE(wait_until([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered[1], f10);
    if (have_xdotool()) {
        ASSERT_EQ(std::system("xdotool key Caps_Lock"), 0);
        probe::press_key(keys::kF9);
        EXPECT_TRUE(wait_until([&] { return delivered.size() == 3; }));
        ASSERT_EQ(std::system("xdotool key Caps_Lock"), 0);
    }

    // A closed window gives its keys back: another window may have them, the old receiver hears
    // nothing.
    const std::size_t before = delivered.size();
    w.close();
    rt.wait_processing_events(50);
    int other_hits = 0;
    Window& other =
        show(def, [&](Window& win) { win[kReceiver].on_hot_key = [&](int) { ++other_hits; }; });
    EXPECT_GT(rt.register_hot_key(other, other[kReceiver], keys::kF9), 0);
    probe::press_key(keys::kF9);
    EXPECT_TRUE(wait_until([&] { return other_hits == 1; }));
    EXPECT_EQ(delivered.size(), before);
}

TEST_F(WxRuntimeTest, ATrayIconNeedsANotificationAreaAndReportsItsUse) {
    std::vector<int> uses;
    Window& w = show(form("Tray", 240, 120, {}),
                     [&](Window& win) { win.on_tray = [&](int e) { uses.push_back(e); }; });

    // Xvfb has no notification area: the icon cannot be shown, and the program is told so.
    EXPECT_FALSE(rt.show_tray_icon(w, "green.png", "收款助手4.1"));
    EXPECT_FALSE(probe::inspect_tray_icon(w).exists);

    probe::NotificationArea area;
    ASSERT_TRUE(area.ok());
    ASSERT_TRUE(rt.show_tray_icon(w, "green.png", "收款助手4.1"));
    auto icon = probe::inspect_tray_icon(w);
    EXPECT_TRUE(icon.exists);
    EXPECT_EQ(icon.picture, "green.png");
    EXPECT_EQ(icon.tip, "收款助手4.1");
    // Updated; still there without its picture.
    EXPECT_TRUE(rt.show_tray_icon(w, "missing.png", "收款助手4.2"));
    EXPECT_EQ(probe::inspect_tray_icon(w).tip, "收款助手4.2");

    for (int use : {1, 2, 3}) probe::use_tray_icon(w, use);
    EXPECT_EQ(uses, (std::vector<int>{1, 2, 3}));

    // With the window hidden to the tray, its menu pops up from the icon.
    ControlDef menu = control(ControlKind::Menu, kMenu, 0, 0, 0, 0);
    menu.items = {"打开主窗口", "-", "退出"};
    std::vector<int> chosen;
    Window& hidden = show(form("Hidden", 200, 100, {menu}), [&](Window& win) {
        win[kMenu].on_menu = [&](int i) { chosen.push_back(i); };
    });
    ASSERT_TRUE(rt.show_tray_icon(hidden, "green.png", "tip"));
    hidden.set_visible(false);
    w.set_visible(false);
    rt.wait_processing_events(100);
    int step = 0;
    const int id = rt.start_timer(250, [&] {
        ++step;
        if (step == 1 || step == 2) probe::press_key(keys::kDown);
        if (step == 3) probe::press_key(keys::kEnter);
    });
    rt.popup_menu(hidden[kMenu]);
    rt.stop_timer(id);
    EXPECT_EQ(chosen, (std::vector<int>{2}));

    rt.remove_tray_icon(w);
    EXPECT_FALSE(probe::inspect_tray_icon(w).exists);
    rt.remove_tray_icon(w);  // twice is harmless

    ASSERT_TRUE(rt.show_tray_icon(w, "green.png", "tip"));
    w.close();  // the icon goes with its window
    EXPECT_FALSE(probe::inspect_tray_icon(w).exists);
}

TEST_F(WxRuntimeTest, AWindowHiddenWhileMinimisedComesBackInItsNormalState) {
    int moved = 0;
    Window& w = show(form("Minimise", 240, 120, {}), [&](Window& win) {
        win.on_moved = [&] {
            ++moved;
            if (win.minimised()) win.set_visible(false);  // to the tray, as the cashier window goes
        };
    });
    w.set_minimised(true);
    EXPECT_EQ(moved, 1);
    rt.wait_processing_events(150);
    EXPECT_FALSE(probe::inspect(w).shown);
    EXPECT_FALSE(probe::inspect(w).viewable);

    w.set_visible(true);
    w.set_minimised(false);
    EXPECT_EQ(moved, 2);
    EXPECT_TRUE(wait_until([&] { return probe::inspect(w).viewable; }));
    EXPECT_TRUE(probe::inspect(w).shown);

    // Hidden and back again at once (the hot keys F9 and F10 pressed together): whatever the
    // toolkit reports late about the states it passed through changes nothing.
    for (int gap : {0, 5, 30}) {
        SCOPED_TRACE(gap);
        w.set_minimised(true);
        rt.wait_processing_events(gap);
        w.set_visible(true);
        w.set_minimised(false);
        rt.wait_processing_events(300);
        EXPECT_FALSE(w.minimised());
        EXPECT_TRUE(w.visible());
        EXPECT_TRUE(probe::inspect(w).viewable);
    }
    rt.wait_processing_events(2200);
    EXPECT_FALSE(w.minimised());
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(moved, 8);
    EXPECT_TRUE(probe::inspect(w).viewable);
}

// ---------------------------------------------------------------------------------------------

// A stripe as the program makes it: a board one pixel wide and two rows high, its upper half
// outlined in the first colour on the second colour, written as a bitmap file.
std::string write_stripe(Runtime& rt, Control& list, Colour first, Colour second,
                         const fs::path& file) {
    const FormDef board_def =
        form("Board", 26, 71, {control(ControlKind::DrawingBoard, kBoard, 8, 8, 1, 50)});
    Window& board_window = rt.load_window(board_def, WindowLoad::Modeless, nullptr, {});
    Control& board = board_window[kBoard];
    const int h = rt.list_row_top(list, 1) - rt.list_row_top(list, 0);
    board.set_height(2 * h);
    board.set_colours(first, second);
    board.draw_rectangle(0, 0, board.width(), board.height() / 2);
    const std::string bytes = board.picture_bytes();
    board_window.close();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file.string();
}

TEST_F(WxRuntimeTest, AListWithAStripePictureAlternatesItsRowColours) {
    constexpr Colour kWhite = 0xFFFFFF, kBlueGrey = 0xF9F4F1;
    ControlDef def = control(ControlKind::ListView, kList, 10, 10, 300, 160);
    def.items = {"单号", "金额"};
    def.column_widths = {200, 80};
    Window& w = show(form("Stripes", 320, 180, {def}));
    Control& list = w[kList];
    const fs::path file =
        fs::temp_directory_path() / ("wx_stripe_" + std::to_string(::getpid()) + ".bmp");
    auto colours = [&] {
        rt.do_events();
        return probe::inspect(list).row_colours;
    };

    // Fewer than two rows: no row height, a picture without pixels, and the plain look.
    list.add_row({"A1", "1"});
    list.set_background_picture(write_stripe(rt, list, kWhite, kBlueGrey, file));
    EXPECT_EQ(colours(), (std::vector<Colour>{kNoColour}));

    list.add_row({"A2", "2"});
    list.add_row({"A3", "3"});
    list.set_background_picture(write_stripe(rt, list, kWhite, kBlueGrey, file));
    EXPECT_EQ(colours(), (std::vector<Colour>{kWhite, kBlueGrey, kWhite}));
    list.add_row({"A4", "4"});  // rows added later take their turn
    EXPECT_EQ(colours(), (std::vector<Colour>{kWhite, kBlueGrey, kWhite, kBlueGrey}));
    list.clear_rows();
    list.add_row({"B1", "1"});
    list.add_row({"B2", "2"});
    EXPECT_EQ(colours(), (std::vector<Colour>{kWhite, kBlueGrey}));

    // The same file written again with other colours, and set again, shows them.
    list.set_background_picture(write_stripe(rt, list, 0x00FF00, 0x0000FF, file));
    EXPECT_EQ(colours(), (std::vector<Colour>{0x00FF00u, 0x0000FFu}));

    list.set_background_picture("");
    EXPECT_EQ(colours(), (std::vector<Colour>{kNoColour, kNoColour}));
    list.set_background_picture((fs::temp_directory_path() / "no_such_stripe.bmp").string());
    EXPECT_EQ(colours(), (std::vector<Colour>{kNoColour, kNoColour}));
    fs::remove(file);
}

TEST_F(WxRuntimeTest, ABoxWhoseStateAPictureOfTheFormShowsDrawsNoIndicatorOfItsOwn) {
    // The cashier's mode radios: a 15 x 15 picture in the radio's indicator place shows the
    // choice.
    ControlDef shown_by_picture = control(ControlKind::PictureBox, kModePicture, 10, 14, 15, 15);
    shown_by_picture.pictures.normal = "dark.png";
    ControlDef mode = control(ControlKind::RadioBox, kMode, 10, 10, 90, 22, "商户刷卡");
    ControlDef other = control(ControlKind::RadioBox, kOtherMode, 110, 10, 90, 22, "顾客扫码");
    ControlDef far_picture = control(ControlKind::PictureBox, kFarPicture, 210, 10, 15, 15);
    far_picture.pictures.normal = "dark.png";
    int clicks = 0;
    Window& w = show(form("Modes", 240, 50, {shown_by_picture, mode, other, far_picture}),
                     [&](Window& win) { win[kMode].on_click = [&] { ++clicks; }; });
    EXPECT_FALSE(probe::inspect(w[kMode]).indicator);
    EXPECT_TRUE(probe::inspect(w[kOtherMode]).indicator);

    // A click on the picture is a click on the radio above it.
    activate(w);
    probe::move_pointer_to(w[kMode], 7, 11);
    rt.wait_processing_events(50);
    probe::mouse_down();
    probe::mouse_up();
    EXPECT_TRUE(wait_until([&] { return clicks == 1; }));
    EXPECT_TRUE(w[kMode].checked());
}

TEST_F(WxRuntimeTest, PicturesShowAsTheirFilesAndOneTheProgramRewritesIsReadAgain) {
    // Pictures are decoded ahead, on other threads, for the window's first paint; one named
    // later is decoded when first drawn. Both show their file.
    const fs::path written =
        fs::temp_directory_path() / ("wx_written_" + std::to_string(::getpid()) + ".png");
    write_picture(written.parent_path(), written.filename().c_str(), kSolidDark);
    ControlDef ahead = control(ControlKind::PictureBox, kFirst, 10, 10, 8, 8);
    ahead.pictures.normal = "gradient.png";
    ControlDef by_path = control(ControlKind::PictureBox, kSecond, 30, 10, 8, 8);
    by_path.pictures.normal = written.string();
    Window& w = show(form("Pictures", 120, 30,
                          {ahead, by_path, control(ControlKind::PictureBox, kPicture, 50, 10, 8, 8),
                           control(ControlKind::PictureBox, kBox, 70, 10, 8, 8)}));
    w[kPicture].set_pictures({"gradient.png", "", "", ""});
    w[kBox].set_pictures({"grey.png", "", "", ""});
    rt.wait_processing_events(150);
    const std::vector<Colour> gradient = probe::screen_pixels(w[kFirst]);
    ASSERT_EQ(gradient.size(), 64u);
    EXPECT_GT(std::set<Colour>(gradient.begin(), gradient.end()).size(), 4u) << "a gradient";
    EXPECT_EQ(probe::screen_pixels(w[kPicture]), gradient);
    const std::vector<Colour> dark = probe::screen_pixels(w[kSecond]);
    const std::vector<Colour> grey = probe::screen_pixels(w[kBox]);
    EXPECT_EQ(std::set<Colour>(dark.begin(), dark.end()).size(), 1u);
    EXPECT_EQ(std::set<Colour>(grey.begin(), grey.end()).size(), 1u);
    EXPECT_NE(dark, grey);

    // The program writes its own picture anew under the same name: the next paint shows the new
    // one.
    write_picture(written.parent_path(), written.filename().c_str(), kSolidGrey);
    w[kSecond].set_pictures({});
    w[kSecond].set_pictures({written.string(), "", "", ""});
    EXPECT_TRUE(wait_until([&] { return probe::screen_pixels(w[kSecond]) == grey; }));
    fs::remove(written);
}

TEST_F(WxRuntimeTest, AProgramsTextInABoxOfSeveralLinesShowsFromItsFirstLine) {
    std::string lines;
    for (int i = 1; i <= 12; ++i) lines += "第" + std::to_string(i) + "行 小票预览\r\n";
    ControlDef made = control(ControlKind::EditBox, kMemo, 10, 10, 220, 64, lines);
    made.multiline = true;
    ControlDef later = control(ControlKind::EditBox, kCode, 10, 90, 220, 64);
    later.multiline = true;
    Window& w = show(form("Preview", 260, 170, {made, later}));
    w[kCode].set_text(lines);
    rt.wait_processing_events(300);
    for (const char* name : {kMemo, kCode}) {
        SCOPED_TRACE(name);
        const probe::NativeControl box = probe::inspect(w[name]);
        ASSERT_TRUE(box.shown);
        // At most the few pixels of room above the first line may be scrolled away.
        EXPECT_LE(box.scrolled, 3) << "the first line is cut or out of sight";
    }
    fs::create_directories(CORVANTA_TEST_ARTIFACTS);
    const std::string path = std::string(CORVANTA_TEST_ARTIFACTS) + "/wx_multiline_boxes.png";
    fs::remove(path);
    EXPECT_TRUE(probe::save_screenshot(path));
}

TEST_F(WxRuntimeTest, AScreenshotShowsChineseTextAndPictures) {
    FormDef main = form("Picture", 460, 300, {});
    main.title = "收款助手 — 画面";
    main.background = "gradient.png";
    ControlDef title =
        control(ControlKind::TransparentLabel, kTitle, 16, 10, 330, 26, "收款助手 Corvanta");
    title.font_size = 13;
    title.bold = true;
    title.text_colour = 0x5A3C1E;
    ControlDef field = control(ControlKind::Label, kField, 20, 50, 62, 26, "账 号");
    field.pictures.normal = "green.png";
    field.text_colour = 0xFFFFFF;
    field.align = Align::Centre;
    ControlDef box = control(ControlKind::EditBox, kAccount, 90, 50, 200, 26, "中文输入 abc");
    ControlDef pw = edit(kPassword, 90, 84, InputMode::Password);
    pw.text = "secret";
    ControlDef ok = control(ControlKind::PictureButton, kOk, 90, 120, 200, 32, "登 录");
    ok.pictures = kSkin;
    ok.text_colour = 0xFFFFFF;
    ControlDef picture = control(ControlKind::PictureBox, kPicture, 310, 50, 60, 60);
    picture.pictures.normal = "checker.png";
    ControlDef missing = control(ControlKind::PictureBox, kMissingPicture, 380, 50, 60, 60);
    missing.pictures.normal = "broken.png";  // draws nothing, breaks nothing
    ControlDef list = control(ControlKind::ListView, kList, 20, 165, 420, 80);
    list.items = {"单号", "金额", "状态"};
    list.column_widths = {200, 90, 100};
    ControlDef message =
        control(ControlKind::Label, kMessage, 20, 252, 420, 40,
                "这是一段很长的中文说明文字，用来检查标签在宽度不够时会自动换行并且仍然清楚可读。");
    message.multiline = true;
    message.back_colour = 0xFFFFFF;
    main.controls = {
        title,   field, box,
        pw,      ok,    picture,
        missing, list,  control(ControlKind::CheckBox, kRemember, 310, 120, 120, 24, "记住密码"),
        message};
    Window& w = show(main);
    w[kList].add_row({"20240305123456", "12.5", "支付成功"});
    w[kList].add_row({"20240305123501", "0.01", "已退款"});
    const fs::path stripe =
        fs::temp_directory_path() / ("wx_shot_stripe_" + std::to_string(::getpid()) + ".bmp");
    w[kList].set_background_picture(write_stripe(rt, w[kList], 0xFFFFFF, 0xF9F4F1, stripe));
    w[kList].add_row({"20240305123502", "3", "支付成功"});
    w.move(40, 40, w.width(), w.height());

    FormDef box_def = form("Message", 280, 130, {});
    box_def.frameless = true;
    box_def.back_colour = 0xF6F6F4;
    ControlDef shape = control(ControlKind::ShapeBox, kBorder, 0, 0, 280, 130);
    shape.text_colour = 0x9BA32B;
    ControlDef text = control(ControlKind::Label, kText, 16, 46, 248, 32,
                              "初始化失败，请检查网络，3秒后自动关闭");
    text.multiline = true;
    text.back_colour = 0xFFFFFF;
    ControlDef confirm = control(ControlKind::PictureButton, kConfirm, 108, 94, 64, 28, "确定");
    confirm.pictures = kSkin;
    confirm.text_colour = 0xFFFFFF;
    box_def.controls = {shape,
                        control(ControlKind::TransparentLabel, kHeading, 37, 7, 202, 24, "警告"),
                        text, confirm};
    Window& message_box = show(box_def);
    message_box.move(540, 120, message_box.width(), message_box.height());
    rt.wait_processing_events(400);

    fs::create_directories(CORVANTA_TEST_ARTIFACTS);
    const std::string path = std::string(CORVANTA_TEST_ARTIFACTS) + "/wx_runtime_window.png";
    fs::remove(path);
    ASSERT_TRUE(probe::save_screenshot(path));
    EXPECT_GT(fs::file_size(path), 10'000u);
    fs::remove(stripe);
}

// Pixels of strong colour: a colour emoji has many; text, stripes and frames have none.
int colourful_pixels(const std::vector<Colour>& pixels) {
    int count = 0;
    for (Colour c : pixels) {
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        if (std::max({r, g, b}) - std::min({r, g, b}) > 100) ++count;
    }
    return count;
}

// WeChat nicknames often hold emoji. The cashier's bill list draws them from the colour emoji
// font that fontconfig falls back to, never as a box of hex digits in the text colour.
TEST_F(WxRuntimeTest, TheBillListDrawsEmojiInANickname) {
    const std::vector<ControlDef>& cashier = forms::cashier_window().controls;
    auto found = std::find_if(cashier.begin(), cashier.end(), [](const ControlDef& c) {
        return c.name == names::cashier::kWechatPage.bill_list;
    });
    ASSERT_NE(found, cashier.end());
    ControlDef bills = *found;
    bills.parent.clear();
    bills.page = -1;
    bills.left = bills.top = 10;
    Window& w = show(form("Bills", bills.width + 20, bills.height + 20, {bills}));
    w.move(40, 40, w.width(), w.height());
    Control& list = w[names::cashier::kWechatPage.bill_list];
    list.add_row({"shop01", "shop01-WXSK_1715760000000", "12.5元", "刷卡:小鱼(o1)", "0元",
                  "2024年5月15日16时", "成功", "购物消费/4200001234202405151234567890"});
    list.add_row({"shop01", "shop01-WXSK_1715760100000", "3元", "刷卡:阿花(o2)", "0元",
                  "2024年5月15日16时1分", "成功", "购物消费/4200001234202405151234567891"});
    rt.wait_processing_events(200);
    const int without = colourful_pixels(probe::screen_pixels(list));

    list.set_cell(0, 3, "刷卡:🐟小鱼😀(o1)");
    list.set_cell(1, 3, "刷卡:🌸阿花(o2)");
    rt.wait_processing_events(200);
    EXPECT_GT(colourful_pixels(probe::screen_pixels(list)) - without, 30);

    fs::create_directories(CORVANTA_TEST_ARTIFACTS);
    const std::string path = std::string(CORVANTA_TEST_ARTIFACTS) + "/wx_bill_list_emoji.png";
    fs::remove(path);
    EXPECT_TRUE(probe::save_screenshot(path));
}

TEST_F(WxRuntimeTest, ADoubleClickOnAListGivesThePointWhereTheRowPositionsCount) {
    ControlDef def = control(ControlKind::ListView, kList, 10, 10, 300, 160);
    def.items = {"单号", "金额"};
    def.column_widths = {200, 80};
    Window& w = show(form("Rows", 320, 180, {def}));
    Control& list = w[kList];
    for (const char* order : {"A1", "A2", "A3"}) list.add_row({order, "1"});
    std::vector<MouseEvent> clicks;
    list.on_double_click = [&](const MouseEvent& e) { clicks.push_back(e); };
    rt.do_events();

    // Points of the list's client area found by the toolkit's own hit test: inside the second
    // row, and below the last one.
    int in_second = -1, below_last = -1;
    for (int y = 0; y < 150 && (in_second < 0 || below_last < 0); ++y) {
        const int row = probe::list_row_at(list, 20, y);
        if (row == 1 && in_second < 0) in_second = y + 2;
        if (row < 0 && in_second >= 0 && below_last < 0) below_last = y + 5;
    }
    ASSERT_GE(in_second, 0);
    ASSERT_GE(below_last, 0);
    for (int y : {in_second, below_last}) {
        probe::move_pointer_to(list, 20, y);
        rt.wait_processing_events(50);
        probe::double_click();
        EXPECT_TRUE(wait_until([&] { return !clicks.empty(); }));
        if (clicks.empty()) return;
        const MouseEvent e = clicks.back();
        clicks.clear();
        EXPECT_EQ(e.x, 20);
        if (y == in_second) {
            EXPECT_GE(e.y, rt.list_row_top(list, 1));
            EXPECT_LT(e.y, rt.list_row_bottom(list, 1));
        } else {
            EXPECT_GE(e.y, rt.list_row_bottom(list, 2));
        }
    }

    // A right press is reported once (it pops the menu up once).
    std::vector<MouseEvent> downs;
    list.on_mouse_down = [&](const MouseEvent& e) { downs.push_back(e); };
    probe::click(list, 2);
    EXPECT_TRUE(wait_until([&] { return !downs.empty(); }));
    rt.wait_processing_events(200);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].button, 2);
}

// What another program pastes from the desktop's clipboard: xclip's reading of it as UTF-8,
// empty when it holds no text. GTK serves our copies from this process, so xclip runs on a
// worker while the UI thread's loop turns. (GDK confirms the clipboard is ours with the X
// server before a copy returns, so xclip never asks the owner before it.)
std::string paste_elsewhere(WxRuntime& rt) {
    const fs::path file =
        fs::temp_directory_path() / ("wx_runtime_paste_" + std::to_string(::getpid()));
    fs::remove(file);
    rt.run_off_ui([&] {
        std::system(("xclip -o -selection clipboard -target UTF8_STRING > '" + file.string() +
                     "' 2>/dev/null")
                        .c_str());
    });
    const std::string pasted = read_whole_file(file.string()).value_or("(xclip wrote nothing)");
    fs::remove(file);
    return pasted;
}

TEST_F(WxRuntimeTest, CopiesReachTheDesktopClipboardWhereOtherProgramsPaste) {
    ASSERT_EQ(std::system("command -v xclip >/dev/null 2>&1"), 0)
        << "xclip (scripts/install-deps.sh) pastes in another program";
    struct Case {
        const char* name;
        std::string text;
        bool from_worker;
    };
    const std::vector<Case> cases = {
        {"a transaction id and Chinese text", "4200001234202403051234567890 微信支付 😀", false},
        {"copied away from the UI thread", "付款中 shop01-WXSK_2", true},
        {"a double click on no cell copies nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.from_worker)
            rt.run_off_ui([&] { set_clipboard_text(c.text); });
        else
            set_clipboard_text(c.text);
        EXPECT_EQ(paste_elsewhere(rt), c.text);
        EXPECT_EQ(clipboard_text(), c.text);
    }
}

TEST_F(WxRuntimeTest, ASingleLineBoxKeepsAPastedTextUpToItsFirstLineBreak) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool pastes with Ctrl+V";
    ControlDef memo = edit(kMemo, 10, 44, InputMode::Text);
    memo.multiline = true;
    memo.height = 60;
    Window& w = show(form("Paste", 400, 140, {edit(kField, 10, 10, InputMode::Text), memo}));
    activate(w);
    // A trade number copied from a bill list's cell keeps the line feed of its reply entry.
    set_clipboard_text("2024051422001456201234567890\nsecond line");
    struct Case {
        const char* box;
        std::string pasted;
    };
    for (const Case& c : {Case{kField, "2024051422001456201234567890"},
                          Case{kMemo, "2024051422001456201234567890\nsecond line"}}) {
        SCOPED_TRACE(c.box);
        w.set_focus(&w[c.box]);
        ASSERT_TRUE(wait_until([&] { return probe::inspect(w[c.box]).focused; }));
        ASSERT_EQ(std::system("xdotool key --clearmodifiers ctrl+v"), 0);
        EXPECT_TRUE(wait_until([&] { return !w[c.box].text().empty(); }));
        rt.wait_processing_events(100);
        EXPECT_EQ(w[c.box].text(), c.pasted);
        EXPECT_EQ(probe::inspect(w[c.box]).text, c.pasted);
    }
}

TEST_F(WxRuntimeTest, AnAmountBoxTakesAPasteAsItIsOrNotAtAll) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool pastes with Ctrl+V";
    Window& w = show(form("Paste", 400, 100, {edit(kAmount, 10, 10, InputMode::Decimal, 9)}));
    activate(w);
    Control& amount = w[kAmount];
    w.set_focus(&amount);
    ASSERT_TRUE(wait_until([&] { return probe::inspect(amount).focused; }));
    // Stripped of the "e" or cut to nine characters, each would read as another amount.
    struct Case {
        std::string clipboard, after;
    };
    for (const Case& c : {Case{"1e9", "1e9"}, Case{"1234567.89", "1e9"}, Case{"12", "1e912"}}) {
        SCOPED_TRACE(c.clipboard);
        set_clipboard_text(c.clipboard);
        ASSERT_EQ(std::system("xdotool key --clearmodifiers ctrl+v"), 0);
        EXPECT_TRUE(wait_until([&] { return amount.text() == c.after; })) << amount.text();
        rt.wait_processing_events(100);
        EXPECT_EQ(amount.text(), c.after);
        EXPECT_EQ(probe::inspect(amount).text, c.after);
    }
}

TEST_F(WxRuntimeTest, WorkOffTheUiThreadKeepsTheWindowsAliveUntilItIsDone) {
    std::atomic<int> ticks{0};
    const int timer = rt.start_timer(20, [&] { ++ticks; });
    std::atomic<bool> off_ui{false};
    const std::int64_t start = rt.steady_ms();
    int ticks_during = 0;
    rt.run_off_ui([&] {
        off_ui = !rt.on_ui_thread();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ticks_during = ticks.load();
    });
    const std::int64_t took = rt.steady_ms() - start;
    rt.stop_timer(timer);

    EXPECT_TRUE(off_ui);
    EXPECT_GE(took, 400);
    EXPECT_GT(ticks_during, 0) << "timers tick while the work runs";
    EXPECT_THROW(rt.run_off_ui([] { throw std::runtime_error("peer gone"); }), std::runtime_error);
}

// ---------------------------------------------------------------------------------------------
// The program's messages and its question, with the long texts the payments show: each is whole
// on the screen as the toolkit measures it (or scrolls above a button still on the screen).

// Long values as a busy shop sees them: 28-digit numbers, a nickname with emoji, 9-digit
// amounts.
const std::string kLongOrder = "ZFBSM_1797320261215114830526247781";
const std::string kLongTransaction = "4200001234202612151234567890";
const std::string kNickname = "🌸小花花的妈妈Flower🌸(上海浦东新区分店)";

std::string long_coupon_question(int notice_repeats) {
    std::string notice;
    for (int i = 0; i < notice_repeats; ++i)
        notice += "本券仅限本店使用，不与其他优惠同享，过期作废，最终解释权归商户所有。";
    return "卡券ID：pFS7Fjg8kV1IdDz01r4SQwMkuCKc\r\n\r\n起始时间：2024年1月1日8时\r\n\r\n"
           "终止时间：2026年12月31日23时59分59秒\r\n\r\n用户微信：" +
           kNickname +
           "(oUpF8uMuAJO_M2pxb1Q9zNjWeS6o)\r\n\r\n可否核销：可以核销(ture)\r\n\r\n"
           "卡券状态：NORMAL\r\n\r\n卡券类型：\"GENERAL_COUPON\"\r\n\r\n"
           "卡券标题：\"满100元减20元全场通用优惠券\"\r\n\r\n"
           "卡券内容：\"全场商品满100元可用，每单限用一张\"\r\n\r\n"
           "商户名称：\"科凡达便利店（上海浦东新区张江高科技园区旗舰店）\"\r\n\r\n注意事项："
           "\"" +
           notice + "\"";
}

// `lines` numbered lines of an order number each, then `last`.
std::string taller_than_the_screen(int lines, const std::string& last) {
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += "第" + std::to_string(i) + "行：" + kLongOrder + "\r\n";
    return text + last;
}

std::string screenshot_path(const std::string& name) {
    fs::create_directories(CORVANTA_TEST_ARTIFACTS);
    return std::string(CORVANTA_TEST_ARTIFACTS) + "/" + name + ".png";
}

TEST_F(WxRuntimeTest, EveryLongMessageShowsWholeInTheMessageBox) {
    namespace mb = names::message_box;
    create_shared_state();
    struct Case {
        const char* name;  // of its screenshot
        std::string title, text;
        int extra_width, extra_height;
        bool scrolls;
    };
    const std::string very_long = taller_than_the_screen(60, "最后一行");
    const std::vector<Case> cases = {
        {"message_query", "查询成功",
         "此笔交易已交易成功\r\n\r\n关联订单：" + kLongOrder +
             "\r\n交易金额：123456789.00元\r\n支付金额：123456789.00元\r\n交易时间："
             "20261215114830\r\n交易账户：" +
             kNickname + "\r\nOpen_id：oUpF8uMuAJO_M2pxb1Q9zNjWeS6o\r\n微信交易号：" +
             kLongTransaction,
         100, 100, false},
        {"message_refund_confirmation", "退款操作提示",
         "1：微信退款功能已开通，测试账号可以直接测试使用；\r\n\r\n"
         "2：正式商户如要求开通微信支付，请联系我们开通；\r\n\r\n"
         "3：开通需提供微信ssl安全证书，可在商户平台下载；\r\n\r\n"
         "4：特约商户暂无法在软件内退款，请登录商户平台退款；\r\n\r\n"
         "5：微信退款后退款金额将在一定时间内退回顾客的账户；\r\n\r\n"
         "6：如果继续退款请点确认按钮，如果取消退款请点叉叉。",
         70, 130, false},
        {"message_refund_success", "退款成功",
         "退款成功：\r\n\r\n原始订单金额：123456789.00\r\n\r\n本次退款金额：123456789."
         "00\r\n\r\n"
         "关联订单号：" +
             kLongOrder + "\r\n\r\n微信交易号：" + kLongTransaction + "\r\n\r\n微信退款单号：" +
             kLongTransaction + "\r\n\r\n商户退款单号：" + kLongOrder +
             "\r\n\r\n退款渠道：ORIGINAL",
         80, 170, false},
        {"message_coupon_question", "是否卡券核销？", long_coupon_question(3), 50, 250, false},
        {"message_alipay_refusal", "",
         "退款失败\r\nACQ.REFUND_AMT_NOT_EQUAL_TOTAL\r\n"
         "退款金额超限，请检查退款金额是否正确，累计退款金额不能超过交易金额的剩余可退金额",
         0, 0, false},
        {"message_settings_save", "", "保存设置失败，请检查config_p.ini是否可写。", 0, 0, false},
        {"message_taller_than_screen", "提示", very_long, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool looked = false;
        const int id = rt.start_timer(200, [&] {
            Window* w = rt.find_window(mb::kWindow);
            if (looked || !w) return;
            looked = true;
            rt.wait_processing_events(300);  // painted
            EXPECT_GE(w->width(), 280 + c.extra_width) << "never smaller than asked";
            EXPECT_GE(w->height(), 130 + c.extra_height) << "never smaller than asked";
            EXPECT_GE(w->top(), 0);
            EXPECT_LE(w->top() + w->height(), rt.screen_height()) << "the box stays on the screen";
            Control& label = (*w)[mb::kText];
            Control& box = (*w)[mb::kScrolledText];
            Control& confirm = (*w)[mb::kConfirmButton];
            Control& shown = c.scrolls ? box : label;
            EXPECT_EQ(label.shown(), !c.scrolls);
            EXPECT_EQ(box.shown(), c.scrolls);
            EXPECT_LE(shown.top() + shown.height(), confirm.top()) << "the button below the text";
            EXPECT_LE(confirm.top() + confirm.height(), w->height()) << "the button inside the box";
            EXPECT_TRUE(probe::inspect(confirm).shown);
            if (c.scrolls) {
                const probe::NativeControl native = probe::inspect(box);
                EXPECT_TRUE(native.shown);
                EXPECT_EQ(native.text, label.text()) << "the whole text, to scroll through";
            } else {
                // The toolkit's own measurement of the text as the label lays it out.
                EXPECT_LE(rt.text_height(label, label.text(), label.width()), label.height())
                    << "the whole text fits the label";
            }
            EXPECT_TRUE(probe::save_screenshot(screenshot_path(c.name)));
            probe::click(confirm);
        });
        EXPECT_EQ(show_message(c.text, c.title, c.extra_width, c.extra_height), 1);
        rt.stop_timer(id);
        EXPECT_TRUE(looked);
    }
}

TEST_F(WxRuntimeTest, TheQuestionAsksWithYesAndNoInChineseItsIconAndItsWholeText) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool answers the dialog";
    // The tests run in the C locale (a system that does not speak Chinese): the buttons still
    // read 是 and 否.
    struct Case {
        const char* name;  // of its screenshot
        std::string text;
        const char* keys;
        bool yes;
        bool scrolls;
    };
    const std::string very_long =
        taller_than_the_screen(80, "退款过程不可逆，确认需要退款给顾客？");
    const std::vector<Case> cases = {
        {"question_refund",
         "您的此次操作将退款：123456789.00 元到原支付宝支付的账户；\r\n\r\n"
         "退款过程不可逆，确认需要退款给顾客？",
         "Return", true, false},
        {"question_long_paragraph", long_coupon_question(4), "Escape", false, false},
        {"question_taller_than_screen", very_long, "Return", true, true},
    };
    auto without_breaks = [](std::string text) {
        std::erase_if(text, [](char ch) { return ch == '\r' || ch == '\n' || ch == ' '; });
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe::NativeQuestion seen;
        const int id = rt.start_timer(300, [&] {
            if (!seen.exists) {
                seen = probe::inspect_question();
                if (!seen.exists) return;
                rt.wait_processing_events(300);  // painted
                EXPECT_TRUE(probe::save_screenshot(screenshot_path(c.name)));
            }
            answer_dialog("Question", c.keys);
        });
        EXPECT_EQ(rt.system_question(c.text, "Question"), c.yes);
        rt.stop_timer(id);
        ASSERT_TRUE(seen.exists);
        EXPECT_EQ(seen.title, "Question");
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"是", "否"}));
        EXPECT_EQ(seen.default_button, "是");
        EXPECT_TRUE(seen.icon) << "the question icon";
        EXPECT_EQ(without_breaks(seen.text), without_breaks(c.text)) << "nothing of it lost";
        EXPECT_TRUE(seen.text_fits) << "whole, measured by the toolkit, or scrolled";
        EXPECT_EQ(seen.scrolls, c.scrolls);
        EXPECT_TRUE(seen.buttons_on_screen);
        rt.wait_processing_events(200);
    }
}

}  // namespace
}  // namespace corvanta

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!corvanta::wx_testing::start(argc, argv)) {
        std::fprintf(stderr, "wx_runtime_tests need an X display: run them under xvfb-run\n");
        return 1;
    }
    const std::filesystem::path folder = corvanta::make_program_folder();
    corvanta::wx_testing::runtime().set_program_folder(folder.string());
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder);
    return result;
}
