#include "ooxml/DocumentError.h"
#include "produce/DetailFill.h"

// Provisional until worksheet rows are repeated: a workbook with detail rows is refused.
std::map<std::string, QByteArray> RepeatXlsxDetailRows(const OoxmlPackage&, const DetailShape& shape) {
    if (shape.empty())
        return {};
    throw DocumentError(QStringLiteral(u"工作簿底版还不能重复明细行"));
}
