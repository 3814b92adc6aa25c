#pragma once
// The request id of an invoice whose signing is in doubt: sent, or about to
// be, with no stored answer yet. The processor may have signed it, so the
// next invoice first asks for it instead of signing a second receipt.
//
// "RequestPending.dat": one 80-byte record without prefix, the id as UTF-16LE
// (at most 39 characters), zero-padded, as "Request.dat" holds its id. Written
// whole and synced before the request leaves; removed once the answer is
// stored or nothing can have been signed. No file: no doubt.
#include <string>

class PendingRequest {
public:
    static constexpr size_t kRecordBytes = 80;
    static constexpr size_t kMaxIdLength = kRecordBytes / 2 - 1;

    // folder "" is the data folder; reads the record left there.
    explicit PendingRequest(std::u16string folder = {});

    const std::string& Id() const { return id_; }
    bool InDoubt() const { return !id_.empty(); }

    // Puts id in doubt, durably; false (and no doubt) when the record could
    // not be written or the id does not fit.
    bool Put(const std::string& id);
    // Ends the doubt; false when the file stays (it is read again at start).
    bool Clear();

    const std::u16string& Path() const { return path_; }

private:
    std::u16string path_;
    std::string id_;
};
