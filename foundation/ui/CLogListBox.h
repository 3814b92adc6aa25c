#pragma once
// The message list of the progress window: extended selection, a context
// menu (Menu key, Shift+F10) with copy, clear and select all, Ctrl+C and
// Ctrl+A, and saving to a text file. When it holds its cap of lines, the
// oldest are dropped to make room.
#include <QListWidget>

class QMenu;

class CLogListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultLineCap = 32767;

    explicit CLogListBox(QWidget* parent = nullptr);

    // The index of the new line (scrolled to the top, selection cleared), or
    // -1 when there is no room even after dropping.
    int AddLine(const QString& text);
    int InsertLine(int index, const QString& text);
    void setLineCap(int cap) { lineCap_ = cap; }
    void setMenuId(int id) { menuId_ = id; }
    int menuId() const { return menuId_; }

    void OnEditCopy();
    void OnEditClear() { clear(); }
    void OnEditSelectAll() { selectAll(); }
    // Asks for a file ("ErrorLog.txt") and writes every line: UTF-8 with a
    // byte-order mark, trailing white space removed, CR LF. An earlier file
    // stays whole when writing fails. True when it saved.
    bool SaveAsText();
    // The selected lines as copied: line feeds, tabs as blanks.
    QString SelectedText() const;
    // The context menu; null when the list has none (menu id -1).
    QMenu* CreateContextMenu(QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void popUpMenu(const QPoint& global);
    int lineCap_ = kDefaultLineCap;
    int menuId_ = -1;
};
