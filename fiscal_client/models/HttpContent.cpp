/*
 * Copies a part's stream out from its start, whatever was read from it before.
 */
#include "fiscal_client/models/HttpContent.h"

namespace io::swagger::client::model {

std::string ReadWholeStream(std::istream& stream) {
    // Failure bits left by an earlier read would make the seek and tellg fail.
    stream.clear();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which must not become a size.
    if (end <= 0)
        return {};
    std::string bytes(static_cast<size_t>(end), '\0');
    stream.read(bytes.data(), end);
    bytes.resize(static_cast<size_t>(stream.gcount()));
    return bytes;
}

void HttpContent::writeTo(std::ostream& stream) {
    if (data_)
        stream << ReadWholeStream(*data_);
}

}  // namespace io::swagger::client::model
