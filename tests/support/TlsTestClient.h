#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorrata::test {

/** One answer as the test client read it; field names lower-cased. */
struct TestResponse {
    int status = 0;
    std::map<std::string, std::string> fields;
    std::string body;

    [[nodiscard]] bool has(const std::string& name) const { return fields.count(name) > 0; }
};

/**
 * A blocking HTTPS client on 127.0.0.1 that trusts any certificate, sends raw bytes or whole
 * requests and reads answers with Beast. One thread.
 */
class TlsTestClient {
public:
    /**
     * Connects and shakes hands; `maxVersion` caps the TLS version (e.g. TLS1_1_VERSION).
     * `from` is the loopback address to connect from (any of 127.0.0.0/8); empty: the system's
     * choice. Throws when the connection or the handshake fails.
     */
    explicit TlsTestClient(uint16_t port, int maxVersion = 0, bool handshake = true,
                           const std::string& from = {})
        : mContext(boost::asio::ssl::context::tls_client), mStream(mIo, mContext) {
        if (maxVersion) {
            SSL_CTX_set_min_proto_version(mContext.native_handle(), 0);
            SSL_CTX_set_max_proto_version(mContext.native_handle(), maxVersion);
            SSL_CTX_set_security_level(mContext.native_handle(), 0);
            SSL_CTX_set_cipher_list(mContext.native_handle(), "DEFAULT@SECLEVEL=0");
        }
        mContext.set_verify_mode(boost::asio::ssl::verify_none);
        if (!from.empty()) {
            auto& socket = boost::beast::get_lowest_layer(mStream).socket();
            socket.open(boost::asio::ip::tcp::v4());
            socket.bind({boost::asio::ip::make_address(from), 0});
        }
        boost::beast::get_lowest_layer(mStream).connect(
            {boost::asio::ip::make_address("127.0.0.1"), port});
        boost::beast::get_lowest_layer(mStream).expires_after(std::chrono::seconds(20));
        if (handshake) {
            mStream.handshake(boost::asio::ssl::stream_base::client);
        }
    }

    /** Sends bytes as they are. Throws on a closed connection. */
    void sendRaw(const std::string& bytes) {
        boost::asio::write(mStream, boost::asio::buffer(bytes));
    }

    /** Reads one answer; absent when the server closed the connection instead. */
    std::optional<TestResponse> readResponse() {
        namespace http = boost::beast::http;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        boost::beast::error_code ec;
        http::read(mStream, mBuffer, parser, ec);
        if (ec) {
            return std::nullopt;
        }
        TestResponse response;
        response.status = static_cast<int>(parser.get().result_int());
        for (const auto& field : parser.get()) {
            std::string name(field.name_string());
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            response.fields[name] = std::string(field.value());
        }
        response.body = std::move(parser.get().body());
        return response;
    }

    /** Sends a request with Content-Length and reads its answer. */
    std::optional<TestResponse>
    request(const std::string& method, const std::string& target, const std::string& body = {},
            const std::vector<std::pair<std::string, std::string>>& fields = {}) {
        std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [name, value] : fields) {
            text += name + ": " + value + "\r\n";
        }
        if (!body.empty() || method == "POST") {
            text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        text += "\r\n" + body;
        sendRaw(text);
        return readResponse();
    }

    /** True when the server has closed the connection (a read ends without data). */
    bool serverClosed() {
        boost::beast::error_code ec;
        char byte;
        boost::beast::get_lowest_layer(mStream).expires_after(std::chrono::seconds(20));
        mStream.read_some(boost::asio::buffer(&byte, 1), ec);
        return static_cast<bool>(ec);
    }

    boost::beast::ssl_stream<boost::beast::tcp_stream>& stream() { return mStream; }

private:
    boost::asio::io_context mIo;
    boost::asio::ssl::context mContext;
    boost::beast::ssl_stream<boost::beast::tcp_stream> mStream;
    boost::beast::flat_buffer mBuffer;
};

} // namespace vorrata::test
