// Opens a category of 40 fields and 100 000 records in the record list and compares the time
// with the bare query that reads the same rows into memory. Prints one figure line at the end.
//
//   bench_record_list [records]
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"
#include "storage/TDM.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
constexpr int kFields = 40;

// Answers nothing: the benchmark never asks the user.
class SilentPrompt : public UserPrompt {
public:
    void information(const QString&, const QString&) override {}
    void warning(const QString& text, const QString&) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool question(const QString&, const QString&) override { return false; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return QString(); }
    QString saveFileName(const QString&, const QString&, const QString&) override { return QString(); }
    QString existingDirectory(const QString&, const QString&) override { return QString(); }
    int execDialog(QDialog&) override { return 0; }
};

// Kilobytes of a "VmHWM:"/"VmRSS:" line of /proc/self/status.
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Starts a new peak measurement from the current resident size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

const QStringList& surnames() {
    static const QStringList s{QStringLiteral(u"王"), QStringLiteral(u"李"), QStringLiteral(u"张"),
                               QStringLiteral(u"刘"), QStringLiteral(u"陈"), QStringLiteral(u"杨"),
                               QStringLiteral(u"赵"), QStringLiteral(u"黄")};
    return s;
}
const QStringList& words() {
    static const QStringList s{QStringLiteral(u"买卖"), QStringLiteral(u"租赁"), QStringLiteral(u"借款"),
                               QStringLiteral(u"服务"), QStringLiteral(u"承揽"), QStringLiteral(u"运输"),
                               QStringLiteral(u"仓储"), QStringLiteral(u"委托")};
    return s;
}

// One value of field f of record i, shaped like the field type (text, number, date).
QString makeValue(QRandomGenerator& rng, int f, int i) {
    const int kind = f % 8;
    switch (kind) {
    case 0:
        return QStringLiteral("HT%1-%2").arg(2020 + i % 5).arg(i, 6, 10, QLatin1Char('0'));
    case 1:
        return surnames()[rng.bounded(surnames().size())] + surnames()[rng.bounded(surnames().size())] +
               QStringLiteral(u"明");
    case 2:
        return QString::number(rng.bounded(1, 5000000) / 100.0, 'f', 2);
    case 3:
        return QDate(2020, 1, 1).addDays(rng.bounded(2000)).toString(QStringLiteral("yyyy-MM-dd"));
    case 4:
        return words()[rng.bounded(words().size())] + QStringLiteral(u"合同第") +
               QString::number(rng.bounded(100)) + QStringLiteral(u"条");
    case 5:
        return QStringLiteral(u"某市某区某路") + QString::number(rng.bounded(1, 999)) + QStringLiteral(u"号");
    case 6:
        return QString::number(rng.bounded(1, 1000));
    default:
        return rng.bounded(4) == 0 ? QString()
                                   : QStringLiteral(u"备注") + QString::number(rng.bounded(10000));
    }
}

int fieldType(int f) {
    switch (f % 8) {
    case 2:
    case 6:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

// Column sizes with the records' text, in UTF-8 bytes.
qint64 buildCategory(TDM& dm, int records) {
    Database& db = dm.db();
    Transaction transaction(db);
    db.exec(
        QStringLiteral(
            "Insert into TContractClass (TypeCode,TypeName,ParTypeCode,ClassLeveal) values ('0001',?,'',0)"),
        {QStringLiteral(u"基准分类")});
    for (int f = 0; f < kFields; ++f)
        db.exec(
            QStringLiteral(
                "Insert into TDataPara (MainTypeCode,SortIdx,PropertyName,PropertyType,FormatStr,NoNull,"
                "DefaultValue,DefaultSelect,HisSelect,CalcStr,FieldDesp,IsSortField,InsertToYM,DataFieldA,"
                "Unit,ColWidth) values ('0001',?,?,?,?,0,'','',0,'','',0,0,?,'',0)"),
            {f + 1, QStringLiteral(u"指标%1").arg(f + 1), fieldType(f),
             fieldType(f) == 1 ? QStringLiteral("###,###0.99") : QString(),
             QStringLiteral("Data%1").arg(f + 1)});
    QString sql = QStringLiteral("Insert into TContractMain (MainTypeCode,LockStu");
    QString marks;
    for (int f = 0; f < kFields; ++f) {
        sql += QStringLiteral(",Data%1").arg(f + 1);
        marks += QStringLiteral(",?");
    }
    sql += QStringLiteral(") values ('0001',?") + marks + u')';
    Statement st = db.prepare(sql);
    QRandomGenerator rng(20240315);
    qint64 bytes = 0;
    for (int i = 0; i < records; ++i) {
        st.bind(1, i % 50 == 0 ? 1 : 0);
        for (int f = 0; f < kFields; ++f) {
            const QString v = makeValue(rng, f, i);
            bytes += v.toUtf8().size();
            st.bind(f + 2, v);
        }
        st.exec();
        st.reset();
    }
    transaction.commit();
    return bytes;
}

QString listSql() {
    QString columns;
    for (int f = 0; f < kFields; ++f)
        columns += QStringLiteral(",Data%1").arg(f + 1);
    return QStringLiteral("Select ID,MainTypeCode,LockStu") + columns +
           QStringLiteral(" from TContractMain where MainTypeCode=? Order by ID Desc");
}

// The bare query: every row's texts into memory.
qint64 bareQuery(TDM& dm) {
    Statement st = dm.db().prepare(listSql());
    st.bind(1, QStringLiteral("0001"));
    QList<QStringList> rows;
    while (st.step()) {
        QStringList row;
        row.reserve(3 + kFields);
        for (int c = 0; c < 3 + kFields; ++c)
            row.append(st.text(c));
        rows.append(std::move(row));
    }
    return rows.size();
}

// Steps through the rows once so that both measurements find the file in the page cache.
void warmUp(TDM& dm) {
    Statement st = dm.db().prepare(listSql());
    st.bind(1, QStringLiteral("0001"));
    while (st.step()) {
    }
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir work;
    const QString dbDir = work.path() + QStringLiteral("/DB/");
    QDir().mkpath(dbDir);
    if (!QFile::copy(QStringLiteral(TESS_BIN_DIR "/DB/ZYDB.db"), dbDir + QStringLiteral("ZYDB.db"))) {
        std::fprintf(stderr, "initial database missing under %s\n", TESS_BIN_DIR);
        return 1;
    }
    Session session;
    session.DBPath = dbDir;
    session.TempPath = work.path() + u'/';
    Session::setCurrent(&session);
    TDM dm(dbDir);
    SilentPrompt prompt;

    QElapsedTimer t;
    t.start();
    const qint64 textBytes = buildCategory(dm, records);
    std::printf("built %d records in %.2f s; text %.1f MB (UTF-8)\n", records, seconds(t),
                double(textBytes) / 1048576.0);
    warmUp(dm);
    // The bare query is measured before and after the list; the faster run counts.
    t.restart();
    bareQuery(dm);
    double queryS = seconds(t);
    malloc_trim(0);

    // The window as the data page shows it, ready before the measurement.
    TfrmContractMag list(dm, session, prompt);
    list.resize(1280, 800);
    list.show();
    QApplication::processEvents();
    auto* grid = list.findChild<QTableView*>(QStringLiteral("GridData"));
    auto* value = list.findChild<QLineEdit*>(QStringLiteral("cmbValue"));
    auto* filter = list.findChild<QPushButton*>(QStringLiteral("cmdFilter"));

    malloc_trim(0);
    const long baseKb = statusKb("VmRSS:");
    resetPeak();
    t.restart();
    list.ReadyTreeDesign(); // selects the category: columns, query, model
    list.grab();            // first paint
    const double loadS = seconds(t);
    const long peakKb = statusKb("VmHWM:");
    const int shown = grid->model()->rowCount();

    // Filter the text column of contract kinds for a word one record in eight holds.
    list.findChild<QComboBox*>(QStringLiteral("cmbPropertyName"))->setCurrentIndex(4);
    value->setText(QStringLiteral(u"租赁"));
    t.restart();
    filter->click();
    list.grab();
    const double filterS = seconds(t);
    const int filtered = grid->model()->rowCount();
    value->clear();
    filter->click();

    // Header clicks on a number column and on a text column; the slower counts.
    double sortS = 0;
    for (int field : {3, 2}) {
        t.restart();
        emit grid->horizontalHeader()->sectionClicked(RecordListModel::kFirstFieldCol + field - 1);
        list.grab();
        sortS = std::max(sortS, seconds(t));
    }

    // The bare query, after the list has been measured so that its rows do not count in the peak.
    list.hide();
    list.model()->clearAll();
    malloc_trim(0);
    t.restart();
    const qint64 bareRows = bareQuery(dm);
    queryS = std::min(queryS, seconds(t));

    std::printf("shown=%d bare_rows=%lld filtered=%d text_mb=%.1f rss_before_load_mb=%.1f "
                "peak_growth_mb=%.1f growth_per_text=%.2f\n",
                shown, static_cast<long long>(bareRows), filtered, double(textBytes) / 1048576.0,
                baseKb / 1024.0, (peakKb - baseKb) / 1024.0,
                double(peakKb - baseKb) * 1024.0 / double(textBytes));
    std::printf("records=%d fields=%d query_s=%.3f load_s=%.3f ratio=%.2f filter_s=%.3f sort_s=%.3f "
                "peak_rss_mb=%.1f\n",
                records, kFields, queryS, loadS, loadS / queryS, filterS, sortS, peakKb / 1024.0);
    return 0;
}
