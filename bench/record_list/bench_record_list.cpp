// Two cases, each in a process of its own so that one's memory does not count in the other's peak:
//
// - a category of 40 short fields and 100 000 records, opened in the record list and compared
//   with the bare query that reads the same rows into memory;
// - 100 000 contracts of 60 fields, three of them long texts of 2–5 KB each: how soon the first
//   rows show, when the last one is in, filter, sort and the memory peak.
//
// Each case prints one figure line at the end.
//
//   bench_record_list [records]              both cases
//   bench_record_list --fields40 [records]   only the first
//   bench_record_list --contracts [records]  only the second
//   --keep DIR                                 also keep the contracts' store as DIR/DB/ZYDB.db
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"
#include "storage/TDM.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace tess::all;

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

// Runs the event loop until the list has every row.
void waitForRows(RecordListModel& model) {
    if (!model.isLoading())
        return;
    QEventLoop loop;
    QObject::connect(&model, &RecordListModel::loadFinished, &loop, &QEventLoop::quit);
    QObject::connect(&model, &RecordListModel::loadFailed, &loop, &QEventLoop::quit);
    loop.exec();
}

// A throw-away data directory with the shipped empty store, made the current session's.
struct BenchDataDir {
    BenchDataDir() {
        dbDir = work.path() + QStringLiteral("/DB/");
        QDir().mkpath(dbDir);
        ready = QFile::copy(QStringLiteral(TESS_SHARE_DIR "/DB/ZYDB.db"), dbDir + QStringLiteral("ZYDB.db"));
        if (!ready)
            std::fprintf(stderr, "initial database missing under %s\n", TESS_SHARE_DIR);
        session.DBPath = dbDir;
        session.TempPath = work.path() + u'/';
        Session::setCurrent(&session);
    }
    QTemporaryDir work;
    QString dbDir;
    Session session;
    bool ready = false;
};

// The record list as the data page shows it, with the controls the benchmark drives.
struct ShownList {
    ShownList(TDM& dm, Session& session, UserPrompt& prompt) : list(dm, session, prompt) {
        list.resize(1280, 800);
        list.show();
        QApplication::processEvents();
        grid = list.findChild<QTableView*>(QStringLiteral("GridData"));
        value = list.findChild<QLineEdit*>(QStringLiteral("cmbValue"));
        filter = list.findChild<QPushButton*>(QStringLiteral("cmdFilter"));
    }
    TfrmContractMag list;
    QTableView* grid = nullptr;
    QLineEdit* value = nullptr;
    QPushButton* filter = nullptr;
};

int runFields40(int records) {
    BenchDataDir data;
    if (!data.ready)
        return 1;
    const QString& dbDir = data.dbDir;
    Session& session = data.session;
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
    ShownList window(dm, session, prompt);
    TfrmContractMag& list = window.list;
    QTableView* grid = window.grid;
    QLineEdit* value = window.value;
    QPushButton* filter = window.filter;

    malloc_trim(0);
    const long baseKb = statusKb("VmRSS:");
    resetPeak();
    t.restart();
    list.ReadyTreeDesign(); // selects the category: columns, query, first rows
    list.grab();            // first paint
    waitForRows(*list.model());
    const double loadS = seconds(t);
    const long peakKb = statusKb("VmHWM:");
    const int shown = grid->model()->rowCount();

    // Filter the text column of contract kinds for a word one record in eight holds.
    list.findChild<QComboBox*>(QStringLiteral("cmbPropertyName"))->setCurrentIndex(4);
    value->setText(QStringLiteral(u"租赁"));
    t.restart();
    filter->click();
    list.grab();
    waitForRows(*list.model());
    const double filterS = seconds(t);
    const int filtered = grid->model()->rowCount();
    value->clear();
    filter->click();
    waitForRows(*list.model());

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

namespace {
// The contracts case: 60 fields, three of them long texts (Memo1–3) at these field positions.
constexpr int kContractFields = 60;
constexpr int kLongTextPositions[] = {9, 29, 49};

bool isLongTextPosition(int f) {
    return std::find(std::begin(kLongTextPositions), std::end(kLongTextPositions), f) !=
           std::end(kLongTextPositions);
}

const QStringList& clauses() {
    static const QStringList s{
        QStringLiteral(u"甲乙双方本着平等自愿、诚实信用的原则，经协商一致，订立本合同。"),
        QStringLiteral(u"乙方应当按照本合同约定的时间、地点和方式交付标的物，并提供相关单证。"),
        QStringLiteral(u"甲方应当在收到发票之日起三十日内支付全部价款，逾期按日万分之五支付违约金。"),
        QStringLiteral(u"因不可抗力不能履行合同的，根据不可抗力的影响，部分或者全部免除责任。"),
        QStringLiteral(
            u"本合同履行过程中发生的争议，由双方协商解决；协商不成的，提交合同签订地人民法院诉讼解决。"),
        QStringLiteral(
            u"任何一方对在履行本合同过程中知悉的对方商业秘密负有保密义务，保密期限不因合同终止而终止。"),
        QStringLiteral(u"标的物的所有权自交付时起转移，毁损、灭失的风险自交付时起由甲方承担。"),
        QStringLiteral(u"本合同自双方签字盖章之日起生效，一式四份，双方各执两份，具有同等法律效力。"),
    };
    return s;
}

// A long text of 2–5 KB (UTF-8), most of them near the lower end.
QString makeLongText(QRandomGenerator& rng) {
    const double u = rng.generateDouble();
    const int targetBytes = 2000 + int(3000 * u * u * u);
    QString text;
    int bytes = 0;
    int clause = 1;
    while (bytes < targetBytes) {
        const QString& c = clauses()[rng.bounded(clauses().size())];
        const QString line = QStringLiteral(u"第%1条 ").arg(clause++) + c + u'\n';
        text += line;
        bytes += int(line.toUtf8().size());
    }
    return text;
}

struct ContractStore {
    qint64 textBytes = 0;
    int textField = -1;   // a short text field one record in eight fills with "租赁…"
    int numberField = -1; // a number field
    int nameField = -1;   // a short text field of names
};

ContractStore buildContracts(TDM& dm, int records) {
    ContractStore out;
    Database& db = dm.db();
    Transaction transaction(db);
    db.exec(
        QStringLiteral(
            "Insert into TContractClass (TypeCode,TypeName,ParTypeCode,ClassLeveal) values ('0001',?,'',0)"),
        {QStringLiteral(u"合同")});
    QStringList columns;
    QList<int> kinds; // short fields: the kind of makeValue; long texts: -1
    int shortIndex = 0;
    int memo = 0;
    for (int f = 0; f < kContractFields; ++f) {
        const bool longText = isLongTextPosition(f);
        const int k = longText ? -1 : shortIndex;
        const QString column =
            longText ? QStringLiteral("Memo%1").arg(++memo) : QStringLiteral("Data%1").arg(++shortIndex);
        const int type = longText ? 3 : fieldType(k);
        db.exec(
            QStringLiteral(
                "Insert into TDataPara (MainTypeCode,SortIdx,PropertyName,PropertyType,FormatStr,NoNull,"
                "DefaultValue,DefaultSelect,HisSelect,CalcStr,FieldDesp,IsSortField,InsertToYM,DataFieldA,"
                "Unit,ColWidth) values ('0001',?,?,?,?,0,'','',0,'','',0,0,?,'',0)"),
            {f + 1, QStringLiteral(u"要素%1").arg(f + 1), type,
             type == 1 ? QStringLiteral("###,###0.99") : QString(), column});
        columns << column;
        kinds << k;
        if (!longText && out.textField < 0 && k % 8 == 4)
            out.textField = f;
        if (!longText && out.numberField < 0 && k % 8 == 2)
            out.numberField = f;
        if (!longText && out.nameField < 0 && k % 8 == 1)
            out.nameField = f;
    }
    QString marks;
    for (int f = 0; f < kContractFields; ++f)
        marks += QStringLiteral(",?");
    Statement st = db.prepare(QStringLiteral("Insert into TContractMain (MainTypeCode,LockStu,") +
                              columns.join(u',') + QStringLiteral(") values ('0001',?") + marks + u')');
    QRandomGenerator rng(20241214);
    for (int i = 0; i < records; ++i) {
        st.bind(1, i % 50 == 0 ? 1 : 0);
        for (int f = 0; f < kContractFields; ++f) {
            const QString v = kinds[f] < 0 ? makeLongText(rng) : makeValue(rng, kinds[f], i);
            out.textBytes += v.toUtf8().size();
            st.bind(f + 2, v);
        }
        st.exec();
        st.reset();
    }
    transaction.commit();
    return out;
}

// Reads the file once so that every measurement finds it in the page cache.
void readThrough(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.read(1 << 20).isEmpty()) {
    }
}

// The longest time the event loop was kept from turning while it runs, in milliseconds.
class StallProbe {
public:
    StallProbe() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed());
            m_since.restart();
        });
    }
    void start() {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};
} // namespace

QString keepDir; // where the contracts' store is copied to, when asked

int runContracts(int records) {
    BenchDataDir data;
    if (!data.ready)
        return 1;
    const QString& dbDir = data.dbDir;
    Session& session = data.session;
    SilentPrompt prompt;

    QElapsedTimer t;
    t.start();
    ContractStore built;
    {
        TDM builder(dbDir);
        built = buildContracts(builder, records);
    }
    const double storeMb = double(QFileInfo(dbDir + QStringLiteral("ZYDB.db")).size()) / 1048576.0;
    std::printf("contracts: built %d records in %.1f s; store %.0f MB, text %.0f MB (UTF-8)\n", records,
                seconds(t), storeMb, double(built.textBytes) / 1048576.0);
    std::fflush(stdout);
    if (!keepDir.isEmpty() &&
        (!QDir().mkpath(keepDir + QStringLiteral("/DB")) ||
         !QFile::copy(dbDir + QStringLiteral("ZYDB.db"), keepDir + QStringLiteral("/DB/ZYDB.db"))))
        std::fprintf(stderr, "cannot keep the store in %s\n", qPrintable(keepDir));
    readThrough(dbDir + QStringLiteral("ZYDB.db"));

    // A fresh connection, as when the program starts, and the window as the data page shows it.
    TDM dm(dbDir);
    ShownList window(dm, session, prompt);
    TfrmContractMag& list = window.list;
    QTableView* grid = window.grid;
    QLineEdit* value = window.value;
    QPushButton* filter = window.filter;
    RecordListModel& model = *list.model();
    StallProbe probe;

    malloc_trim(0);
    const long baseKb = statusKb("VmRSS:");
    resetPeak();
    t.restart();
    list.ReadyTreeDesign(); // chooses the category
    list.grab();            // first paint
    const double firstS = seconds(t);
    const int firstShown = grid->model()->rowCount();
    probe.start();
    waitForRows(model);
    const double allS = seconds(t);
    const double stallMs = probe.stop();
    const int shown = grid->model()->rowCount();

    // Filter a text field for a word one record in eight holds, until its last row is in.
    list.findChild<QComboBox*>(QStringLiteral("cmbPropertyName"))->setCurrentIndex(built.textField);
    value->setText(QStringLiteral(u"租赁"));
    t.restart();
    filter->click();
    list.grab();
    const double filterFirstS = seconds(t);
    waitForRows(model);
    const double filterS = seconds(t);
    const int filtered = grid->model()->rowCount();
    value->clear();
    filter->click();
    waitForRows(model);

    // Header clicks on a number column and on a text column; the slower counts.
    double sortS = 0;
    for (int field : {built.numberField, built.nameField}) {
        t.restart();
        emit grid->horizontalHeader()->sectionClicked(RecordListModel::kFirstFieldCol + field);
        list.grab();
        sortS = std::max(sortS, seconds(t));
    }
    const long peakKb = statusKb("VmHWM:");
    const double listedMb = double(model.textUnits()) * 2.0 / 1048576.0;

    // A category whose fields sort the list: every id is sorted before the first rows show.
    dm.db().exec(QStringLiteral("Update TDataPara set IsSortField=1 where MainTypeCode='0001' and SortIdx=?"),
                 {built.nameField + 1});
    t.restart();
    list.ReadyTreeDesign();
    list.grab();
    const double sortedFirstS = seconds(t);
    waitForRows(model);

    std::printf("contracts: first_shown=%d shown=%d filtered=%d filter_first_rows_s=%.3f max_stall_ms=%.1f "
                "sorted_category_first_rows_s=%.3f listed_text_mb=%.1f rss_before_load_mb=%.1f "
                "store_mb=%.0f\n",
                firstShown, shown, filtered, filterFirstS, stallMs, sortedFirstS, listedMb, baseKb / 1024.0,
                storeMb);
    std::printf("contracts=%d first_rows_s=%.3f all_rows_s=%.3f filter_s=%.3f sort_s=%.3f peak_rss_mb=%.1f\n",
                records, firstS, allS, filterS, sortS, peakKb / 1024.0);
    return 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool fields40 = true;
    bool contracts = true;
    int records = 100000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fields40")
            contracts = false;
        else if (arg == "--contracts")
            fields40 = false;
        else if (arg == "--keep" && i + 1 < argc)
            keepDir = QString::fromLocal8Bit(argv[++i]);
        else
            records = std::atoi(argv[i]);
    }
    // Remembered choices of the list go to a throw-away configuration directory.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    int status = 0;
    for (auto run : {fields40 ? &runFields40 : nullptr, contracts ? &runContracts : nullptr}) {
        if (!run)
            continue;
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            int rc = 0;
            {
                int childArgc = 1;
                QApplication app(childArgc, argv);
                rc = run(records);
            }
            std::fflush(stdout);
            _exit(rc);
        }
        int waitStatus = 0;
        if (pid < 0 || waitpid(pid, &waitStatus, 0) < 0 || !WIFEXITED(waitStatus) ||
            WEXITSTATUS(waitStatus) != 0)
            status = 1;
    }
    return status;
}
