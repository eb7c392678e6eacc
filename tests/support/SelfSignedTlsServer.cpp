/*
 * Serves one TLS client at a time on a background thread, over a loopback port the kernel picks,
 * and gives each one that completes the handshake a fixed two-byte body. The constructor prepares
 * the certificate and context, then the sockets, and starts the thread last, so run() finds them
 * all in place. The counters are how run() reports back: a client that refuses the certificate
 * raises attempted_ but not completed_. A byte in the wake pipe ends the loop.
 */
#include "tests/support/SelfSignedTlsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace glimmet::testsupport {

// The context takes its own references to the key and certificate, so the order in which these
// owners let go does not matter.
struct SelfSignedTlsServer::State {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> certificate{nullptr, &X509_free};
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{nullptr, &SSL_CTX_free};
};

namespace {

void makeCertificate(EVP_PKEY*& keyOut, X509*& certificateOut) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (key == nullptr || certificate == nullptr) {
        throw std::runtime_error("cannot make a test certificate");
    }
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    // Clients match an IP address against this extension, so the name fits and the missing trust
    // in the issuer is left as the reason to refuse.
    X509_EXTENSION* alternative =
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, const_cast<char*>("IP:127.0.0.1"));
    if (alternative != nullptr) {
        X509_add_ext(certificate, alternative, -1);
        X509_EXTENSION_free(alternative);
    }
    // Signing comes last because the signature covers every field set above.
    X509_sign(certificate, key, EVP_sha256());
    keyOut = key;
    certificateOut = certificate;
}

}  // namespace

SelfSignedTlsServer::SelfSignedTlsServer() : state_(std::make_unique<State>()) {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    makeCertificate(key, certificate);
    state_->key.reset(key);
    state_->certificate.reset(certificate);
    state_->context.reset(SSL_CTX_new(TLS_server_method()));
    if (!state_->context || SSL_CTX_use_certificate(state_->context.get(), certificate) != 1 ||
        SSL_CTX_use_PrivateKey(state_->context.get(), key) != 1) {
        throw std::runtime_error("cannot set up the test TLS context");
    }

    listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create the test TLS server's sockets");
    }
    // The port stays zero, so bind picks a free one; getsockname then reads it back for port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenSocket_, 8) != 0) {
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

// Joins before closing, so run() never polls a descriptor that is already closed. A client being
// served at that moment delays the join until its connection ends.
SelfSignedTlsServer::~SelfSignedTlsServer() {
    const char byte = 0;
    (void)!::write(wakePipe_[1], &byte, 1);
    thread_.join();
    ::close(listenSocket_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

void SelfSignedTlsServer::run() {
    for (;;) {
        pollfd fds[2] = {{listenSocket_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // The wake pipe is looked at before accepting, so a stop wins over a client already
        // waiting.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int socket = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        // Bounded waits so that a client that stalls cannot hold the server.
        timeval limit{2, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ++attempted_;
        const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(state_->context.get()), &SSL_free);
        SSL_set_fd(ssl.get(), socket);
        if (SSL_accept(ssl.get()) == 1) {
            ++completed_;
            std::string request;
            char buffer[4096];
            // The request head may arrive in several reads. A hang-up, an error or the two-second
            // timeout ends the loop early, and the answer is still attempted.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(ssl.get());
        }
        ::close(socket);
    }
}

}  // namespace glimmet::testsupport
