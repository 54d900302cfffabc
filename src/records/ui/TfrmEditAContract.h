#pragma once

#include "common/Namespaces.h"
#include "records/FormulaHost.h"
#include "records/FormulaTags.h"
#include "records/RecordForm.h"

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tess::common {
struct Session;
class UserPrompt;
} // namespace tess::common

namespace tess::records {
class FormulaEngine;
} // namespace tess::records

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records::ui {

class DetailLinesGrid;
class TypedDateEdit;

// The record editor: one grid row per field of the category with an inline editor chosen by the
// field's type; calculated fields follow every change through the formula engine. Shown modally;
// a successful save closes it with Accepted.
class TfrmEditAContract : public QDialog, public FormulaHost {
    Q_OBJECT
public:
    // Grid columns; only the first four are shown.
    enum Column {
        ColName,
        ColType,
        ColValue,
        ColDesp,
        ColField,
        ColFormat,
        ColDefault,
        ColSelect,
        ColHis,
        ColNoNull,
        ColCalc,
        ColumnCount
    };
    static constexpr int kEmptyRows = 8;

    TfrmEditAContract(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent = nullptr);
    ~TfrmEditAContract() override;

    // Loads the record (id below 1 for a new one) of the category and computes its values.
    // False (after telling the user) when it cannot be read.
    bool ReadyDataFD(qint64 SelID, const QString& SelTypeCode, bool IsCopyNew, const QString& ActClassTitle);
    // Writes the record; on success the window closes with Accepted. False (after telling the
    // user) when nothing was written.
    bool SaveData();
    // Remembers the row height choice 1, 2 or 3 and applies it.
    void SaveRowStep(int n);

    RecordForm& form() { return m_form; }
    // Set after a successful save: the record list reloads.
    bool ContentChanged() const { return m_contentChanged; }
    QTableWidget* grid() const { return Grid; }
    // The value the user typed or picked for a row is stored and its dependants recomputed.
    void setRowValue(int row, const QString& value);
    // Starts editing a row as a click on its value does; false when the row is not editable.
    bool GridCellClick(int row);
    // A picture or linked field whose value can be removed ("清除", the Delete key).
    bool isClearable(int row) const;
    // Empties such a field and recomputes what depends on it; a picture file no record uses
    // any more goes when the record is saved.
    void clearRowValue(int row);

    // The record picker of a "[KEYLINK]" field: given the field's formula, the "name=value" lines
    // to copy into the record, or nullopt when nothing was picked. The record picker window by default.
    using LinkPicker = std::function<std::optional<QStringList>(const QString& calcStr)>;
    void setLinkPicker(LinkPicker picker) { m_linkPicker = std::move(picker); }

    // The grids of the category's detail tables, one tab each under the fields, by number.
    const QList<DetailLinesGrid*>& detailGrids() const { return m_detailGrids; }

    // True when a value or a detail line differs from what the window opened with.
    bool hasChanges() const;
    // "<", Esc and closing the window: an edit in progress is finished first; changes that
    // were not saved are given up only when the clerk agrees.
    void reject() override;

    // FormulaHost
    void formulaError(const QString& message) override;
    void identityStatus(const QString& text, bool isError) override;
    void captionChanged(const QString& text) override;
    void valueChanged(int row) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void layOut();
    void layOutTopBar(QVBoxLayout* layout);
    void layOutGrid(QVBoxLayout* layout);
    void layOutCellEditors();
    void connectSignals();
    void fillGrid();
    void showRowValue(int row);
    void hideEditors();
    // Ends the edit of the shown inline editor and stores its value; false when it was refused
    // (said to the clerk unless quiet).
    bool finishEdit(bool quiet = false);
    // Enter, Tab (step 1) and Shift+Tab (step -1): finishes the edit and starts editing the
    // next field in that direction that is not computed; the last one keeps its editor.
    void moveToField(int step);
    // A field row the keyboard stops at (computed fields are skipped).
    bool isKeyboardStop(int row) const;
    void placeEditor(QWidget* editor, int row);
    void GridCellDblClick(int row);
    void btnLinkClick();
    // "选择" on a picture row: copies a chosen image into the data directory and stores its name.
    void choosePicture(int row);
    // Shows the check list of a multi-select field over its value.
    void showMultiSelect(int row, const MultiSelectSetting& setting);
    QList<bool> multiSelectTicks() const;
    // The grid takes the focus on the first field the keyboard stops at.
    void focusFirstField();
    // Pictures chosen here that no record took (closed without saving) are removed.
    void dropUnusedPictures(const QStringList& names);
    void applyRowHeight(int n);
    int fieldRowCount() const { return int(m_form.rows.size()); }

    // Detail tables (TfrmEditAContractDetails.cpp).
    // A grid per detail table of the category in the tabs under the fields grid (hidden when
    // the category has none); read-only for a locked record.
    void buildDetailGrids();
    // Lines changed in a grid: the form takes them and the detail sums and their dependants are
    // recomputed.
    void detailLinesChanged(DetailLinesGrid* grid);
    // Ends a cell edit in any detail grid; false when a value was refused.
    bool finishDetailEdits(bool quiet);
    // The form's lines without lines left empty.
    void takeFilledLines();
    bool detailsDiffer() const;

    // Value checks of text fields (TfrmEditAContractChecks.cpp).
    // The line under the grid that names the values whose rules they break.
    QLabel* makeCheckStatus();
    // Colours the value cell of a row whose value its check refuses and names the reason in the
    // cell's tooltip; plain white when it passes.
    void markCheckedCell(int row);
    // After the clerk left a row's editor: the status line names every value that breaks its
    // rule, or is hidden when none does.
    void showCheckStatus();
    // Before saving: lists the values that fail their checks and asks whether to store them as
    // they are (a code may have to be kept as printed); true when saving goes on.
    bool confirmFailingChecks();

    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    RecordForm m_form;
    std::unique_ptr<FormulaEngine> m_engine;
    bool m_contentChanged = false;
    int m_editRow = -1;
    FieldType CurEditDataType = kTypeText;
    bool CurIsInputNum = false;
    int m_rowStep = 1;
    bool m_finishing = false;
    QDate m_dateShown;            // the date the date editor opened with
    QStringList m_loadedValues;   // the values the window opened with
    QStringList m_storedPictures; // picture files copied in while the window is open
    bool m_placeStartFocus = false;
    MultiSelectSetting m_multi; // choices of the multi-select field being edited
    QList<bool> m_multiShown;   // its ticks when its list was opened

    QLabel* lblTitle = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnBack = nullptr;
    QToolButton* btnRowStep = nullptr;
    QMenu* PopupMenuRow = nullptr;
    QTableWidget* Grid = nullptr;
    QLineEdit* EditText = nullptr;
    QComboBox* cmbSelect = nullptr;
    TypedDateEdit* EditDate = nullptr;
    QWidget* PanelLink = nullptr;
    QLineEdit* EditLink = nullptr;
    QPushButton* btnLink = nullptr;
    QPushButton* btnClear = nullptr;
    QListWidget* ListMulti = nullptr;
    QMenu* PopupMenuValue = nullptr;
    QAction* actClear = nullptr; // the value menu's "清除"
    QLabel* ImagePreview = nullptr;
    QLabel* lblCheck = nullptr;
    QSplitter* SplitDetails = nullptr;
    QTabWidget* DetailTabs = nullptr;
    QList<DetailLinesGrid*> m_detailGrids;
    RecordDetails m_loadedDetails; // the lines the window opened with
    bool m_previewLarge = false;
    LinkPicker m_linkPicker;
};

// Opens the record editor modally; true when the record was saved.
bool EditRecord(TDM& dm, Session& session, UserPrompt& prompt, qint64 SelID, bool IsCopyNew,
                const QString& SelTypeCode, const QString& ActClassTitle, QWidget* parent = nullptr);

} // namespace tess::records::ui
