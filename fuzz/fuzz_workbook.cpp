// The workbook reader of the Excel import: the input is opened as an XLSX file and the cells of
// every sheet are read row by row, as the import does.
#include "FuzzSupport.h"

#include "common/AppError.h"
#include "import/TXLSXReader.h"

#include <algorithm>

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
        // The import reads the columns its headers map; a few hundred cover any real sheet and
        // keep a sheet with one cell at XFD from costing 16 384 look-ups per row.
        const int lastCol = std::min(sheet->FMaxCol, 300);
        for (const int row : sheet->StoredRows()) {
            if (row < 1 || row > sheet->FMaxRow)
                std::abort();
            for (int col = 1; col <= lastCol; ++col) {
                const TXLSXCellData cell = sheet->GetCell(row, col);
                if (cell.Row != row || cell.Col != col)
                    std::abort();
                (void)TXLSXReader::DecodeCellText(cell.Value);
            }
        }
    }
    return 0;
}
