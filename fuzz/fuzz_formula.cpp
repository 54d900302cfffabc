// The formula language: the input's first line is the formula of a field T, its second line T's
// format, the rest the value typed into the field 源. The engine computes a new record's values
// (bill numbers and creation-time values included) and then the cascade after 源 changed, over a
// small fixed record whose field U refers to T.
#include "FuzzSupport.h"

#include "common/AppError.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "records/FormulaEngine.h"
#include "records/FormulaHost.h"
#include "records/RecordForm.h"
#include "storage/TDM.h"

#include <memory>

using namespace tess::all;

namespace {

class QuietHost : public FormulaHost {
public:
    void formulaError(const QString&) override {}
    void identityStatus(const QString&, bool) override {}
    void captionChanged(const QString&) override {}
};

struct Store {
    Session session;
    QString dir;
    std::unique_ptr<TDM> dm;
    Store() {
        dir = fuzz::ScratchDir() + QStringLiteral("db/");
        QDir().mkpath(dir);
        for (const char* name : {"ZYDB.db", "AreaSF.txt"})
            fuzz::WriteOrDie(
                dir + QString::fromLatin1(name),
                fuzz::ReadAll(QStringLiteral(TESS_SHARE_DIR "/DB/") + QString::fromLatin1(name)));
        dm = std::make_unique<TDM>(dir);
        session.MoneyUnit = QStringLiteral(u"元");
        Session::setCurrent(&session);
    }
};

RecordField field(const char16_t* name, FieldType type, const QString& value, const QString& calc,
                  const QString& format, int column) {
    RecordField f;
    f.PropertyName = QString::fromUtf16(name);
    f.PropertyType = type;
    f.Value = value;
    f.CalcStr = calc;
    f.FormatStr = format;
    f.DataFieldA = QStringLiteral("Data%1").arg(column);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Store store;
    const QString input = QString::fromUtf8(fuzz::Bytes(data, size));
    const QStringList lines = input.split(u'\n');
    const QString formula = lines.value(0);
    const QString format = lines.value(1);
    const QString value = lines.mid(2).join(u'\n');

    RecordForm form;
    form.SelTypeCode = QStringLiteral("0001");
    form.ActClassTitle = QStringLiteral(u"借款合同");
    form.rows = {
        field(u"源", kTypeText, QString(), QString(), QString(), 1),
        field(u"金额", kTypeNumber, QStringLiteral("12,345.67"), QString(), QStringLiteral("0.00"), 2),
        field(u"日期", kTypeDate, QStringLiteral("2024-03-15"), QString(), QStringLiteral("yyyy-MM-dd"), 3),
        field(u"身份证", kTypeText, QStringLiteral("110105199001011237"), QString(), QString(), 4),
        field(u"T", kTypeText, QString(), formula, format, 5),
        field(u"U", kTypeText, QString(), QStringLiteral("[T]"), QString(), 6)};
    QuietHost host;
    FormulaEngine engine(form, *store.dm, host, store.dir);
    engine.setToday(QDate(2024, 3, 15));
    try {
        engine.ReadyCalculatedValues();
        form.setValue(QStringLiteral(u"源"), value);
        engine.CheckAutoCalc(QStringLiteral(u"源"), value);
    } catch (const AppError&) {
        // Failures are reported through the host; a store error may still pass to the caller.
    }
    return 0;
}
