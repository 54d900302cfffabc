#pragma once

#include "common/Namespaces.h"
#include "storage/TDM.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

using namespace tess::all;

// A fake installation directory: the marker Log108.png and a copy of the shipped DB/.
inline QString MakeInstallDir() {
    const QString dir = FreshTestDir(QStringLiteral("install")) + QStringLiteral("/");
    QDir().mkpath(dir + QStringLiteral("DB"));
    for (const QString& name : QDir(ShippedDbDir()).entryList(QDir::Files))
        QFile::copy(ShippedDbDir() + name, dir + QStringLiteral("DB/") + name);
    QFile marker(dir + QStringLiteral("Log108.png"));
    marker.open(QIODevice::WriteOnly);
    marker.write("png");
    return dir;
}

// Points HOME (and the configuration directory) at fresh directories and returns the home
// directory (with a trailing "/"), so no remembered choice leaks from one test into the next.
inline QString UseFreshHome() {
    const QString home = FreshTestDir(QStringLiteral("home")) + QStringLiteral("/");
    qputenv("HOME", QFile::encodeName(home));
    FreshConfigHome();
    return home;
}

// Two categories with two fields and two records each; the first has three base documents
// (two Word documents and a workbook), the second two.
inline void AddTwoOfEverything(TDM& dm, const QString& modelDir) {
    QDir().mkpath(modelDir);
    auto& db = dm.db();
    db.exec(QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) values "
                           "('0001', '租赁合同', '', 0), ('0002', '借款合同', '', 0)"));
    for (const char* code : {"0001", "0002"}) {
        db.exec(QStringLiteral(
                    "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) "
                    "values (?, 1, '客户', 0, 'Data1'), (?, 2, '金额', 1, 'Data2')"),
                {QString::fromLatin1(code), QString::fromLatin1(code)});
        for (const char* name : {"甲公司", "乙公司"})
            db.exec(
                QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2) values (?, ?, '100')"),
                {QString::fromLatin1(code), QString::fromUtf8(name)});
    }
    const QString text = QStringLiteral(u"[<客户>]:[<金额>]");
    const QStringList shared{QStringLiteral("<t>") + text.toHtmlEscaped() + QStringLiteral("</t>")};
    struct Doc {
        const char* category;
        int type;
        const char* title;
    };
    for (const Doc& d : {Doc{"0001", 0, "合同"}, Doc{"0001", 0, "附件"}, Doc{"0001", 1, "清单"},
                         Doc{"0002", 0, "借据"}, Doc{"0002", 1, "台账"}}) {
        db.exec(QStringLiteral(
                    "Insert into TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, PrintCopys) "
                    "values (?, ?, ?, 0, 1)"),
                {QString::fromLatin1(d.category), d.type, QString::fromUtf8(d.title)});
        const QString file = modelDir + QString::number(db.lastInsertId()) +
                             (d.type == 0 ? QStringLiteral(".docx") : QStringLiteral(".xlsx"));
        WriteBytes(file, d.type == 0 ? MakeDocx(Para({text}))
                                     : MakeXlsx(&shared,
                                                {{1, {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>")}}}));
    }
}
