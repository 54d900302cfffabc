#pragma once

#include "common/Namespaces.h"
#include "import/ExcelImport.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tess::common {
class UserPrompt;
struct Session;
} // namespace tess::common

namespace tess::importing {
class TXLSXReader;
} // namespace tess::importing

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::importing::ui {

class SheetModel;

// The Excel import window ("Excel数据导入"): the clerk picks a workbook and a sheet, maps fields
// to sheet columns (automatically by equal names, or by hand), optionally names a duplicate key,
// and imports. The import is written completely or not at all; a summary says what it did.
class TfrmExcelLoadIn : public QDialog {
    Q_OBJECT
public:
    // Reads the category's fields; throws DbError.
    TfrmExcelLoadIn(TDM& dm, Session& session, UserPrompt& prompt, const QString& typeCode,
                    QWidget* parent = nullptr);
    ~TfrmExcelLoadIn() override;

    QString OrderTypeCode;
    QString NowExcelFile;
    int NowTblCols = 0;
    int NowTblRows = 0;
    QStringList FieldList; // the non-empty cleaned headers of the sheet

    // True once an import was written.
    bool imported() const { return m_imported; }
    // The sheet column (1-based, 0: none) each field is mapped to, in field order.
    const QList<int>& mapping() const { return m_columns; }

    // Reads the workbook and shows its first sheet; false (with a message) when it cannot be read.
    bool LoadWorkbook(const QString& fileName);
    void RedySheet(int SheetIdx);

public slots:
    void TextLoadXlsxClick();
    void cmbTablesChange(int index);
    void Button2Click();   // "自动对应"
    void Button3Click();   // "对应设定"
    void TextLoadClick();  // "导入"
    void TextCLoseClick(); // "退出"
    void reject() override;

private:
    void buildUi();
    void layOut();
    void connectSignals();
    void ReadyP();
    void showMapping();
    // Shows what becomes of the sheets named as detail tables under the chosen key.
    void showLineSheets();
    ExcelImport::Options chosenOptions() const;
    void setRunning(bool running);

    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    std::unique_ptr<ExcelImport> m_import;
    std::unique_ptr<TXLSXReader> m_reader;
    QList<int> m_columns;
    QStringList m_headers;                               // cleaned header of each shown sheet column
    std::vector<std::pair<int, QString>> m_sheetHeaders; // the non-empty cleaned headers by column
    bool m_imported = false;
    bool m_running = false;
    bool m_cancelled = false;

    QLabel* lblHint1 = nullptr;
    QLabel* lblPreview = nullptr;
    QLabel* lblLines = nullptr;
    QPushButton* TextLoad = nullptr;
    QPushButton* TextCLose = nullptr;
    QPushButton* TextLoadXlsx = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* cmdCancel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QComboBox* cmbTables = nullptr;
    QComboBox* cmbRepeatField = nullptr;
    QComboBox* cmbRepeatDealType = nullptr;
    QTableView* GridSou = nullptr;
    SheetModel* m_sheetModel = nullptr;
    QTableWidget* Grid = nullptr;
};

// Opens the import for a category; true when records were written (the list then reloads).
bool OpenExcelImport(TDM& dm, Session& session, UserPrompt& prompt, const QString& typeCode,
                     QWidget* parent = nullptr);

} // namespace tess::importing::ui
