/*
 * Turns the exception of a failed processor call into a message for the cashier in two steps.
 * DescribeFailure sorts the exception into a CallFailure kind and keeps its text for the log;
 * CashierText then builds the sentence from the kind, the processor number and, for a refusal, the
 * HTTP status. The technical text does not enter the cashier's sentence.
 */
#include "fiscal_client/processor/FailureText.h"

#include <cpprest/http_msg.h>

#include <system_error>

#include "fiscal_client/rest/ApiException.h"
#include "fiscal_client/rest/UnreadableAnswer.h"

namespace api = io::swagger::client::api;

namespace {

// The connection phases of the HTTP runtime that fail before a request is out.
bool BeforeConnection(const std::string& what, const std::error_code& code) {
    // A phase named in the text is enough by itself; the error codes below catch failures whose
    // text names none of them.
    for (const char* phase : {"Failed to connect", "Error resolving address", "Error in SSL handshake"})
        if (what.find(phase) != std::string::npos)
            return true;
    return code == std::errc::connection_refused || code == std::errc::host_unreachable ||
           code == std::errc::network_unreachable;
}

std::u16string Name(int processor) { return processor == 1 ? u"VPFR" : processor == 2 ? u"LPFR" : u"PFR"; }

}  // namespace

FailureDescription DescribeFailure(const std::exception_ptr& error) {
    FailureDescription out;
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined. The first
        // handler that matches wins, so std::exception has to come after the more specific types
        // derived from it.
        std::rethrow_exception(error);
    } catch (const api::UnreadableAnswer& e) {
        out.kind = CallFailure::Unreadable;
        out.technical = e.what();
    } catch (const api::ApiException& e) {
        out.kind = CallFailure::Refused;
        out.status = e.error_code().value();
        out.technical = e.what();
    } catch (const web::http::http_exception& e) {
        out.technical = e.what();
        // Tested before the connection phases, so a connection attempt that ran out of time counts
        // as TimedOut, not Unreachable. ApiClient::call reports its expired deadline with the code
        // timed_out.
        if (e.error_code() == std::errc::timed_out || e.error_code() == std::errc::operation_canceled)
            out.kind = CallFailure::TimedOut;
        else if (BeforeConnection(out.technical, e.error_code()))
            out.kind = CallFailure::Unreachable;
        else
            out.kind = CallFailure::Unreadable;  // connected, but no answer that reads came back
    } catch (const std::exception& e) {
        // Past the transport only the answer's reading can fail (JSON, models).
        out.kind = CallFailure::Unreadable;
        out.technical = e.what();
    } catch (...) {
        // The kind stays Other, which gives the cashier the general sentence.
        out.technical = "unknown error";
    }
    return out;
}

std::u16string CashierText(const FailureDescription& failure, int processor) {
    const std::u16string p = Name(processor);
    switch (failure.kind) {
    case CallFailure::Unreachable:
        // The virtual processor is reached over the internet, so this advice leaves out checking
        // that it is switched on.
        if (processor == 1)
            return p + u" nije dostupan. Proverite adresu " + p + u"-a i vezu sa internetom.";
        return p + u" nije dostupan. Proverite adresu " + p + u"-a, mrežu i da li je " + p + u" uključen.";
    case CallFailure::TimedOut:
        return p + u" nije odgovorio na vreme. Proverite mrežu i da li " + p + u" radi, pa pokušajte ponovo.";
    case CallFailure::Unreadable:
        return u"Odgovor " + p + u"-a nije moguće pročitati. Pokušajte ponovo; ako se greška ponovi, proverite " + p +
               u".";
    case CallFailure::Refused: {
        // Decimal digits are ASCII, so widening them one by one gives the same text in UTF-16.
        const std::string status = std::to_string(failure.status);
        return p + u" je vratio grešku (HTTP " + std::u16string(status.begin(), status.end()) +
               u"). Pokušajte ponovo; ako se greška ponovi, proverite podešavanja " + p + u"-a.";
    }
    case CallFailure::Other:
        break;
    }
    return u"Nije uspela komunikacija sa " + p + u"-om.";
}
