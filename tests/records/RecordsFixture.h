#pragma once

#include "common/Namespaces.h"
#include "records/FormulaHost.h"
#include "records/RecordForm.h"
#include "storage/TDM.h"
#include "support/EngineFixture.h"
#include "support/TestText.h"

#include <QStringList>
#include <memory>
#include <ostream>

using namespace tess::all;

// Records what the formula engine tells its window.
class RecordingHost : public FormulaHost {
public:
    void formulaError(const QString& message) override { errors << message; }
    void identityStatus(const QString& text, bool isError) override {
        status = text;
        statusIsError = isError;
    }
    void captionChanged(const QString& text) override { caption = text; }
    void valueChanged(int row) override { changedRows << row; }

    QStringList errors;
    QString status;
    bool statusIsError = false;
    QString caption;
    QList<int> changedRows;
};

// The category most record tests use.
inline const QString kCat = QStringLiteral("0001");

// The program's store on that engine with a region table beside it in a fresh directory.
struct Store {
    explicit Store(StoreKind kind);
    QString dir; // ends in "/"
    std::unique_ptr<TDM> dm;

    // Adds a field definition to a category; columns are handed out Data1, Data2, … per category
    // unless given.
    void addField(const QString& category, const QString& name, int type, const QString& calc = QString(),
                  const QString& format = QString(), const QString& defaultValue = QString(),
                  const QString& column = QString());
    // Inserts a record with the given column values; returns its identity.
    qint64 addRecord(const QString& category, const QList<QPair<QString, QString>>& values, int lockStu = 0);
    QString column(qint64 id, const QString& column);
    int recordCount();
};

// An in-memory row for engine tests that need no stored field definitions.
RecordField Field(const QString& name, const QString& value, const QString& calc = QString(),
                  const QString& format = QString(), const QString& column = QString());
