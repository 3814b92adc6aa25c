#pragma once
// A bare TCP peer on 127.0.0.1 for what an HTTP listener cannot show or send:
// it keeps the exact bytes of each request and answers with fixed bytes.
#include <utility>

#include <boost/asio.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace processor_sim {

class RawResponder {
public:
    // With keepOpen the connection stays open after the answer (a stalled body)
    // until the responder is destroyed.
    explicit RawResponder(std::string answer, bool keepOpen = false);
    ~RawResponder();

    std::string BaseUrl() const;
    // Each request's bytes: its head up to the blank line, and a body of its Content-Length.
    std::vector<std::string> Requests() const;

private:
    using Socket = boost::asio::ip::tcp::socket;
    void Accept();
    void Read(std::shared_ptr<Socket> socket, std::shared_ptr<std::string> received);
    void Answer(std::shared_ptr<Socket> socket);

    std::string answer_;
    bool keepOpen_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::shared_ptr<Socket>> open_;
    std::thread thread_;
};

}  // namespace processor_sim
