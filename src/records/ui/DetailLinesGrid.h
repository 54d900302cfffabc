#pragma once

#include "common/Namespaces.h"
#include "storage/DetailTables.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::records::ui {

// The lines of one detail table of a record in the record editor: a grid with a row per line
// and a column per column of the table, an editor laid over the current cell, and the buttons
// "增加行", "插入行", "删除行", "上移", "下移".
//
// Keys: Enter and Tab finish the cell and go on to the next typed cell (the next line after the
// last column; a new line after the last line), Shift+Tab goes back, Insert inserts a line
// before the current one, Delete on a selected line (no cell being edited) asks and deletes it,
// Ctrl+V pastes a rectangle copied from a spreadsheet at the current cell. Typed values are
// checked and written in their column's form; formula columns are computed and read-only.
class DetailLinesGrid : public QWidget {
    Q_OBJECT
public:
    DetailLinesGrid(const DetailTable& table, const QList<DetailLine>& lines, bool readOnly,
                    UserPrompt& prompt, QWidget* parent = nullptr);

    const DetailTable& table() const { return m_table; }
    const QList<DetailLine>& lines() const { return m_lines; }
    QTableWidget* grid() const { return m_grid; }
    QLineEdit* cellEditor() const { return m_editor; }
    // The cell being edited, or -1.
    int editLine() const { return m_editLine; }
    int editColumn() const { return m_editColumn; }

    // Stores the value in the cell editor and closes it; false (after telling the clerk, unless
    // quiet) when the column refuses it: the editor then keeps the text and the focus.
    bool finishEdit(bool quiet = false);
    // Opens the editor on a typed cell; false for a formula cell or when read-only.
    bool startEdit(int line, int column);

    void addLine();
    void insertLine();
    // Asks, then deletes the current line.
    void deleteLine();
    // Moves the current line up (-1) or down (+1).
    void moveLine(int step);
    // Pastes tab-separated rows at the current cell, adding lines as needed. A rectangle wider
    // than the columns from the current one, or holding a value a column refuses, is refused
    // whole with a message; false then.
    bool paste(const QString& text);

    // Lines whose typed cells are all empty (a line added and never filled) are left out.
    QList<DetailLine> filledLines() const;

signals:
    // The lines changed (a value stored, a line added, removed or moved, a paste).
    void linesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void showLine(int line);
    bool isTyped(int column) const;
    // Recomputes the line's formula columns; a formula that fails is named under the grid.
    void computeLine(int line);
    void showFormulaNote(const QString& note);
    void changed();
    // Enter/Tab (+1) and Shift+Tab (-1) from the cell being edited.
    void moveCell(int step);
    void placeEditor();
    void hideEditor();
    void selectCell(int line, int column);
    int currentLine() const;
    DetailLine emptyLine() const;
    // The typed text shown over the current cell, with the line's formulas computed from it.
    void previewEdit();

    DetailTable m_table;
    QList<DetailLine> m_lines;
    bool m_readOnly;
    UserPrompt& m_prompt;
    int m_editLine = -1;
    int m_editColumn = -1;
    bool m_busy = false; // a question is open: losing the focus to it stores nothing

    QTableWidget* m_grid = nullptr;
    QLineEdit* m_editor = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};

// The message for a pasted rectangle wider than the columns from the one it starts at.
QString PasteTooWideMessage(int pastedColumns, const QString& firstColumn, int roomColumns);

} // namespace tess::records::ui
