#pragma once
// An https server on loopback for the tests of what a client does over TLS: a certificate of its
// own for 127.0.0.1 is made as it starts and written to a file that the client is told to trust.
// Each request is answered with the raw reply `answer` gives for its path (one request per
// connection).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace corvanta::test {

class TlsServer {
  public:
    using Answer = std::function<std::string(const std::string& path)>;

    TlsServer(const std::string& certificate_file, Answer answer)
        : certificate_file_(certificate_file), answer_(std::move(answer)) {
        make_certificate();
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the TLS test server cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

    /// A reply of `status` with `body`, and a Location header when `location` is given.
    static std::string reply(int status, const std::string& body,
                             const std::string& location = {}) {
        std::string head = "HTTP/1.1 " + std::to_string(status) +
                           " X\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n";
        if (!location.empty()) head += "Location: " + location + "\r\n";
        return head + "\r\n" + body;
    }

  private:
    void make_certificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (!key || !certificate) throw std::runtime_error("no certificate for the TLS server");
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(certificate, key, EVP_sha256());
        FILE* out = std::fopen(certificate_file_.c_str(), "w");
        if (!out || PEM_write_X509(out, certificate) != 1)
            throw std::runtime_error("cannot write the TLS server's certificate");
        std::fclose(out);
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate(context_, certificate) != 1 ||
            SSL_CTX_use_PrivateKey(context_, key) != 1)
            throw std::runtime_error("the TLS server cannot use its certificate");
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            SSL* tls = SSL_new(context_);
            SSL_set_fd(tls, client);
            if (SSL_accept(tls) == 1) {
                std::string request;
                char buffer[4096];
                int n = 0;
                while (request.find("\r\n\r\n") == std::string::npos &&
                       (n = SSL_read(tls, buffer, sizeof buffer)) > 0)
                    request.append(buffer, static_cast<std::size_t>(n));
                const std::size_t start = request.find(' ') + 1;
                const std::string path = request.substr(start, request.find(' ', start) - start);
                const std::string answer = answer_(path);
                SSL_write(tls, answer.data(), static_cast<int>(answer.size()));
                SSL_shutdown(tls);
            }
            SSL_free(tls);
            ::close(client);
        }
    }

    std::string certificate_file_;
    Answer answer_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace corvanta::test
