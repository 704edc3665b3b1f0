// corvanta-sandbox: the maker's server on 127.0.0.1 for running the program by hand.
//   corvanta-sandbox --port N [--config FILE] [--field-key DIGITS]
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "sandbox/maker_server.h"

namespace {

int usage() {
    std::cerr << "usage: corvanta-sandbox --port N [--config FILE] [--field-key DIGITS]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long port = -1;
    std::string config_path;
    std::string field_key = corvanta::setting("field_key");
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (option == "--port") {
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) return usage();
        } else if (option == "--config") {
            config_path = value;
        } else if (option == "--field-key") {
            field_key = value;
        } else {
            return usage();
        }
    }
    if (port < 0) return usage();

    // Signals are taken by sigwait below; the server threads inherit the blocked mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        corvanta::sandbox::MakerServer server(corvanta::sandbox::MakerConfig{}, static_cast<std::uint16_t>(port));
        corvanta::sandbox::MakerConfig config = corvanta::sandbox::default_maker_config(field_key, server.base_url());
        if (!config_path.empty()) corvanta::sandbox::load_maker_config_file(config_path, config);
        server.set_config(std::move(config));
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;

        int received = 0;
        sigwait(&stop_signals, &received);
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "corvanta-sandbox: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
