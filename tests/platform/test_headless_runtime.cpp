// The headless runtime: virtual clock, timers inside nested waits, modal answers, scripted input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/headless/headless_runtime.h"

namespace corvanta {
namespace {

// The test windows and their controls, named where a form is defined and where it is looked up.
constexpr const char* kWindow = "W";
constexpr const char* kMainWindow = "Main";
constexpr const char* kDialog = "Dialog";
constexpr const char* kToken = "token";
constexpr const char* kMarquee = "marquee";
constexpr const char* kButton = "b";
constexpr const char* kLabel = "label";
constexpr const char* kScan = "scan";
constexpr const char* kTimer = "t";

// Every form the tests load is 200 by 100; only the name and the controls differ between tests.
FormDef form(const std::string& name, std::vector<ControlDef> controls = {}) {
    FormDef f;
    f.name = name;
    f.width = 200;
    f.height = 100;
    f.controls = std::move(controls);
    return f;
}

// The interval matters only for Timer controls here; every other kind keeps the default 0.
ControlDef def(ControlKind kind, const std::string& name, int interval = 0) {
    ControlDef c;
    c.kind = kind;
    c.name = name;
    c.interval = interval;
    return c;
}

// SetUp installs rt as the process-wide runtime, so free functions such as current_time_ms read
// its virtual clock, and TearDown removes it so no later test reaches a destroyed runtime.
class HeadlessRuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override { set_runtime(&rt); }
    void TearDown() override { set_runtime(nullptr); }
    // The argument is the wall-clock start: now_ms() begins at 1'000'000 while steady_ms() begins
    // at 0, as the first test checks.
    HeadlessRuntime rt{1'000'000};
};

// A wait moves the steady clock and the wall clock by the same amount, and current_time_ms gives
// the wall time as decimal text.
TEST_F(HeadlessRuntimeTest, WaitsMoveOnlyTheVirtualClock) {
    EXPECT_EQ(rt.steady_ms(), 0);
    EXPECT_EQ(current_time_ms(), "1000000");
    rt.wait_processing_events(3000);
    EXPECT_EQ(rt.steady_ms(), 3000);
    EXPECT_EQ(rt.now_ms(), 1'003'000);
}

// The outer wait spans 500 to 3500; the ticks at 1000, 2000 and 3000 each spend 200 in their own
// wait inside it, yet the outer wait still resumes at 3500, not 3500 plus 600, so nested waits
// share the outer wait's span rather than extend it.
TEST_F(HeadlessRuntimeTest, TimerTickInsideANestedWaitCompletesBeforeTheWaitResumes) {
    std::vector<std::string> log;
    Window& w = rt.load_window(form(kWindow, {def(ControlKind::Timer, kToken, 1000)}),
                               WindowLoad::Modeless, nullptr, nullptr);
    w[kToken].on_tick = [&] {
        log.push_back("tick@" + std::to_string(rt.steady_ms()));
        rt.wait_processing_events(200);  // the tick's own exchange takes a while
        log.push_back("tick done@" + std::to_string(rt.steady_ms()));
    };
    // A payment-length wait that starts at 500 and lasts 3000.
    rt.schedule_at(500, [&] {
        log.push_back("wait@500");
        rt.wait_processing_events(3000);
        log.push_back("resumed@" + std::to_string(rt.steady_ms()));
    });
    // 3600 lies past the resumption at 3500 but before the next tick at 4000, so the log ends with
    // "resumed@3500".
    rt.advance(3600);
    EXPECT_EQ(log, (std::vector<std::string>{"wait@500", "tick@1000", "tick done@1200", "tick@2000",
                                             "tick done@2200", "tick@3000", "tick done@3200",
                                             "resumed@3500"}));
}

// With interval 20, advancing 100 fires at 20, 40, 60, 80 and 100, which gives 5; disabled, or
// enabled with interval 0, adds none; interval 50 adds 2 more over the next 100, giving 7.
TEST_F(HeadlessRuntimeTest, TimersStopWithIntervalZeroOrDisabled) {
    Window& w = rt.load_window(form(kWindow, {def(ControlKind::Timer, kMarquee, 20)}),
                               WindowLoad::Modeless, nullptr, nullptr);
    int ticks = 0;
    w[kMarquee].on_tick = [&] { ++ticks; };
    rt.advance(100);
    EXPECT_EQ(ticks, 5);
    w[kMarquee].set_enabled(false);
    rt.advance(100);
    w[kMarquee].set_enabled(true);
    w[kMarquee].set_interval(0);
    rt.advance(100);
    EXPECT_EQ(ticks, 5);
    w[kMarquee].set_interval(50);
    rt.advance(100);
    EXPECT_EQ(ticks, 7);
}

// load_window with WindowLoad::Modal returns only after the armed answer for that name has closed
// the dialog; while it is open, a click on the parent window's button is refused, so user_click
// returns false.
TEST_F(HeadlessRuntimeTest, ModalWindowUsesItsArmedAnswerAndBlocksTheOthers) {
    Window& main = rt.load_window(form(kMainWindow, {def(ControlKind::Button, kButton)}),
                                  WindowLoad::Modeless, nullptr, nullptr);
    bool main_blocked_meanwhile = false;
    std::string seen;
    rt.arm(kDialog, [&](Window& dialog) {
        main_blocked_meanwhile = !main[kButton].user_click();
        seen = dialog[kLabel].text();
        dialog.close();
    });
    ControlDef label = def(ControlKind::Label, kLabel);
    label.text = "hello";
    rt.load_window(form(kDialog, {label}), WindowLoad::Modal, &main, nullptr);
    EXPECT_TRUE(main_blocked_meanwhile);
    EXPECT_EQ(seen, "hello");
    // Once the dialog has closed, the parent takes input again.
    EXPECT_TRUE(main.accepts_input());
}

// A modal window or question takes the keyboard from the window the person works in and gives it
// back when it closes: the focused box sees its lost-focus (after its number-form rewrite) and then
// its got-focus, as when the person clicks elsewhere and back. One modal over another takes it only
// from the one beneath; the picture button that opens the window never holds the keyboard.
TEST_F(HeadlessRuntimeTest, AModalWindowTakesTheFocusAndGivesItBack) {
    constexpr const char* kAmount = "amount";
    constexpr const char* kOrder = "order";
    constexpr const char* kInner = "Inner";
    std::vector<std::string> events;
    // Hooks every control of a window so that each focus change is logged as window.control; the
    // lost-focus entry carries the control's text at that moment, which shows whether the number
    // rewrite ("12.50" to "12.5") came first.
    auto track = [&events](Window& w) {
        for (const auto& c : w.controls()) {
            Control* control = c.get();
            const std::string name = w.name() + "." + control->name();
            control->on_lost_focus = [&events, name, control] {
                events.push_back("lost " + name + " " + control->text());
            };
            control->on_got_focus = [&events, name] { events.push_back("got " + name); };
        }
    };
    // An edit box in the given input mode, Text unless stated; the amount box is Decimal so its
    // text is rewritten when it loses the focus.
    auto box = [](const char* name, InputMode mode = InputMode::Text) {
        ControlDef c = def(ControlKind::EditBox, name);
        c.input_mode = mode;
        return c;
    };
    Window& main = rt.load_window(form(kMainWindow, {box(kAmount, InputMode::Decimal), box(kOrder),
                                                     def(ControlKind::PictureButton, kButton)}),
                                  WindowLoad::Modeless, nullptr, track);
    // The "shown" and "returned" markers bracket the modal load, so whatever lies between them is
    // caused by the dialog alone.
    auto show_dialog = [&] {
        events.push_back("shown");
        rt.load_window(form(kDialog, {box(kOrder)}), WindowLoad::Modal, &main, track);
        events.push_back("returned");
    };
    // The picture button never holds the keyboard, so the click leaves the focus where it was and
    // the lost-focus entries come from the dialog, not from the click.
    main[kButton].on_click = show_dialog;
    struct Case {
        const char* name;
        std::function<void()> arrange;            // before the window opens
        std::function<void(Window&)> while_open;  // inside it
        std::vector<std::string> events;
    };
    // The cases run in order and each builds on the focus the one before left behind: the second
    // relies on amount still holding "12.5", the third on order having been given the focus by the
    // second, and the fourth restores order's visibility and amount's focus.
    const std::vector<Case> cases = {
        {"a number box: rewritten before its lost-focus, got-focus after the window closed",
         [&] { main[kAmount].user_text("12.50"); },
         {},
         {"shown", "lost Main.amount 12.5", "got Main.amount", "returned"}},
        {"the focus moved meanwhile: the new box gets it back, the old one loses it once",
         {},
         [&](Window&) { main.set_focus(&main[kOrder]); },
         {"shown", "lost Main.amount 12.5", "got Main.order", "returned"}},
        {"the box hidden meanwhile: nothing comes back",
         {},
         [&](Window&) { main[kOrder].set_visible(false); },
         {"shown", "lost Main.order ", "returned"}},
        {"a window over the window: the dialog's box alone loses and gets the focus",
         [&] {
             main[kOrder].set_visible(true);
             main.set_focus(&main[kAmount]);
             events.clear();
         },
         [&](Window& dialog) {
             // Inside the dialog the focus sits on its own box, so the inner modal window and the
             // question that follow take it only from Dialog.order and return it there;
             // Main.amount gets it back only when the dialog closes.
             rt.focus(dialog[kOrder]);
             rt.arm(kInner, [](Window& inner) { inner.close(); });
             events.push_back("inner");
             rt.load_window(form(kInner), WindowLoad::Modal, &dialog, nullptr);
             rt.arm_question("?", true);
             rt.system_question("sure?", "?");
         },
         {"shown", "lost Main.amount 12.5", "got Dialog.order", "inner", "lost Dialog.order ",
          "got Dialog.order", "lost Dialog.order ", "got Dialog.order", "got Main.amount",
          "returned"}},
    };
    // Main.amount holds the focus before the first case, so that case's dialog has a box to take
    // it from.
    rt.focus(main[kAmount]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        // Clearing after arrange keeps the focus changes made while setting up out of the expected
        // events.
        events.clear();
        rt.arm(kDialog, [&](Window& dialog) {
            if (c.while_open) c.while_open(dialog);
            dialog.close();
        });
        // The click itself is accepted, because no modal window is open over main at that point.
        EXPECT_TRUE(rt.click(main[kButton]));
        EXPECT_EQ(events, c.events);
    }

    // The question alike; a lost-focus handler that shows a message of its own takes nothing twice.
    main.set_focus(&main[kOrder]);
    events.clear();
    int asked = 0;
    // The counter lets only the first lost-focus open a dialog of its own; the expected events
    // show one lost and one got, so that nested dialog takes nothing more from Main.order.
    main[kOrder].on_lost_focus = [&] {
        events.push_back("lost Main.order");
        if (asked++ == 0) {
            rt.arm(kDialog, [](Window& dialog) { dialog.close(); });
            rt.load_window(form(kDialog), WindowLoad::Modal, &main, nullptr);
        }
    };
    rt.arm_question("?", false);
    // system_question returns the answer armed for its title, here false.
    EXPECT_FALSE(rt.system_question("sure?", "?"));
    EXPECT_EQ(events, (std::vector<std::string>{"lost Main.order", "got Main.order"}));
    EXPECT_TRUE(main[kOrder].has_focus());

    // A window without a focused control sees nothing.
    main.set_focus(nullptr);
    events.clear();
    rt.arm_question("?", true);
    rt.system_question("sure?", "?");
    EXPECT_TRUE(events.empty());
}

// With no armed answer, or with an answer that leaves the window open, a modal load throws
// UnansweredWindow rather than blocking the test forever.
TEST_F(HeadlessRuntimeTest, UnansweredModalWindowFailsInsteadOfHanging) {
    EXPECT_THROW(rt.load_window(form(kDialog), WindowLoad::Modal, nullptr, nullptr),
                 UnansweredWindow);
    rt.arm(kDialog, [](Window&) {});  // an answer that forgets to close the window
    EXPECT_THROW(rt.load_window(form(kDialog), WindowLoad::Modal, nullptr, nullptr),
                 UnansweredWindow);
}

// Save-dialog answers are taken in the order they were armed: the bare name gets the extension
// given as the third field, the nullopt answer stands for a cancel, and a third dialog with
// nothing left to answer throws.
TEST_F(HeadlessRuntimeTest, TheSaveDialogTakesItsArmedAnswerAndAddsTheExtensionToABareName) {
    rt.arm_save_path("/tmp/out/报表");
    rt.arm_save_path(std::nullopt);
    EXPECT_EQ(rt.choose_save_path({"Excel文件(*.xls)|*.xls", "/tmp/out", "xls"}),
              "/tmp/out/报表.xls");
    EXPECT_EQ(rt.choose_save_path({"Excel文件(*.xls)|*.xls", "/tmp/out", "xls"}), std::nullopt);
    // save_dialogs() records every dialog shown, the cancelled one too, with the folder it was
    // asked to open in.
    ASSERT_EQ(rt.save_dialogs().size(), 2u);
    EXPECT_EQ(rt.save_dialogs()[0].folder, "/tmp/out");
    EXPECT_THROW(rt.choose_save_path({}), UnansweredWindow);
}

// Answers are kept per title and used in order: the two for "警告：" give true and then false, and a
// third question under that title throws even though the answer for "Other" is still waiting.
TEST_F(HeadlessRuntimeTest, ASystemQuestionTakesTheAnswerArmedForItsTitleInOrder) {
    rt.arm_question("警告：", true);
    rt.arm_question("警告：", false);
    rt.arm_question("Other", true);
    rt.advance(250);
    EXPECT_TRUE(rt.system_question("确认需要退款给顾客？", "警告："));
    EXPECT_FALSE(rt.system_question("again?", "警告："));
    EXPECT_THROW(rt.system_question("a third time?", "警告："), UnansweredWindow);
    ASSERT_EQ(rt.questions().size(), 3u);
    EXPECT_EQ(rt.questions()[0].text, "确认需要退款给顾客？");
    EXPECT_EQ(rt.questions()[0].title, "警告：");
    // at_ms records the virtual time at which the question was asked, here 250 after the advance.
    EXPECT_EQ(rt.questions()[0].at_ms, 250);
    EXPECT_TRUE(rt.system_messages().empty()) << "a question is no plain message";
}

// The extension is added when the last path part has none: a trailing dot is replaced rather than
// doubled, a leading dot alone does not count as an extension, a dot in a folder name is ignored,
// and any extension already present, even another one, is kept.
TEST(SavePath, ABareNameGetsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/report", "/a/report.xls"},     {"/a/report.xls", "/a/report.xls"},
        {"/a/report.txt", "/a/report.txt"}, {"/a/report.", "/a/report.xls"},
        {"/a/.hidden", "/a/.hidden.xls"},   {"/a.b/report", "/a.b/report.xls"},
        {"report", "report.xls"},
    };
    for (const auto& [typed, saved] : cases) EXPECT_EQ(with_default_extension(typed, "xls"), saved);
}

// type_text spaces the characters 4 ms apart, so they carry 0, 4 and 8; Enter comes right after
// the last character, at 8, and adds no text. The handler returns false, so every key reaches the
// box.
TEST_F(HeadlessRuntimeTest, TypedCharactersCarryTheirVirtualTimes) {
    Window& w = rt.load_window(form(kWindow, {def(ControlKind::EditBox, kScan)}),
                               WindowLoad::Modeless, nullptr, nullptr);
    std::vector<std::int64_t> times;
    w[kScan].on_key_down = [&](const KeyEvent& e) {
        times.push_back(e.time_ms);
        return false;
    };
    ASSERT_TRUE(rt.focus(w[kScan]));
    rt.type_text(w, "134", 4);
    rt.press_key(w, keys::kEnter);
    EXPECT_EQ(w[kScan].text(), "134");
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 4, 8, 8}));
}

// The box is Decimal with room for four characters. Traced: '1' gives "1", the period gives "1.",
// 'X' is swallowed by the handler, the minus gives "1.-", '5' gives "1.-5", and the rest follows
// the comment below. The handler sees all seven keys, the refused ones too.
TEST_F(HeadlessRuntimeTest, AQueuedKeyReachesTheBoxFocusedAtTheNextTurnAsATypedKeyWould) {
    ControlDef amount = def(ControlKind::EditBox, kScan);
    amount.input_mode = InputMode::Decimal;
    amount.max_length = 4;
    Window& w = rt.load_window(form(kWindow, {amount, def(ControlKind::EditBox, kLabel)}),
                               WindowLoad::Modeless, nullptr, nullptr);
    std::vector<KeyEvent> seen;
    w[kScan].on_key_down = [&](const KeyEvent& e) {
        seen.push_back(e);
        return e.key_code == 'X';  // a handler may swallow a key as it may a typed one
    };
    ASSERT_TRUE(rt.focus(w[kScan]));
    // The clock moves to 25 before the keys are queued, so the turn that takes them runs at 25.
    rt.advance(25);
    for (int key : {int{'1'}, keys::kOemPeriod, int{'X'}, keys::kOemMinus, int{'5'}, int{'6'},
                    keys::kBackspace})
        rt.queue_key_press(w, key);
    EXPECT_EQ(w[kScan].text(), "");  // nothing before the event turn
    // Queued keys wait for an event turn; this wait runs one, and the keys are delivered in their
    // queued order.
    rt.wait_processing_events(10);
    // The limit of four refused the 6; Backspace erased the 5.
    EXPECT_EQ(w[kScan].text(), "1.-");
    ASSERT_EQ(seen.size(), 7u);
    // The period key reports its key code together with the character it types, and Backspace
    // reports no character at all.
    EXPECT_EQ(seen[1].key_code, 0xBE);
    EXPECT_EQ(seen[1].character, U'.');
    EXPECT_EQ(seen[0].character, U'1');
    EXPECT_EQ(seen[6].character, 0u);
    EXPECT_EQ(seen[6].time_ms, 25);  // the virtual time of the turn that took it

    // The key goes where the focus is when it arrives, and a closed window gets none.
    rt.queue_key_press(w, '7');
    ASSERT_TRUE(rt.focus(w[kLabel]));
    rt.do_events();
    EXPECT_EQ(w[kLabel].text(), "7");
    // The window is closed before the turn comes, so the 8 is dropped and label keeps "7".
    rt.queue_key_press(w, '8');
    w.close();
    rt.do_events();
    EXPECT_EQ(w[kLabel].text(), "7");
}

TEST_F(HeadlessRuntimeTest, AKeyQueuedBeforeAModalWindowOrAQuestionReachesNothingAfterIt) {
    // A key queued for a box and a modal window shown before its turn: the key was meant for the
    // window as it was before, and arrives at none once the modal window has gone (as in real
    // windows, where it arrives while the window is held off by the modal one).
    Window& w = rt.load_window(form(kWindow, {def(ControlKind::EditBox, kScan)}),
                               WindowLoad::Modeless, nullptr, nullptr);
    ASSERT_TRUE(rt.focus(w[kScan]));
    rt.arm(kDialog, [](Window& dialog) { dialog.close(); });
    rt.arm_question("警告：", true);
    // Each way of showing something runs between queuing a key and the next event turn, and after
    // it the key reaches the box not at all.
    const std::vector<std::pair<const char*, std::function<void()>>> shown_between = {
        {"a modal window", [&] { rt.load_window(form(kDialog), WindowLoad::Modal, &w, nullptr); }},
        {"a question", [&] { rt.system_question("确认？", "警告："); }},
    };
    for (const auto& [what, show] : shown_between) {
        SCOPED_TRACE(what);
        rt.queue_key_press(w, '1');
        show();
        rt.do_events();
        EXPECT_EQ(w[kScan].text(), "");
    }
    // With nothing shown between queuing and the turn, the key arrives, so the box itself was able
    // to take the earlier ones.
    rt.queue_key_press(w, '2');
    rt.do_events();
    EXPECT_EQ(w[kScan].text(), "2");
}

// For every key code from 1 to 255 that types a character, mapping that character back gives the
// same key; codes that type nothing, such as Backspace, are skipped.
TEST(VirtualKeys, EveryKeyThatTypesACharacterIsTheKeyOfThatCharacter) {
    for (int key = 1; key < 256; ++key) {
        const char32_t c = keys::character_of_key(key);
        if (c != 0) {
            EXPECT_EQ(keys::key_for_character(c), key) << key;
        }
    }
    EXPECT_EQ(keys::character_of_key(0xBE), U'.');
    EXPECT_EQ(keys::character_of_key(keys::kBackspace), 0u);
}

// The background work runs on the next event turn inside advance; end_program throws ProgramEnded
// through advance to the test, stamped with the virtual time 1000 at which it ended rather than
// the 5000 asked for, after the exit routine has run.
TEST_F(HeadlessRuntimeTest, BackgroundWorkRunsOnTheNextTurnAndEndUnwindsToTheTest) {
    bool exit_routine_ran = false;
    rt.set_exit_routine([&] { exit_routine_ran = true; });
    rt.run_in_background([&] {
        rt.wait_processing_events(1000);
        rt.end_program(0);
    });
    try {
        rt.advance(5000);
        FAIL() << "the program did not end";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.at_ms, 1000);
        EXPECT_EQ(end.exit_code, 0);
    }
    EXPECT_TRUE(exit_routine_ran);
    EXPECT_TRUE(rt.ended());
}

// Closing raises on_destroyed once, and the closed window's timer, which would have ticked ten
// times over 100, never fires; find_window then returns nullptr for that name.
TEST_F(HeadlessRuntimeTest, ClosingAWindowRaisesDestroyedAndForgetsIt) {
    Window& w = rt.load_window(form(kWindow, {def(ControlKind::Timer, kTimer, 10)}),
                               WindowLoad::Modeless, nullptr, nullptr);
    int destroyed = 0, ticks = 0;
    w.on_destroyed = [&] { ++destroyed; };
    w[kTimer].on_tick = [&] { ++ticks; };
    w.close();
    rt.advance(100);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(rt.find_window(kWindow), nullptr);
}

// While run_off_ui waits for its worker, the runtime keeps handling events: the callback given to
// during_exchange clicks and posts, and only then releases the spinning worker, so its post comes
// third. Off-thread work spends no virtual time, so the clock stays at 500, and exchanges() counts
// one call.
TEST_F(HeadlessRuntimeTest, WorkOffTheUiThreadLetsThePersonActMeanwhileAndTakesNoVirtualTime) {
    Window& w = rt.load_window(form(kWindow, {def(ControlKind::Button, kButton)}),
                               WindowLoad::Modeless, nullptr, nullptr);
    rt.advance(500);
    std::vector<std::string> order;
    std::atomic<bool> release{false};
    std::thread::id worker_thread;
    w[kButton].on_click = [&] { order.push_back("click"); };
    rt.during_exchange([&] {
        rt.click(w[kButton]);
        rt.post_to_ui([&] { order.push_back("posted"); });
        release = true;  // the work finishes only after the person acted
    });
    rt.run_off_ui([&] {
        worker_thread = std::this_thread::get_id();
        while (!release) std::this_thread::yield();
        rt.post_to_ui([&] { order.push_back("posted by the work"); });
    });
    order.push_back("returned");

    EXPECT_NE(worker_thread, std::this_thread::get_id());
    EXPECT_EQ(order,
              (std::vector<std::string>{"click", "posted", "posted by the work", "returned"}));
    EXPECT_EQ(rt.steady_ms(), 500);
    EXPECT_EQ(rt.exchanges(), 1);
}

TEST_F(HeadlessRuntimeTest, AFaultOfTheWorkOffTheUiThreadReachesTheCaller) {
    // An exception thrown by the work surfaces from run_off_ui in the caller.
    EXPECT_THROW(rt.run_off_ui([] { throw std::runtime_error("peer gone"); }), std::runtime_error);
    // Away from the UI thread it is a plain call.
    std::thread::id ran_on;
    std::thread([&] { rt.run_off_ui([&] { ran_on = std::this_thread::get_id(); }); }).join();
    // A non-default id shows that the work had run by the time run_off_ui returned on that other
    // thread.
    EXPECT_NE(ran_on, std::thread::id());
}

// Consecutive calls reuse the same parked worker thread. A call started during another's wait gets
// a different worker; if it were queued behind the outer work, that work would spin forever
// waiting for inner_ran.
TEST_F(HeadlessRuntimeTest, WorkOffTheUiThreadGoesToAParkedWorkerAndWorkStartedMeanwhileToAnother) {
    std::thread::id first, second, nested;
    rt.run_off_ui([&] { first = std::this_thread::get_id(); });
    rt.run_off_ui([&] { second = std::this_thread::get_id(); });
    EXPECT_EQ(second, first);

    // An exchange a handler starts during another's wait runs beside it, not after it: the outer
    // work ends only once the inner one has run.
    std::atomic<bool> inner_ran{false};
    rt.during_exchange([&] {
        rt.run_off_ui([&] {
            nested = std::this_thread::get_id();
            inner_ran = true;
        });
    });
    rt.run_off_ui([&] {
        while (!inner_ran) std::this_thread::yield();
    });
    EXPECT_NE(nested, first);
    EXPECT_NE(nested, std::this_thread::get_id());
}

// The callback throws while the work is still running, yet run_off_ui passes the exception on only
// after the work has set done; the sleep gives an early return time to show up, which would leave
// the worker writing into a frame that no longer exists.
TEST_F(HeadlessRuntimeTest, AWaitLeftByAnExceptionReturnsOnlyOnceItsWorkIsDone) {
    std::atomic<bool> left{false};
    bool done = false;  // in the caller's frame, as an exchange's result is
    rt.during_exchange([&] {
        left = true;
        throw std::runtime_error("the program ended");
    });
    EXPECT_THROW(rt.run_off_ui([&] {
        while (!left) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
    }),
                 std::runtime_error);
    EXPECT_TRUE(done);
}

// user_close asks on_query_close each time: a false answer leaves the window open and returns
// false, a true one closes it; the two calls ask twice.
TEST_F(HeadlessRuntimeTest, ThePersonsCloseAsksTheWindowFirst) {
    Window& w = rt.load_window(form(kWindow), WindowLoad::Modeless, nullptr, nullptr);
    bool may_close = false;
    int asked = 0;
    w.on_query_close = [&] {
        ++asked;
        return may_close;
    };
    EXPECT_FALSE(w.user_close());
    EXPECT_FALSE(w.closed());
    may_close = true;
    EXPECT_TRUE(w.user_close());
    EXPECT_TRUE(w.closed());
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace corvanta
