#pragma once
// CashierWindow open in the headless runtime with the handlers a test binds, the settings page
// shown, a recorded print system with three printers, and a fresh program folder for
// "config_p.ini".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "platform/headless/headless_runtime.h"
#include "platform/headless/recording_printing.h"
#include "platform/services/ini_file.h"
#include "platform/services/printing.h"
#include "shared/shared_state.h"

namespace corvanta::testing {

inline constexpr const char* kHotline = "400-123-4567";

/// The shop's receipt texts, print_1 .. print_5, in the order a receipt prints them.
inline constexpr const char* kReceiptTextBoxes[] = {
    names::cashier::kReceiptHeading, names::cashier::kReceiptTitle, names::cashier::kReceiptSlogan,
    names::cashier::kReceiptFooter, names::cashier::kAfterSales};

class PrintingTest : public ::testing::Test {
  protected:
    struct ShownMessage {
        std::string title, text;
    };

    void SetUp() override {
        setenv("CORVANTA_RECEIPT_HOTLINE", kHotline, 1);
        char folder_template[] = "/tmp/corvanta-printing-XXXXXX";
        folder_ = mkdtemp(folder_template);
        rt = std::make_unique<HeadlessRuntime>();
        rt->set_program_folder(folder_);
        set_runtime(rt.get());
        create_shared_state();
        printers.set_destinations(std::vector<std::string>{"Kitchen", "Receipt58", "Office"});
        printers.set_default("Office");
        set_print_service(&printers);
        cashier = &rt->load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                   [this](Window& w) { attach_handlers(w); });
        w()[names::cashier::kPages].set_value(3);  // the settings page, so its controls take clicks
    }

    void TearDown() override {
        set_print_service(nullptr);
        release_shared_state();
        set_runtime(nullptr);
        rt.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    /// The handlers bound when the window loads: none here, the records need none.
    virtual void attach_handlers(Window&) {}

    Window& w() { return *cashier; }
    const std::string& program_folder() const { return folder_; }
    CashierSettings& settings() { return shared_state().settings; }
    const std::vector<RecordingPrintService::RecordedJob>& jobs() { return printers.jobs(); }

    /// The saved printer choice in the program folder's "config_p.ini".
    void save_choice(const std::string& value) {
        ASSERT_TRUE(ini_write(folder_ + "/config_p.ini", "程序配置", "打印机器选择项", value));
    }

    /// Receipts printed, `copies` each, on the chosen printer.
    void printing_on(const std::string& copies, const std::string& chosen = "Receipt58") {
        w()[names::cashier::kPrintReceipts].set_checked(true);
        w()[names::cashier::kCopies].set_text(copies);
        settings().chosen_printer_name = chosen;
    }

    /// Answers the next message box with its confirm button and records it.
    void confirm_message() {
        rt->arm(names::message_box::kWindow, [this](Window& box) {
            messages.push_back(
                {box[names::message_box::kTitle].text(), box[names::message_box::kText].text()});
            rt->click(box[names::message_box::kConfirmButton]);
        });
    }

    std::unique_ptr<HeadlessRuntime> rt;
    RecordingPrintService printers;
    Window* cashier = nullptr;
    std::vector<ShownMessage> messages;

  private:
    std::string folder_;
};

}  // namespace corvanta::testing
