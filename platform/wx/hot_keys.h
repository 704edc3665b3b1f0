#pragma once
// System hot keys: passive key grabs on the X root window, held by a connection of our own to the
// X server, so a key reaches the program whichever window has the keyboard (ours hidden, too).
#include <memory>
#include <vector>

#include "platform/ui/form.h"

class wxEventLoopSource;

namespace corvanta::wx {

class Core;

class HotKeys {
  public:
    explicit HotKeys(Core& core);
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    /// Grabs the key (a virtual key code, no modifiers) for `receiver`. Identifiers count up from
    /// 33001, one per call; 0 when the key is already ours, unknown, or held by another client.
    int add(Control& receiver, int key_code);
    /// Gives up the keys whose receivers live in `w` (the window closed).
    void forget_window(const Window& w);
    /// Gives up every key (the program ends).
    void release_all();

  private:
    class Source;
    struct Grab {
        int key_code;
        unsigned keycode;  // the X server's code of the key
        int id;
        Control* receiver;
    };
    void read_events();
    void ungrab(const Grab& g);

    Core& core_;
    struct Connection;
    std::unique_ptr<Connection> x_;
    std::unique_ptr<Source> handler_;
    wxEventLoopSource* source_ = nullptr;
    std::vector<Grab> grabs_;
    int next_id_ = 33001;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::wx
