#pragma once
// The desktop clipboard's stand-in of the headless runtime and the tests: the text stays in this
// process.
#include <string>

#include "platform/services/clipboard.h"

namespace corvanta {

/// A clipboard that keeps the last text put on it for the test to read back. Handlers run on the
/// UI thread only, so it needs no lock.
class RecordingClipboardService : public ClipboardService {
  public:
    void set_text(const std::string& utf8) override { text_ = utf8; }
    std::string text() override { return text_; }

  private:
    std::string text_;
};

}  // namespace corvanta
