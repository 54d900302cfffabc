#pragma once

#include <QString>

enum DocType : int { kDocTypeDocx = 0, kDocTypeXlsx = 1 };

// One base document of a category (a row of TDataModel); its file is ModelFiles/<ID>.docx|.xlsx.
struct BaseDocument {
    qint64 ID = -1; // -1 for a document not stored yet
    QString MainTypeCode;
    int DocType = kDocTypeDocx;
    QString DocTitle;
    int DefaultSelect = 0; // 0 preselected in a production run, 1 not
    int PrintCopys = 1;
};

// "DOCX" for Word documents and any unknown type, "XLSX" for workbooks.
QString DocTypeLabel(int docType);
// ".docx" or ".xlsx".
QString DocTypeExtension(int docType);
