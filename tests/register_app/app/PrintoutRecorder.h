#pragma once
// What a running register printed, job by job: every text with where it was
// drawn and every picture's box, read from the list view's printer while the
// printouts still go to the configured printer.
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <tuple>
#include <vector>

#include "register_app/views/CReceiptPrinter.h"

namespace app_test {

struct DrawnText {
    int page = 0;
    QPoint at;
    QString text;
};

struct RecordedPrintout {
    std::vector<DrawnText> texts;
    std::vector<QRect> images;

    // The printed lines top to bottom, each line's texts left to right and
    // trimmed (a centred text is drawn with its cell's offset).
    std::vector<QString> Lines() const {
        std::vector<DrawnText> sorted = texts;
        std::stable_sort(sorted.begin(), sorted.end(), [](const DrawnText& a, const DrawnText& b) {
            return std::tuple(a.page, a.at.y(), a.at.x()) < std::tuple(b.page, b.at.y(), b.at.x());
        });
        std::vector<QString> lines;
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && sorted[i].page == sorted[i - 1].page && sorted[i].at.y() == sorted[i - 1].at.y())
                lines.back() += sorted[i].text;
            else
                lines.push_back(sorted[i].text);
        }
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }
    // A printed line that begins and ends so.
    bool HasLine(const QString& start, const QString& end = {}) const {
        const std::vector<QString> lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& l) { return l.startsWith(start) && l.endsWith(end); });
    }
};

class PrintoutRecorder {
public:
    // Watches the printer from now on; the recorder must outlive its use.
    void Watch(CReceiptPrinter& printer) {
        printer.SetDrawWatch({[this] { printouts.emplace_back(); },
                              [this](int page, QPoint at, const QString& text) {
                                  if (!printouts.empty())
                                      printouts.back().texts.push_back({page, at, text});
                              },
                              [this](int, const QRect& at) {
                                  if (!printouts.empty())
                                      printouts.back().images.push_back(at);
                              }});
    }

    std::vector<RecordedPrintout> printouts;
};

}  // namespace app_test
