#pragma once
// The request id of an invoice whose signing is in doubt: sent, or about to
// be, with no stored answer yet, and the processor it went to. That
// processor may have signed it, so the next invoice first asks it for this
// one instead of signing a second receipt, on it or on the other processor.
//
// "RequestPending.dat": one record without prefix (PendingRecord), written
// whole and synced before the request leaves; removed once the answer is
// stored or nothing can have been signed. No file: no doubt. A file of the
// first 80 bytes only (written before the processor was kept) names no
// processor: its doubt goes to the processor in use.
#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct PendingRecord {
    char16_t id[40];    // +0  UTF-16LE, at most 39 units, zero-padded
    int32_t processor;  // +80 1 virtual, 2 local, 0 not known
};
#pragma pack(pop)
static_assert(sizeof(PendingRecord) == 84);
static_assert(offsetof(PendingRecord, processor) == 80);

class PendingRequest {
public:
    static constexpr size_t kRecordBytes = sizeof(PendingRecord);
    static constexpr size_t kIdBytes = offsetof(PendingRecord, processor);
    static constexpr size_t kMaxIdLength = kIdBytes / 2 - 1;

    // folder "" is the data folder; reads the record left there.
    explicit PendingRequest(std::u16string folder = {});

    const std::string& Id() const { return id_; }
    bool InDoubt() const { return !id_.empty(); }
    // The processor the request went to; 0 when the record does not say.
    int Processor() const { return processor_; }

    // Puts id, sent to processor, in doubt, durably; false (and no doubt)
    // when the record could not be written or the id does not fit.
    bool Put(const std::string& id, int processor = 0);
    // Ends the doubt; true once the record's removal is on the disk (its
    // folder synced), false when the file may stay or come back after a
    // power cut (it is read again at start). A record the disk refused to
    // remove stays in doubt here too.
    bool Clear();

    const std::u16string& Path() const { return path_; }

private:
    std::u16string folder_, path_;
    std::string id_;
    int processor_ = 0;
};
