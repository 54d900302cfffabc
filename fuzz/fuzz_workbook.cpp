// The workbook reader of the Excel import: the input is opened as an XLSX file and the cells of
// every sheet are read row by row and given their values, as the import does.
#include "FuzzSupport.h"

#include "common/AppError.h"
#include "common/Namespaces.h"
#include "import/TXLSXReader.h"

using namespace tess::all;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TXLSXReader reader;
    try {
        if (!reader.LoadFromBytes(fuzz::Bytes(data, size)))
            return 0;
    } catch (const AppError&) {
        return 0; // refused with a message: what a damaged workbook must get
    }
    for (int s = 0; s < reader.GetSheetCount(); ++s) {
        const TXLSXWorksheet* sheet = reader.GetSheet(s);
        if (!sheet)
            std::abort(); // every index below the count names a sheet
        try {
            (void)sheet->FirstRowTexts();
            sheet->ReadRows([&](const SheetRow& row) {
                if (row.row < 1)
                    std::abort(); // rows are numbered from 1
                const int permille = sheet->ReadPermille();
                if (permille < 0 || permille > 1000)
                    std::abort();
                for (const SheetCell& cell : row.cells) {
                    if (cell.col < 1)
                        std::abort(); // columns are numbered from 1
                    // A shared string's offset is its index in the workbook's strings; any other
                    // cell's text lies in the row's bytes.
                    if (cell.type != SheetCell::Type::SharedString &&
                        size_t(cell.offset) + cell.length > row.bytes.size())
                        std::abort();
                    const CellValue value = sheet->Value(row, cell);
                    (void)value.date();
                    (void)TXLSXReader::DecodeCellText(value.shown);
                }
                return true;
            });
        } catch (const AppError&) {
            // A damaged sheet is refused with a message while it is read; the import stops there.
        }
    }
    return 0;
}
