/*
 * Serves connections on one background thread that runs a chain of asynchronous steps: accept,
 * read until a request is complete, record it, write the fixed answer, then close or keep the
 * socket. Each connection gets one answer. The mutex guards what is shared with callers, and the
 * handlers keep sockets and buffers alive through shared pointers.
 */
#include "tools/processor_sim/RawResponder.h"

#include <boost/algorithm/string/case_conv.hpp>

namespace processor_sim {

using boost::asio::ip::tcp;

namespace {

// Complete when the head has ended and the body of its Content-Length is in.
bool RequestComplete(const std::string& bytes) {
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    // Header names may come in any case, so the search runs on a lowered copy. The searched text
    // is 17 characters long with its line break, and stoul skips the space after the colon.
    const std::string head = boost::algorithm::to_lower_copy(bytes.substr(0, end));
    size_t length = 0;
    if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::stoul(head.substr(at + 17));
    // The 4 is the blank line: with the head ending at 50 and a length of 10, the request is
    // complete at 64 bytes. Without a Content-Length the head alone is enough.
    return bytes.size() >= end + 4 + length;
}

}  // namespace

RawResponder::RawResponder(std::string answer, bool keepOpen)
    : answer_(std::move(answer)),
      keepOpen_(keepOpen),
      acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
    // The first accept must be queued before the thread starts, because run() returns at once when
    // there is no work. Port 0 above lets the system choose a free port, which BaseUrl reads back.
    Accept();
    thread_ = std::thread([this] { io_.run(); });
}

RawResponder::~RawResponder() {
    // A pending accept would keep run() going for ever, so the loop is stopped before the join.
    // After the join no handler can touch the members.
    io_.stop();
    thread_.join();
}

std::string RawResponder::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
}

std::vector<std::string> RawResponder::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawResponder::Accept() {
    auto socket = std::make_shared<Socket>(io_);
    acceptor_.async_accept(*socket, [this, socket](const boost::system::error_code& error) {
        if (error)
            return;
        Read(socket, std::make_shared<std::string>());
        // Each accept serves one connection, so the next one is queued here; after an error none
        // is.
        Accept();
    });
}

void RawResponder::Read(std::shared_ptr<Socket> socket, std::shared_ptr<std::string> received) {
    auto chunk = std::make_shared<std::array<char, 4096>>();
    socket->async_read_some(boost::asio::buffer(*chunk),
                            [this, socket, received, chunk](const boost::system::error_code& error, size_t n) {
                                if (error)
                                    return;
                                received->append(chunk->data(), n);
                                if (!RequestComplete(*received)) {
                                    Read(socket, received);
                                    return;
                                }
                                {
                                    // Recorded before the answer is sent, so a client that has its
                                    // answer finds its request in Requests().
                                    std::lock_guard lock(mutex_);
                                    requests_.push_back(*received);
                                }
                                Answer(socket);
                            });
}

void RawResponder::Answer(std::shared_ptr<Socket> socket) {
    boost::asio::async_write(*socket, boost::asio::buffer(answer_),
                             [this, socket](const boost::system::error_code&, size_t) {
                                 if (keepOpen_) {
                                     std::lock_guard lock(mutex_);
                                     // The handler holds the last reference to the socket; without
                                     // this copy the connection would close when the handler ends.
                                     open_.push_back(socket);
                                     return;
                                 }
                                 boost::system::error_code ignored;
                                 socket->shutdown(tcp::socket::shutdown_both, ignored);
                                 socket->close(ignored);
                             });
}

}  // namespace processor_sim
