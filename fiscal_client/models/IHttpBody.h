#pragma once
// A request body that can write itself out; the runtime takes its bytes.
#include <ostream>

namespace io::swagger::client::model {

class IHttpBody {
public:
    virtual ~IHttpBody() = default;
    virtual void writeTo(std::ostream& stream) = 0;
};

}  // namespace io::swagger::client::model
