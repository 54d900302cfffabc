/*
 * Edits one detail table's lines in a QTableWidget, with a QLineEdit laid over the cell being
 * edited. m_lines holds the values and the grid only shows them. m_editLine/m_editColumn mark the
 * open cell, or -1 when none is open. Most actions call finishEdit first, which stores the
 * editor's text once NormalizeLineValue accepts it, recomputes the formulas through
 * ComputeLineFormulas and emits linesChanged. eventFilter turns keys on the grid and the editor
 * into these actions, and m_busy makes a focus loss caused by an open prompt store nothing.
 */
#include "records/ui/DetailLinesGrid.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "records/DetailLines.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::records::ui {

namespace {
// The question deleteLine asks; %1 is the one-based line number.
const QString kDeleteLineQuestion = QStringLiteral(u"删除第 %1 行明细吗？");

// The rows and cells of a text copied from a spreadsheet: rows end in "\r\n" or "\n", cells are
// separated by tabs; the line end after the last row adds no row.
QList<QStringList> pastedRows(QString text) {
    // "\r\n" is turned into "\n" before any lone "\r", so each Windows line end stays one break;
    // "a\tb\r\nc\r\n" becomes "a\tb\nc" after the chop and gives the rows ["a","b"] and ["c"].
    // Rows may differ in length.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    QList<QStringList> rows;
    for (const QString& row : text.split(u'\n'))
        rows << row.split(u'\t');
    return rows;
}
} // namespace

QString PasteTooWideMessage(int pastedColumns, const QString& firstColumn, int roomColumns) {
    return QStringLiteral(u"粘贴的内容有 %1 列，从“%2”列起只能放下 %3 列，未粘贴。")
        .arg(pastedColumns)
        .arg(firstColumn)
        .arg(roomColumns);
}

DetailLinesGrid::DetailLinesGrid(const DetailTable& table, const QList<DetailLine>& lines, bool readOnly,
                                 UserPrompt& prompt, QWidget* parent)
    : QWidget(parent), m_table(table), m_lines(lines), m_readOnly(readOnly), m_prompt(prompt) {
    // The table number is in the object name, so several grids on one form have distinct names.
    setObjectName(QStringLiteral("DetailLines%1").arg(table.number));
    // Every line is padded to the column count, so later m_lines[line][column] indexing in
    // finishEdit and paste stays in range.
    for (DetailLine& line : m_lines)
        while (line.size() < m_table.columns.size())
            line.append(QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_add = MakeButton(this, "btnAddLine", QStringLiteral(u"增加行"));
    m_insert = MakeButton(this, "btnInsertLine", QStringLiteral(u"插入行"));
    m_delete = MakeButton(this, "btnDeleteLine", QStringLiteral(u"删除行"));
    m_up = MakeButton(this, "btnLineUp", QStringLiteral(u"上移"));
    m_down = MakeButton(this, "btnLineDown", QStringLiteral(u"下移"));
    m_insert->setToolTip(QStringLiteral(u"在当前行前插入一行 (Insert)"));
    m_delete->setToolTip(QStringLiteral(u"删除当前行 (Delete)"));
    for (QPushButton* b : {m_add, m_insert, m_delete, m_up, m_down}) {
        // The keyboard stays in the grid.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setVisible(!m_readOnly);
    }
    if (!m_readOnly)
        layout->addLayout(MakeButtonRow({m_add, m_insert, m_delete, m_up, m_down}));

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("GridDetail%1").arg(table.number));
    m_grid->setColumnCount(int(m_table.columns.size()));
    QStringList headers;
    for (const DetailColumn& c : m_table.columns)
        headers << c.name;
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The grid's own editors never open; all typing goes through m_editor, which placeEditor
    // positions.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setWordWrap(false);
    // Keys and focus changes of both the grid and the editor (see the filter on m_editor) go
    // through eventFilter.
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 1);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblDetailNote"));
    m_note->setStyleSheet(QStringLiteral("color: red;"));
    m_note->hide();
    layout->addWidget(m_note);

    // As a child of the viewport, the editor can take visualItemRect coordinates as they are.
    m_editor = new QLineEdit(m_grid->viewport());
    m_editor->setObjectName(QStringLiteral("EditDetail"));
    m_editor->installEventFilter(this);
    m_editor->hide();

    connect(m_add, &QPushButton::clicked, this, &DetailLinesGrid::addLine);
    connect(m_insert, &QPushButton::clicked, this, &DetailLinesGrid::insertLine);
    connect(m_delete, &QPushButton::clicked, this, &DetailLinesGrid::deleteLine);
    connect(m_up, &QPushButton::clicked, this, [this] { moveLine(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveLine(1); });
    // A click first tries to store the open cell; if the value is refused, the editor stays and
    // the clicked cell does not open.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int line, int column) {
        if (finishEdit())
            startEdit(line, column);
    });
    // textEdited comes only from typing, not from the setText in startEdit, so opening a cell does
    // not preview.
    connect(m_editor, &QLineEdit::textEdited, this, [this] { previewEdit(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeEditor(); });
    fill();
}

// A column is typed when its formula is blank after trimming; an index out of range counts as not
// typed.
bool DetailLinesGrid::isTyped(int column) const {
    return column >= 0 && column < m_table.columns.size() &&
           m_table.columns[column].formula.trimmed().isEmpty();
}

DetailLine DetailLinesGrid::emptyLine() const {
    DetailLine line;
    for (int c = 0; c < m_table.columns.size(); ++c)
        line << QString();
    return line;
}

// The row count is reset and every row is rewritten; showLine reuses items that already exist.
void DetailLinesGrid::fill() {
    m_grid->setRowCount(int(m_lines.size()));
    for (int l = 0; l < m_lines.size(); ++l)
        showLine(l);
}

// Items are created the first time a cell is shown: computed columns get a grey background and
// number columns are right-aligned. value(c) gives empty text for a missing cell.
void DetailLinesGrid::showLine(int line) {
    for (int c = 0; c < m_table.columns.size(); ++c) {
        QTableWidgetItem* item = m_grid->item(line, c);
        if (!item) {
            item = new QTableWidgetItem;
            if (!isTyped(c))
                item->setBackground(QColor(0xf0, 0xf0, 0xf0)); // computed: never typed into
            if (m_table.columns[c].type == DetailColumnType::Number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(line, c, item);
        }
        item->setText(m_lines[line].value(c));
    }
}

void DetailLinesGrid::computeLine(int line) {
    // Formulas get the one-based line number; an empty note hides the label under the grid.
    showFormulaNote(ComputeLineFormulas(m_table, m_lines[line], line + 1));
}

void DetailLinesGrid::showFormulaNote(const QString& note) {
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void DetailLinesGrid::changed() {
    emit linesChanged();
}

int DetailLinesGrid::currentLine() const {
    // While a cell is open, its line counts as current even if the grid's current row differs.
    if (m_editLine >= 0)
        return m_editLine;
    return m_grid->currentRow();
}

void DetailLinesGrid::selectCell(int line, int column) {
    // Lines out of range are ignored, and a negative column becomes 0.
    if (line >= 0 && line < m_grid->rowCount())
        m_grid->setCurrentCell(line, std::max(0, column));
}

void DetailLinesGrid::placeEditor() {
    if (m_editLine < 0 || m_editor->isHidden())
        return;
    QTableWidgetItem* item = m_grid->item(m_editLine, m_editColumn);
    if (!item)
        return;
    // The item is scrolled into view first, so visualItemRect gives its visible position.
    m_grid->scrollToItem(item);
    m_editor->setGeometry(m_grid->visualItemRect(item));
}

void DetailLinesGrid::hideEditor() {
    // The grid takes the focus first: a focused editor that hides passes the focus on, and the
    // grid would take that as Tab and move its current cell.
    if (m_editor->hasFocus())
        m_grid->setFocus();
    m_editor->hide();
}

bool DetailLinesGrid::startEdit(int line, int column) {
    // Read-only grids, lines out of range and formula columns are refused. When a cell opens, its
    // stored text is fully selected so typing replaces it.
    if (m_readOnly || line < 0 || line >= m_lines.size() || !isTyped(column))
        return false;
    m_editLine = line;
    m_editColumn = column;
    selectCell(line, column);
    m_editor->setText(m_lines[line].value(column));
    m_editor->show();
    placeEditor();
    m_editor->selectAll();
    m_editor->setFocus();
    return true;
}

void DetailLinesGrid::previewEdit() {
    if (m_editLine < 0)
        return;
    // The formulas follow the typed text as far as the column can read it.
    DetailLine line = m_lines[m_editLine];
    QString error;
    const QString value =
        NormalizeLineValue(m_table.columns[m_editColumn], m_editor->text(), m_editLine + 1, &error);
    if (!error.isEmpty())
        return;
    line[m_editColumn] = value;
    ComputeLineFormulas(m_table, line, m_editLine + 1);
    for (int c = 0; c < m_table.columns.size(); ++c)
        if (!isTyped(c))
            m_grid->item(m_editLine, c)->setText(line.value(c));
}

bool DetailLinesGrid::finishEdit(bool quiet) {
    // This returns at once when no cell is open, or while a prompt is open, because the prompt's
    // focus loss must not store again.
    if (m_editLine < 0 || m_busy)
        return true;
    const int line = m_editLine;
    const int column = m_editColumn;
    QString error;
    const QString value = NormalizeLineValue(m_table.columns[column], m_editor->text(), line + 1, &error);
    if (!error.isEmpty()) {
        if (!quiet) {
            // The warning box takes the focus, and the editor's FocusOut would call finishEdit
            // again; m_busy makes that call return at once.
            m_busy = true;
            m_prompt.warning(error);
            m_busy = false;
        }
        m_editor->setFocus();
        m_editor->selectAll();
        return false;
    }
    m_editLine = m_editColumn = -1; // before the editor hides: losing the focus stores nothing more
    hideEditor();
    // Only a changed value recomputes formulas and emits linesChanged. An unchanged one only
    // redraws the line, which removes any preview left by previewEdit.
    if (m_lines[line][column] != value) {
        m_lines[line][column] = value;
        computeLine(line);
        showLine(line);
        changed();
    } else {
        showLine(line);
    }
    return true;
}

void DetailLinesGrid::moveCell(int step) {
    // The position is read before finishEdit, because finishEdit sets both fields to -1.
    const int line = m_editLine;
    const int column = m_editColumn;
    if (!finishEdit())
        return;
    // The next typed cell in that direction, across lines.
    const int columns = int(m_table.columns.size());
    int index = line * columns + column;
    while (true) {
        index += step;
        // Going back from the first cell reopens the same cell.
        if (index < 0) {
            startEdit(line, column);
            return;
        }
        if (index >= m_lines.size() * columns) {
            // After the last cell a new line begins.
            addLine();
            return;
        }
        if (isTyped(index % columns)) {
            startEdit(index / columns, index % columns);
            return;
        }
    }
}

void DetailLinesGrid::addLine() {
    // A refused value in the open cell cancels the add. The new line's formulas are computed
    // before it is shown.
    if (m_readOnly || !finishEdit())
        return;
    m_lines.append(emptyLine());
    computeLine(int(m_lines.size()) - 1);
    fill();
    changed();
    int first = 0;
    while (first < m_table.columns.size() && !isTyped(first))
        ++first;
    // The editor opens on the first typed column; if the table has none, the line's first cell is
    // only selected.
    if (!startEdit(int(m_lines.size()) - 1, first))
        selectCell(int(m_lines.size()) - 1, 0);
}

void DetailLinesGrid::insertLine() {
    if (m_readOnly || !finishEdit())
        return;
    // With no current row the new line goes first. At or past the end, including on an empty
    // table, this becomes addLine.
    const int at = std::max(0, currentLine());
    if (at >= m_lines.size()) {
        addLine();
        return;
    }
    // The later lines move down one; fill redraws all rows.
    m_lines.insert(at, emptyLine());
    computeLine(at);
    fill();
    changed();
    int first = 0;
    while (first < m_table.columns.size() && !isTyped(first))
        ++first;
    if (!startEdit(at, first))
        selectCell(at, 0);
}

void DetailLinesGrid::deleteLine() {
    if (m_readOnly)
        return;
    // Nothing is stored here: text still in an open editor is dropped if the line is deleted.
    const int line = currentLine();
    if (line < 0 || line >= m_lines.size())
        return;
    // The question takes the focus from the cell editor: nothing is stored meanwhile.
    m_busy = true;
    const bool yes = m_prompt.question(kDeleteLineQuestion.arg(line + 1));
    m_busy = false;
    if (!yes)
        return;
    // The edit is cleared before hiding, so the editor's focus loss stores nothing into a line
    // that is about to go.
    m_editLine = m_editColumn = -1;
    hideEditor();
    m_lines.removeAt(line);
    fill();
    changed();
    // The line now at the same index is selected, or the new last line if the last was deleted.
    // With no lines left the index is -1 and selectCell ignores it.
    selectCell(std::min(line, int(m_lines.size()) - 1), m_grid->currentColumn());
    m_grid->setFocus();
}

void DetailLinesGrid::moveLine(int step) {
    if (m_readOnly || !finishEdit())
        return;
    // After finishEdit the editor is closed, so the grid's current row is the line to move.
    const int line = m_grid->currentRow();
    const int to = line + step;
    // Nothing happens with no current row or when the move would pass either end.
    if (line < 0 || to < 0 || to >= m_lines.size() || line >= m_lines.size())
        return;
    // Only the two swapped rows are redrawn.
    m_lines.swapItemsAt(line, to);
    showLine(line);
    showLine(to);
    changed();
    selectCell(to, m_grid->currentColumn());
    m_grid->setFocus();
}

bool DetailLinesGrid::paste(const QString& text) {
    if (m_readOnly || text.isEmpty() || !finishEdit())
        return false;
    const QList<QStringList> rows = pastedRows(text);
    const int startLine = std::max(0, m_grid->currentRow());
    const int startColumn = std::max(0, m_grid->currentColumn());
    int width = 0;
    for (const QStringList& r : rows)
        width = std::max(width, int(r.size()));
    // room is the number of columns from the start column on. With 5 columns and the start at
    // column 3, room is 2, so any pasted row of 3 cells refuses the whole paste.
    const int room = int(m_table.columns.size()) - startColumn;
    if (width > room) {
        m_prompt.warning(PasteTooWideMessage(width, m_table.columns.value(startColumn).name, room));
        return false;
    }
    // Every value is checked before any is stored: a refused value pastes nothing.
    QList<DetailLine> lines = m_lines;
    for (int r = 0; r < rows.size(); ++r) {
        const int line = startLine + r;
        while (line >= lines.size())
            lines.append(emptyLine());
        for (int i = 0; i < rows[r].size(); ++i) {
            const int column = startColumn + i;
            if (!isTyped(column))
                continue; // a computed column is computed again, whatever was copied
            QString error;
            // The line number in a refusal message is one-based.
            const QString value = NormalizeLineValue(m_table.columns[column], rows[r][i], line + 1, &error);
            if (!error.isEmpty()) {
                m_prompt.warning(error + QStringLiteral(u"\r\n未粘贴。"));
                return false;
            }
            lines[line][column] = value;
        }
    }
    m_lines = lines;
    // Formulas are recomputed for every pasted line, including lines the paste added.
    for (int r = 0; r < rows.size(); ++r)
        computeLine(startLine + r);
    fill();
    changed();
    // The selection ends on the last pasted line, at the start column.
    selectCell(startLine + int(rows.size()) - 1, startColumn);
    m_grid->setFocus();
    return true;
}

QList<DetailLine> DetailLinesGrid::filledLines() const {
    QList<DetailLine> out;
    for (const DetailLine& line : m_lines) {
        // Computed columns do not count, and whitespace-only text counts as empty; m_lines itself
        // is not changed.
        bool any = false;
        for (int c = 0; c < m_table.columns.size() && !any; ++c)
            any = isTyped(c) && !line.value(c).trimmed().isEmpty();
        if (any)
            out << line;
    }
    return out;
}

bool DetailLinesGrid::eventFilter(QObject* watched, QEvent* event) {
    // In read-only mode no keys are handled here, but focus events still are.
    if (event->type() == QEvent::KeyPress && !m_readOnly) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) {
            // The text is trimmed before the line-break check, so a single spreadsheet cell copied
            // as "12\r\n" is still pasted into the editor as typed text.
            const QString text = QApplication::clipboard()->text();
            // A single value goes into the cell editor as typed text.
            if (watched == m_editor && !text.contains(u'\t') && !text.trimmed().contains(u'\n'))
                return false;
            // From the editor, the cell being edited becomes current so the paste starts there;
            // paste itself stores the editor's text first.
            if (watched == m_editor && m_editLine >= 0)
                selectCell(m_editLine, m_editColumn);
            paste(text);
            // Paste returns true even when refused, so the key never reaches the editor or the
            // grid.
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched == m_editor) {
                moveCell(1);
                return true;
            }
            if (watched == m_grid) {
                // On a table without lines Enter begins the first one.
                if (m_lines.isEmpty())
                    addLine();
                else
                    startEdit(m_grid->currentRow(), std::max(0, m_grid->currentColumn()));
                return true;
            }
            break;
        case Qt::Key_Tab:
            if (watched == m_editor) {
                moveCell(1);
                return true;
            }
            break;
        case Qt::Key_Backtab:
            if (watched == m_editor) {
                moveCell(-1);
                return true;
            }
            break;
        case Qt::Key_Insert:
            // Insert works the same from the grid or the editor.
            insertLine();
            return true;
        case Qt::Key_Delete:
            // Delete removes a line only from the grid; in the editor it deletes text as usual.
            if (watched == m_grid) {
                deleteLine();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // m_busy skips a focus loss to this class's own prompts, and m_editLine < 0 means the editor
    // was already closed on purpose.
    if (watched == m_editor && event->type() == QEvent::FocusOut && !m_busy && m_editLine >= 0) {
        // Leaving the cell stores its value; a refused value is said and keeps its cell. Another
        // window or a menu taking the focus for a moment is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            finishEdit();
    }
    // Events are passed on, so the grid and the editor still receive them.
    return QWidget::eventFilter(watched, event);
}

} // namespace tess::records::ui
