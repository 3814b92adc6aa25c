#pragma once
// An answer that came but cannot be used as it stands: of a type the
// operation does not read, or larger than the call allows. Code 500, as the
// runtime's other checks of an answer; the processor may still have acted on
// the request.
#include "fiscal_client/rest/ApiException.h"

namespace io::swagger::client::api {

class UnreadableAnswer : public ApiException {
public:
    using ApiException::ApiException;
};

}  // namespace io::swagger::client::api
