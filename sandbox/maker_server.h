#pragma once
// The maker's server as the program meets it: "qu_info.php", "login.php" and "queryinfo.php" with
// the field cipher and the "[$$]" envelope, answered from a MakerConfig that tests may change at
// any time; "change_info.php" stores an account's payment parameters in that configuration, so
// that the next "queryinfo.php" hands them out.
#include <cstdint>
#include <mutex>
#include <string>

#include "sandbox/http_server.h"
#include "sandbox/maker_config.h"

namespace corvanta::sandbox {

class MakerServer {
  public:
    /// Serves `config` on 127.0.0.1:`port` (0 picks a free port) at once.
    explicit MakerServer(MakerConfig config, std::uint16_t port = 0);
    ~MakerServer();
    MakerServer(const MakerServer&) = delete;
    MakerServer& operator=(const MakerServer&) = delete;

    std::uint16_t port() const { return http_.port(); }
    /// "http://127.0.0.1:PORT/" — what the program's base_url setting should be.
    std::string base_url() const { return http_.base_url(); }

    MakerConfig config() const;
    /// Replaces the configuration; the next request is answered from it.
    void set_config(MakerConfig config);
    /// What the password page stores: the account signs in with `password` from now on.
    void set_account_password(const std::string& account, std::string password);

    /// The server underneath: recorded requests, faults per path ("/qu_info.php", ...), extra
    /// routes.
    HttpServer& http() { return http_; }

    void stop() { http_.stop(); }

  private:
    HttpResponse server_info(const HttpRequest& request) const;
    HttpResponse login(const HttpRequest& request) const;
    HttpResponse account_info(const HttpRequest& request) const;
    HttpResponse change_info(const HttpRequest& request);

    mutable std::mutex mutex_;
    MakerConfig config_;
    HttpServer http_;  // last: stopped before the configuration goes away
};

}  // namespace corvanta::sandbox
