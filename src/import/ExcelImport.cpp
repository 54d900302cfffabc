#include "import/ExcelImport.h"

#include "convert/RegistryChecks.h"
#include "convert/TextHelpers.h"
#include "import/ImportError.h"
#include "import/TXLSXWorksheet.h"
#include "records/BillNumbers.h"
#include "records/FormulaEngine.h"
#include "records/FormulaHost.h"
#include "records/FormulaText.h"
#include "records/RecordForm.h"
#include "records/RecordStore.h"
#include "storage/Database.h"
#include "storage/RowTypes.h"
#include "storage/TDM.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace {

// Formula failures are collected for the summary; an import has no status line or caption.
class ImportFormulaHost : public FormulaHost {
public:
    explicit ImportFormulaHost(QStringList& errors) : m_errors(errors) {}
    void formulaError(const QString& message) override {
        if (!m_errors.contains(message))
            m_errors.append(message);
    }
    void identityStatus(const QString&, bool) override {}
    void captionChanged(const QString&) override {}

private:
    QStringList& m_errors;
};

std::optional<QDate> dateOfCell(const QString& text) {
    // A spreadsheet serial: days since 30 December 1899, any fraction being the time of day.
    bool isNumber = false;
    const double serial = IsNumText(text) ? text.toDouble(&isNumber) : 0;
    if (isNumber) {
        if (serial < 1 || serial > 2958465)
            return std::nullopt;
        return QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
    }
    // A written date, perhaps followed by a time of day.
    const QString day = text.section(u' ', 0, 0);
    static const QRegularExpression dotted(QStringLiteral("^(\\d{4})[./](\\d{1,2})[./](\\d{1,2})$"));
    if (const auto m = dotted.match(day); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    return ReadLooseDate(day);
}

} // namespace

ExcelImport::ExcelImport(TDM& dm, QString dbPath, QString typeCode)
    : m_dm(dm), m_dbPath(std::move(dbPath)), m_typeCode(std::move(typeCode)) {
    RecordForm form;
    form.SelTypeCode = m_typeCode;
    form.ReadyDataFD(m_dm);
    m_template = form.rows;
    m_classTitle = m_dm.db().scalar(QStringLiteral("Select TypeName from TContractClass where TypeCode=?"),
                                    {m_typeCode});
}

QString ExcelImport::CleanHeader(const QString& header) {
    return SafeFileName(header);
}

std::vector<std::pair<int, QString>> ExcelImport::Headers(const TXLSXWorksheet& sheet) {
    std::vector<std::pair<int, QString>> out;
    for (int c = 1; c <= sheet.FMaxCol; ++c) {
        const QString h = CleanHeader(sheet.CellText(1, c));
        if (!h.isEmpty())
            out.emplace_back(c, h);
    }
    return out;
}

QList<int> ExcelImport::AutoMapping(const TXLSXWorksheet& sheet) const {
    const auto headers = Headers(sheet);
    QList<int> columns;
    for (const RecordField& f : m_template) {
        // Field names are cleaned the same way, so "Client Name" matches its own header.
        const QString name = CleanHeader(f.PropertyName);
        int column = 0;
        for (const auto& [c, h] : headers) {
            if (h == name) {
                column = c;
                break;
            }
        }
        columns.append(column);
    }
    return columns;
}

QString ExcelImport::ConvertValue(const RecordField& field, const QString& cell, Summary& summary) {
    const QString text = cell.trimmed();
    if (text.isEmpty())
        return text;
    if (field.PropertyType == kTypeDate) {
        const std::optional<QDate> date = dateOfCell(text);
        if (!date || !date->isValid()) {
            ++summary.unreadDates;
            return text;
        }
        return FormatDateText(*date, field.FormatStr);
    }
    if (field.PropertyType == kTypeNumber) {
        bool ok = false;
        const double number = NormalizeNumText(RemoveCommas(text)).toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            ++summary.unreadNumbers;
            return text;
        }
        // As the record editor writes it: with the field's format, or as typed without one.
        return field.FormatStr.isEmpty() ? text : FormatFloat(number, FormatToZeroMask(field.FormatStr));
    }
    return NormalizeRegistryValue(field.CheckKind, text);
}

ExcelImport::Summary ExcelImport::Run(const TXLSXWorksheet& sheet, const QList<int>& columns,
                                      const Options& options, const Progress& progress) {
    Summary summary;
    QList<int> mapped; // field indexes with a column
    for (int i = 0; i < m_template.size() && i < columns.size(); ++i)
        if (columns[i] > 0)
            mapped.append(i);
    if (mapped.isEmpty())
        throw ImportError(QStringLiteral(u"没有任何指标对应到Excel列，未导入任何数据。"));
    int keyIndex = -1;
    if (!options.keyField.isEmpty()) {
        for (int i : mapped)
            if (m_template[i].PropertyName == options.keyField)
                keyIndex = i;
        if (keyIndex < 0)
            throw ImportError(QStringLiteral(u"你指定了重复性判断指标，但该指标没有指定对应的数据列！"));
    }

    QList<int> rows = sheet.StoredRows();
    rows.removeIf([](int r) { return r < 2; });

    Database& db = m_dm.db();
    Transaction tx(db);
    ImportFormulaHost host(summary.formulaErrors);
    RecordForm form;
    FormulaEngine engine(form, m_dm, host, m_dbPath);
    BillNumberRun bills; // numbers continue within the run without reading the category again
    engine.setBillNumberRun(&bills);
    std::optional<Statement> findKey;
    if (keyIndex >= 0)
        findKey.emplace(
            db.prepare(QStringLiteral("Select ID, LockStu from TContractMain where MainTypeCode=? and ") +
                       m_template[keyIndex].DataFieldA + QStringLiteral("=? order by ID")));

    int done = 0;
    int sheetRow = 0;
    try {
        for (int r : rows) {
            sheetRow = r;
            QList<QPair<int, QString>> values; // field index -> stored text
            QStringList failedChecks;          // listed once the row is written
            bool any = false;
            for (int i : mapped) {
                const QString value = ConvertValue(m_template[i], sheet.CellText(r, columns[i]), summary);
                any = any || !value.isEmpty();
                values.append({i, value});
                if (const QString reason = CheckRegistryValue(m_template[i].CheckKind, value);
                    !reason.isEmpty())
                    failedChecks << QStringLiteral(u"第 %1 行 %2「%3」：%4")
                                        .arg(r)
                                        .arg(m_template[i].PropertyName, value, reason);
            }
            ++done;
            if (any) {
                QList<qint64> existing; // unlocked records with the key
                int lockedWithKey = 0;
                bool skip = false;
                if (findKey) {
                    QString key;
                    for (const auto& [i, v] : values)
                        if (i == keyIndex)
                            key = v;
                    if (key.isEmpty()) {
                        ++summary.emptyKeys;
                        skip = true;
                    } else {
                        findKey->reset();
                        findKey->bind(1, m_typeCode);
                        findKey->bind(2, key);
                        while (findKey->step()) {
                            if (findKey->integer(1) == 1)
                                ++lockedWithKey; // an audited contract is never changed
                            else
                                existing.append(findKey->integer(0));
                        }
                        findKey->reset();
                        const bool found = !existing.isEmpty() || lockedWithKey > 0;
                        if (found && !options.overwrite) {
                            ++summary.duplicates;
                            skip = true;
                        } else if (found && existing.isEmpty()) {
                            ++summary.locked;
                            skip = true;
                        }
                    }
                }
                if (!skip) {
                    // Each record goes through the same steps as in the record editor: the
                    // stored (or default) values, the typed ones, then the formulas.
                    auto write = [&](qint64 id) {
                        form = RecordForm();
                        form.SelTypeCode = m_typeCode;
                        form.ActClassTitle = m_classTitle;
                        if (id > 0) {
                            form.SelID = id;
                            form.ReadyDataFD(m_dm);
                        } else {
                            form.rows = m_template;
                            engine.ReadyBillID(engine.today());
                        }
                        for (const auto& [i, v] : values)
                            form.rows[i].Value = v;
                        engine.CheckAutoCalcFrom(0);
                        const SaveResult saved = SaveData(m_dm, form);
                        if (saved.status != SaveStatus::Saved)
                            throw ImportError(saved.message.trimmed());
                        for (const RecordField& f : form.rows)
                            if (f.CalcStr.contains(QStringLiteral("[GETBILLID]")))
                                bills.Stored(f.DataFieldA, f.Value);
                    };
                    if (existing.isEmpty()) {
                        write(-1);
                        ++summary.added;
                    } else {
                        for (qint64 id : existing)
                            write(id);
                        ++summary.updated;
                    }
                    summary.checkFailures << failedChecks;
                }
            }
            if (progress && !progress(done, int(rows.size())))
                throw ImportError(QStringLiteral(u"导入已取消"));
        }
        tx.commit();
    } catch (const AppError& e) {
        throw ImportError(QStringLiteral(u"导入在工作表第 %1 行停止，没有写入任何数据。\n原因：%2")
                              .arg(sheetRow)
                              .arg(e.message()));
    }
    return summary;
}

QString ExcelImport::SummaryText(const Summary& s) {
    QString text = QStringLiteral(u"导入完成：新增 %1 条，更新 %2 条，跳过 %3 条（重复 %4，锁定 %5，空关键字 "
                                  u"%6），日期未能识别 %7 处")
                       .arg(s.added)
                       .arg(s.updated)
                       .arg(s.skipped())
                       .arg(s.duplicates)
                       .arg(s.locked)
                       .arg(s.emptyKeys)
                       .arg(s.unreadDates);
    if (s.unreadNumbers > 0)
        text += QStringLiteral(u"，数值未能识别 %1 处").arg(s.unreadNumbers);
    if (!s.checkFailures.isEmpty()) {
        // Imported as they are; the first ones by row, so that the message fits on the screen.
        constexpr qsizetype kListed = 20;
        text += QStringLiteral(u"，校验未通过 %1 处：\n").arg(s.checkFailures.size()) +
                s.checkFailures.mid(0, kListed).join(u'\n');
        if (s.checkFailures.size() > kListed)
            text += QStringLiteral(u"\n……共 %1 处").arg(s.checkFailures.size());
    }
    return text;
}
