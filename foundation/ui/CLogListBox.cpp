/*
 * Holds message lines up to a cap and gives them out as clipboard text or as a saved file. AddLine
 * makes room by removing lines from the top, so indexes returned earlier no longer fit after a
 * drop. The mouse and the menu keys both lead to popUpMenu, whose entries run the same commands as
 * the Ctrl shortcuts.
 */
#include "foundation/ui/CLogListBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSaveFile>
#include <algorithm>

#include "platform/sys/presenter.h"

CLogListBox::CLogListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With one height for all rows the view need not measure each, which counts with thousands of
    // lines.
    setUniformItemSizes(true);
}

int CLogListBox::AddLine(const QString& text) {
    // Room is made in batches of 20: at the default cap the list falls from 32767 to 32747 lines,
    // and after this add the next 19 drop nothing. A list of 2 to 19 lines keeps only its newest.
    if (count() >= lineCap_) {
        if (count() < 2) return -1;
        const int drop = count() >= 20 ? 20 : count() - 1;
        setUpdatesEnabled(false);
        // takeItem gives up ownership, so the item is deleted here; the rest move up, so the
        // oldest is at 0 again.
        for (int i = 0; i < drop; ++i) delete takeItem(0);
        setUpdatesEnabled(true);
    }
    addItem(text);
    QListWidgetItem* added = item(count() - 1);
    scrollToItem(added, QAbstractItemView::PositionAtTop);
    clearSelection();
    return count() - 1;
}

// An index outside the list is moved to the nearest end: -5 inserts at the top. The cap is applied
// in AddLine only.
int CLogListBox::InsertLine(int index, const QString& text) {
    index = std::clamp(index, 0, count());
    insertItem(index, text);
    return index;
}

QString CLogListBox::SelectedText() const {
    // The order of selectedItems is not promised, so the rows are sorted to copy from top to
    // bottom.
    QList<int> rows;
    for (QListWidgetItem* i : selectedItems()) rows.append(row(i));
    std::sort(rows.begin(), rows.end());
    QString out;
    for (int r : rows) {
        QString line = item(r)->text();
        auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
        while (!line.isEmpty() && isBreak(line.front())) line.remove(0, 1);
        while (!line.isEmpty() && isBreak(line.back())) line.chop(1);
        if (line.isEmpty() || !line.contains(QLatin1Char('\n'))) line += QLatin1Char('\n');
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        out += line;
    }
    return out;
}

void CLogListBox::OnEditCopy() {
    QString text = SelectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty()) sys::presenter().setClipboardText(text.toStdU16String());
}

bool CLogListBox::SaveAsText() {
    auto path = sys::presenter().saveFileName({u"ErrorLog.txt", u"txt", u"Tekst (*.txt)"});
    if (!path) return false;
    QSaveFile file(QString::fromStdU16String(*path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray out("\xEF\xBB\xBF");
    for (int r = 0; r < count(); ++r) {
        QString line = item(r)->text();
        int end = line.size();
        while (end > 0 && line[end - 1].isSpace()) --end;
        out += line.left(end).toUtf8();
        out += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so cancelling
    // leaves the earlier file untouched.
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QMenu* CLogListBox::CreateContextMenu(QWidget* parent) {
    if (menuId_ == -1) return nullptr;
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Kopiraj"), this, &CLogListBox::OnEditCopy);
    menu->addAction(QStringLiteral("Obriši sve"), this, &CLogListBox::OnEditClear);
    menu->addAction(QStringLiteral("Izaberi sve"), this, &CLogListBox::OnEditSelectAll);
    return menu;
}

void CLogListBox::popUpMenu(const QPoint& global) {
    QMenu* menu = CreateContextMenu(this);
    if (!menu) return;
    // popup returns at once, so the menu has to delete itself on closing; otherwise each one would
    // stay as a child of the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

void CLogListBox::contextMenuEvent(QContextMenuEvent* event) {
    popUpMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                          : viewport()->mapToGlobal(QPoint(4, 4)));
}

void CLogListBox::keyPressEvent(QKeyEvent* event) {
    // Only these three modifiers are compared, so a keypad flag does not spoil a match, while
    // Ctrl+Shift+C goes on to the base class.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        popUpMenu(viewport()->mapToGlobal(QPoint(4, 4)));
    } else if (mods == Qt::ControlModifier && event->key() == Qt::Key_C) {
        OnEditCopy();
    } else if (mods == Qt::ControlModifier && event->key() == Qt::Key_A) {
        OnEditSelectAll();
    } else {
        QListWidget::keyPressEvent(event);
    }
}
