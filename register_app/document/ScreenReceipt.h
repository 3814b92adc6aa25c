#pragma once
// For the document's own sources only.
#include <vector>

#include "register_app/document/CTrobDoc.h"

// The receipt on screen, put aside while another one is current and put back
// on every way out, exceptions included: header, lines, the line being
// edited, record number, finished, paid and change. The held receipt is
// never involved, so a deposit cannot drop it.
class CTrobDoc::ScreenReceipt {
public:
    explicit ScreenReceipt(CTrobDoc& doc)
        : doc_(doc),
          header_(doc.hdrSet_.Header()),
          lines_(doc.lines_->Lines()),
          line_(doc.lines_->Line()),
          savedLine_(doc.savedLine_),
          lineNo_(doc.CurrentLineNo()),
          recNo_(doc.hdrSet_.GetRecNo()),
          finished_(doc.finished_),
          paid_(doc.paid_),
          change_(doc.change_) {}
    ~ScreenReceipt() {
        if (!keep_)
            Restore();
    }
    ScreenReceipt(const ScreenReceipt&) = delete;
    ScreenReceipt& operator=(const ScreenReceipt&) = delete;

    // What the command made current stays.
    void Keep() { keep_ = true; }

private:
    void Restore() noexcept {
        if (doc_.hdrSet_.GetRecNo() != recNo_) {
            // Back on its own record, so paying it rewrites rather than appends it.
            try {
                doc_.hdrSet_.GoTo(recNo_);
            } catch (...) {
            }
        }
        doc_.hdrSet_.Header() = header_;
        doc_.lines_->Lines() = lines_;
        try {
            doc_.lines_->SelectLine(lineNo_);
        } catch (...) {
        }
        doc_.lines_->Line() = line_;
        doc_.savedLine_ = savedLine_;
        doc_.finished_ = finished_;
        doc_.paid_ = paid_;
        doc_.change_ = change_;
    }

    CTrobDoc& doc_;
    const TROBHDR header_;
    const std::vector<TROBROP> lines_;
    const TROBROP line_;
    const TROBROP savedLine_;
    const int lineNo_;
    const int recNo_;
    const uint8_t finished_;
    const double paid_;
    const double change_;
    bool keep_ = false;
};
